/*
 * Works through queued scenario lines and turns them into calls on the simulator. addLine numbers
 * a line, queues it and starts a single-shot timer. That timer calls runNext, which takes lines
 * off the queue until one asks for a pause, then arms the same timer for that long. execute checks
 * a command and acts on it or passes it to a method of its own. Its return value is a wait or the
 * quit mark; a text left in error makes runNext log the line and go on.
 */
#include "ScenarioRunner.h"

#include "Simulator.h"
#include "StatusLines.h"
#include "StdoutLine.h"
#include "TableKind.h"
#include "TicketFactory.h"
#include "app/Log.h"

#include <QRegularExpression>

namespace quorvel::sim {

namespace {

// Seconds (fractions allowed, up to a day) as milliseconds; -1 when not.
int parseSeconds(const QString& text)
{
    bool ok = false;
    const double s = text.toDouble(&ok);
    if (!ok || s < 0 || s > 86400)
        return -1;
    // Adding 0.5 before the cut rounds to the nearest millisecond: 0.0016 s becomes 2.1 and then
    // 2. A whole day, 86 400 000 ms, still fits an int.
    return int(s * 1000 + 0.5);
}

// on / off; -1 when neither.
int parseSwitch(const QString& text)
{
    if (text == QLatin1String("on"))
        return 1;
    if (text == QLatin1String("off"))
        return 0;
    return -1;
}

// A port or trunk: decimal 0-255 or 0xNN; -1 when not.
int parsePort(const QString& text)
{
    bool ok = false;
    // 0x1F is read in base 16 and gives 31; 010 is decimal ten, not octal.
    const int v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                            : text.toInt(&ok, 10);
    return ok && v >= 0 && v <= 255 ? v : -1;
}

// Takes off the first word and exactly one blank, so of two blanks before a text one stays in
// front of it. A line of one word gives an empty string.
QString restAfterWord(const QString& line)
{
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    return space < 0 ? QString() : line.mid(space + 1);
}

} // namespace

ScenarioRunner::ScenarioRunner(Simulator& sim, const QString& source, QObject* parent)
    : QObject(parent)
    , m_sim(sim)
    , m_source(source)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &ScenarioRunner::runNext);
}

// Blank and comment lines are counted too, so the number in a warning matches the source if the
// caller hands over each line.
void ScenarioRunner::addLine(const QString& line)
{
    m_queue.push_back({ ++m_lineNumber, line });
    // An active timer means that a wait is running or a first run is already due, and starting it
    // again would cut the wait short. The delay of 0 runs the command from the event loop, not
    // inside the caller.
    if (!m_wait.isActive())
        m_wait.start(0);
}

void ScenarioRunner::runNext()
{
    while (!m_queue.empty()) {
        const Pending next = m_queue.front();
        m_queue.pop_front();
        QString error;
        const int waitMs = execute(next.text, &error);
        if (!error.isEmpty()) {
            qCWarning(lcApp).noquote() << QStringLiteral("%1:%2: %3 (skipped: %4)")
                                              .arg(m_source)
                                              .arg(next.number)
                                              .arg(error, next.text.left(80));
            continue;
        }
        // The queue is emptied before the signal goes out, so a slot that asks idle() finds the
        // runner finished.
        if (waitMs == kQuit) {
            m_queue.clear();
            Q_EMIT quitRequested();
            return;
        }
        if (waitMs > 0) {
            m_wait.start(waitMs);
            return;
        }
    }
}

// error must come in empty: status reads it to see whether a port failed, and runNext takes any
// text in it for a failure.
int ScenarioRunner::execute(const QString& raw, QString* error)
{
    QString line = raw;
    // A comment starts at '#' at the beginning or after a blank; raw lines keep theirs.
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
        return 0;
    // args comes from plain, where the comment is cut off, while rest and the raw commands use the
    // trimmed line with its '#'. So "wait 2 # pause" has the one argument 2, but "raw A # B" sends
    // "A # B". Words are separated by blanks, not by tabs.
    const QString word = trimmed.section(QLatin1Char(' '), 0, 0);
    const QString rest = restAfterWord(trimmed);
    // Whitespace must come before the '#', so the one in digits=12# stays a dial digit.
    static const QRegularExpression comment(QStringLiteral("\\s+#.*$"));
    QString plain = trimmed;
    plain.remove(comment);
    const QStringList args = plain.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);

    if (word == QLatin1String("ticket")) {
        TicketPlan plan;
        if (!TicketFactory::fromArguments(
                args, m_sim.rng(), m_sim.exchangeNow(), m_sim.extensionCodes(), &plan, error))
            return 0;
        m_sim.queueTicket(plan);
        return 0;
    }
    if (word == QLatin1String("tickets")) {
        bool ok = false;
        const int n = args.value(0).toInt(&ok);
        if (!ok || n < 1 || n > 1000) {
            *error = QStringLiteral("tickets takes a count of 1 to 1000");
            return 0;
        }
        for (int i = 0; i < n; ++i)
            m_sim.queueTicket(
                TicketFactory::random(m_sim.rng(), m_sim.exchangeNow(), m_sim.extensionCodes()));
        return 0;
    }
    if (word == QLatin1String("serial")) {
        const QString serial = args.value(0).toUpper();
        if (!TicketFactory::isSerial(serial)) {
            *error = QStringLiteral("serial takes two hex digits");
            return 0;
        }
        m_sim.setNextSerial(serial);
        return 0;
    }
    if (word == QLatin1String("raw") || word == QLatin1String("rawnocr") || word == QLatin1String("send")) {
        // The text goes out as written (after the one blank behind the word).
        const QString text = restAfterWord(line.trimmed());
        if (text.isEmpty()) {
            *error = word + QStringLiteral(" needs a text");
            return 0;
        }
        if (word == QLatin1String("raw"))
            m_sim.sendLine(text);
        else if (word == QLatin1String("rawnocr"))
            m_sim.sendRaw(text, QStringLiteral("no CR"), 50);
        else
            m_sim.sendToPeer(text);
        return 0;
    }
    // The three share one check, but only wait returns the time. After silent or drop the next
    // command runs at once, so a scenario that wants to sit the time out needs a wait of its own.
    if (word == QLatin1String("silent") || word == QLatin1String("drop") || word == QLatin1String("wait")) {
        const int ms = parseSeconds(args.value(0));
        if (ms < 0 || args.size() != 1) {
            *error = word + QStringLiteral(" takes a number of seconds");
            return 0;
        }
        if (word == QLatin1String("silent"))
            m_sim.silentFor(ms);
        else if (word == QLatin1String("drop"))
            m_sim.dropFor(ms);
        else
            return ms;
        return 0;
    }
    if (word == QLatin1String("noack") || word == QLatin1String("noecho") || word == QLatin1String("echotail")
        || word == QLatin1String("busyhour")) {
        // The -1 must be ruled out before the calls below, since as a bool it would count as on.
        const int on = parseSwitch(args.value(0));
        if (on < 0 || args.size() != 1) {
            *error = word + QStringLiteral(" takes on or off");
            return 0;
        }
        if (word == QLatin1String("noack"))
            m_sim.setNoAck(on);
        else if (word == QLatin1String("noecho"))
            m_sim.setNoEcho(on);
        else if (word == QLatin1String("echotail"))
            m_sim.setEchoTail(on);
        else
            m_sim.setBusyHour(on);
        return 0;
    }
    if (word == QLatin1String("swallow"))
        return swallow(args, error);
    if (word == QLatin1String("delay")) {
        const int ms = parseSeconds(args.value(0));
        if (ms < 0 || args.size() != 1) {
            *error = QStringLiteral("delay takes a number of seconds");
            return 0;
        }
        m_sim.setAnswerDelay(ms);
        return 0;
    }
    if (word == QLatin1String("dump")) {
        if (args.isEmpty() || args.size() > 2 || !m_sim.dump(args.at(0), args.value(1)))
            *error = QStringLiteral("dump takes a table type (%1) and a key beginning")
                         .arg(TableKind::types().join(QLatin1Char(' ')));
        return 0;
    }
    if (word == QLatin1String("apply")) {
        QString why;
        // A wrong argument count leaves why empty, which picks the "one line" text. As args is
        // split at blanks, the set command cannot contain one.
        if (args.size() != 1 || !m_sim.applyQuietly(args.at(0), &why))
            *error = QStringLiteral("apply takes a set command of a table (%1)")
                         .arg(why.isEmpty() ? QStringLiteral("one line") : why);
        return 0;
    }
    if (word == QLatin1String("garbage"))
        return garbage(args, rest, error);
    if (word == QLatin1String("status"))
        return status(args, error);
    if (word == QLatin1String("channel"))
        return channel(args, error);
    if (word == QLatin1String("acks")) {
        // acks normal | drop N | repeat N | corrupt N | none
        bool ok = true;
        // ok starts true because the count may be left out: "acks drop" uses 1, "acks drop 3" uses
        // 3, and "acks drop x" turns ok false.
        const int every = args.size() > 1 ? args.at(1).toInt(&ok) : 1;
        if (args.isEmpty() || args.size() > 2 || !ok || every < 1) {
            *error = QStringLiteral("acks takes normal, drop N, repeat N, corrupt N or none");
            return 0;
        }
        m_sim.setAckFault(args.at(0), every, error);
        return 0;
    }
    if (word == QLatin1String("transferout")) {
        if (args.size() > 1) {
            *error = QStringLiteral("transferout takes a folder (none: stop writing)");
            return 0;
        }
        m_sim.setTransferOutput(args.value(0));
        return 0;
    }
    if (word == QLatin1String("wake")) {
        // wake PORT ok|fail|OUTCOME [LEFT]
        const int port = parsePort(args.value(0));
        const QString what = args.value(1);
        bool ok = false;
        // A text other than the two words is read as a number, and ok is set on that path alone.
        // outcomeOk therefore tests the words again, and it must be worked out before the
        // calls-left argument reuses ok.
        const int outcome = what == QLatin1String("ok") ? 1
            : what == QLatin1String("fail")             ? 2
                                                        : what.toInt(&ok);
        const bool outcomeOk = what == QLatin1String("ok") || what == QLatin1String("fail") || ok;
        // -1 passes on that no count was given; -2 marks one that was given but is bad, and is
        // refused below. Both lie outside 0 to 255, so neither looks like a count.
        int left = -1;
        if (args.size() > 2) {
            left = args.at(2).toInt(&ok);
            if (!ok || left < 0 || left > 255)
                left = -2;
        }
        if (port < 0 || !outcomeOk || args.size() < 2 || args.size() > 3 || left == -2) {
            *error = QStringLiteral("wake takes a port, ok, fail or an outcome, and the calls left (0-255)");
            return 0;
        }
        m_sim.wakeCall(port, outcome, left, error);
        return 0;
    }
    if (word == QLatin1String("state")) {
        // state: whether the exchange is inside the program's batch brackets.
        if (!args.isEmpty())
            *error = QStringLiteral("state takes nothing");
        else
            printStdoutLine(m_sim.batchBrackets()->describe());
        return 0;
    }
    // kQuit is -1, the same as a failed parseSeconds, but that failure becomes an error above and
    // is not returned as a wait.
    if (word == QLatin1String("quit"))
        return kQuit;
    *error = QStringLiteral("unknown command '%1'").arg(word);
    return 0;
}

// rest still begins with the kind: "garbage split CC1300" arrives as "split CC1300", and taking
// off one more word leaves the text with its inner blanks.
int ScenarioRunner::garbage(const QStringList& args, const QString& rest, QString* error)
{
    const QString kind = args.value(0);
    const QString text = restAfterWord(rest);
    if (kind == QLatin1String("nocr")) {
        m_sim.sendRaw(text.isEmpty() ? QStringLiteral("CC13NOCR") : text, QStringLiteral("no CR"), 50);
    } else if (kind == QLatin1String("long")) {
        QString run;
        static const QString pattern = QStringLiteral("GARBAGE-");
        while (run.size() < 300)
            run += pattern;
        m_sim.sendRaw(run.left(300), QStringLiteral("300 characters, no CR"), 50);
    } else if (kind == QLatin1String("split")) {
        const QString whole = text.isEmpty() ? QStringLiteral("CC1300") : text;
        // CC1300 goes out as CC1, then as 300 with the CR after a 200 ms gap, so the receiver must
        // join both pieces. Five characters split into 2 and 3.
        const qsizetype half = whole.size() / 2;
        m_sim.sendRaw(whole.left(half), QStringLiteral("first half"), 200);
        m_sim.sendRaw(whole.mid(half) + QLatin1Char('\r'), QStringLiteral("second half"), 50);
    } else {
        *error = QStringLiteral("garbage takes nocr, long or split");
    }
    return 0;
}

// One argument is a count, two are a line beginning and a switch. Good input returns at once and
// the rest falls through to the shared error, so "swallow CC06" alone is refused.
int ScenarioRunner::swallow(const QStringList& args, QString* error)
{
    if (args.size() == 1) {
        bool ok = false;
        const int n = args.at(0).toInt(&ok);
        if (ok && n >= 0 && n <= 100000) {
            m_sim.swallowNext(n);
            return 0;
        }
    } else if (args.size() == 2) {
        const int on = parseSwitch(args.at(1));
        if (on >= 0 && !args.at(0).isEmpty()) {
            m_sim.swallowAnswersTo(args.at(0), on);
            return 0;
        }
    }
    *error = QStringLiteral("swallow takes a count, or a line beginning and on or off");
    return 0;
}

int ScenarioRunner::status(const QStringList& args, QString* error)
{
    if (args.isEmpty()) {
        *error = QStringLiteral("status needs an event");
        return 0;
    }
    QHash<QString, QString> values;
    for (const QString& a : args.mid(1)) {
        // Cut at the first '=', so a value may hold more of them; an empty key is refused like a
        // missing '='. A key given twice keeps its last value.
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("expected key=value, got '%1'").arg(a);
            return 0;
        }
        values.insert(a.left(eq), a.mid(eq + 1));
    }
    // Keeps the first error and still returns a number, so a branch can fetch two ports in one
    // statement. The -1 is never sent, because the error check after the chain returns first.
    auto port = [&](const QString& key) -> int {
        if (!values.contains(key)) {
            if (error->isEmpty())
                *error = QStringLiteral("status %1 needs %2=").arg(args.at(0), key);
            return -1;
        }
        const int v = parsePort(values.value(key));
        if (v < 0 && error->isEmpty())
            *error = QStringLiteral("%1 must be 0 to 255").arg(key);
        return v;
    };
    static const QRegularExpression dialRe(QStringLiteral("^[0-9*#]{0,14}$"));
    const QString digits = values.value(QStringLiteral("digits"), values.value(QStringLiteral("caller")));
    if (!dialRe.match(digits).hasMatch()) {
        *error = QStringLiteral("digits/caller: up to 14 of 0-9 * #");
        return 0;
    }
    const QString ev = args.at(0);
    constexpr int none = StatusLines::kNone;
    int event = -1, p1 = none, p2 = none;
    // The event decides which field a port goes into. "dialout ext=5 trunk=2" gives p1=5 and p2=2,
    // while "ringin trunk=2 ext=5" gives p1=2 and p2=5, the trunk first. ring and seizeout fill p2
    // and leave p1 at none.
    if (ev == QLatin1String("idle") || ev == QLatin1String("hangup")) {
        event = StatusLines::ExtIdle, p1 = port(QStringLiteral("ext"));
    } else if (ev == QLatin1String("offhook")) {
        event = StatusLines::ExtOffHook, p1 = port(QStringLiteral("ext"));
    } else if (ev == QLatin1String("ring")) {
        event = StatusLines::ExtRinging, p2 = port(QStringLiteral("ext"));
    } else if (ev == QLatin1String("talk")) {
        event = StatusLines::InternalCall, p1 = port(QStringLiteral("ext")), p2 = port(QStringLiteral("to"));
    } else if (ev == QLatin1String("seizeout")) {
        event = StatusLines::TrunkSeizedOut, p2 = port(QStringLiteral("trunk"));
    } else if (ev == QLatin1String("dialout")) {
        event = StatusLines::OutgoingCall, p1 = port(QStringLiteral("ext")),
        p2 = port(QStringLiteral("trunk"));
    } else if (ev == QLatin1String("trunkidle")) {
        event = StatusLines::TrunkIdle, p1 = port(QStringLiteral("trunk"));
    } else if (ev == QLatin1String("seizein")) {
        event = StatusLines::TrunkSeizedIn, p1 = port(QStringLiteral("trunk"));
    } else if (ev == QLatin1String("ringin")) {
        event = StatusLines::IncomingRinging, p1 = port(QStringLiteral("trunk")),
        p2 = port(QStringLiteral("ext"));
    } else if (ev == QLatin1String("answer")) {
        event = StatusLines::IncomingAnswered, p1 = port(QStringLiteral("trunk")),
        p2 = port(QStringLiteral("ext"));
    } else if (QRegularExpression(QStringLiteral("^[0-9]{2}$")).match(ev).hasMatch()) {
        // Here the ports are optional, unlike with the named events: one left out stays at none
        // and raises no error. 08 is read as decimal 8.
        event = ev.toInt();
        p1 = values.contains(QStringLiteral("p1")) ? port(QStringLiteral("p1")) : none;
        p2 = values.contains(QStringLiteral("p2")) ? port(QStringLiteral("p2")) : none;
    } else {
        *error = QStringLiteral("unknown status event '%1'").arg(ev);
        return 0;
    }
    if (!error->isEmpty())
        return 0;
    m_sim.sendLine(StatusLines::portStatus(event, p1, p2, digits));
    return 0;
}

int ScenarioRunner::channel(const QStringList& args, QString* error)
{
    const int lamp = parsePort(args.value(0));
    const int on = parseSwitch(args.value(1));
    if (lamp < 0 || on < 0 || args.size() != 2) {
        *error = QStringLiteral("channel takes a lamp 0-255 and on or off");
        return 0;
    }
    m_sim.sendLine(StatusLines::channelStatus(lamp, on));
    return 0;
}

} // namespace quorvel::sim
