// The extension batches at the speed of the link: a full Read and a full
// Replace of the extension table of N ports (default 256) by the program's
// batch engine, in a session of its own (a data directory made by
// quorvel-initdb, TCP over loopback) against quorvel-sim started here, or an
// exchange already listening on --tcp PORT.
//
// The link paces every line at 50 ms, so a batch cannot be faster than the
// lines it writes × 50 ms: the limit printed beside each time. Before the
// Replace the database is changed for every port, so that the Replace
// changes what the exchange holds.
//
// Figures ("name value unit"):
//   read_s            the Read, from its start to its closing line written
//   read_limit_s      lines the Read wrote × 50 ms
//   replace_s         the Replace, the same way
//   replace_limit_s   lines the Replace wrote × 50 ms
//   replace_ratio     replace_s / replace_limit_s
//   unconfirmed       commands of the Replace the exchange never confirmed
//   sim_equals_db     1 when the exchange holds what InsideExt holds after
//                     the Replace (its dump, or with --tcp a Read back), else 0
//
// Usage: bench-batch [--ports N] [--tcp PORT] [--bin DIR]
#include "ScriptedUiServices.h"
#include "Session.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "link/JobRunner.h"
#include "link/LinkTransport.h"
#include "link/SwitchLink.h"
#include "params/ExtTable.h"
#include "params/ParamEditor.h"
#include "params/PortBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>

using namespace quorvel;

namespace {

constexpr double kLineSec = 0.05;

void print(const char* name, double value, const char* unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Runs the event loop until the condition holds or the bound passes.
bool waitUntil(const std::function<bool()>& condition, int boundMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(20);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start();
    bound.start(boundMs);
    loop.exec();
    return condition();
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

struct Run {
    double seconds = 0;
    int lines = 0;
    int unconfirmed = 0;
    bool finished = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int ports = 256;
    int tcp = -1;
    QString binDir = QCoreApplication::applicationDirPath();
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--ports") && i + 1 < args.size())
            ports = args[++i].toInt();
        else if (args[i] == QLatin1String("--tcp") && i + 1 < args.size())
            tcp = args[++i].toInt();
        else if (args[i] == QLatin1String("--bin") && i + 1 < args.size())
            binDir = args[++i];
        else {
            std::fprintf(stderr, "usage: bench-batch [--ports N] [--tcp PORT] [--bin DIR]\n");
            return 2;
        }
    }
    if (ports < 1 || ports > 256) {
        std::fprintf(stderr, "--ports takes 1 to 256\n");
        return 2;
    }
    const auto bin = [&binDir](const char* name) { return QDir(binDir).filePath(QString::fromLatin1(name)); };

    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    {
        QProcess init;
        init.setProcessChannelMode(QProcess::MergedChannels);
        init.start(bin("quorvel-initdb"), { data, QStringLiteral("--admin-password"), QStringLiteral("pw") });
        if (!init.waitForFinished(120000) || init.exitCode() != 0) {
            std::fprintf(stderr, "quorvel-initdb failed: %s\n", init.readAll().constData());
            return 1;
        }
    }

    // The exchange: our own simulator unless one listens already.
    QProcess sim;
    QString simOut;
    if (tcp < 0) {
        sim.setProcessChannelMode(QProcess::SeparateChannels);
        sim.setStandardErrorFile(QProcess::nullDevice());
        sim.start(bin("quorvel-sim"), { QStringLiteral("--tcp"), QStringLiteral("0") });
        static const QRegularExpression listening(QStringLiteral("listening 127\\.0\\.0\\.1:(\\d+)"));
        const bool up = sim.waitForStarted(30000)
            && waitUntil(
                [&] {
                    simOut += QString::fromUtf8(sim.readAllStandardOutput());
                    const auto m = listening.match(simOut);
                    if (m.hasMatch())
                        tcp = m.captured(1).toInt();
                    return tcp > 0 || sim.state() == QProcess::NotRunning;
                },
                30000);
        if (!up || tcp <= 0) {
            std::fprintf(stderr, "quorvel-sim did not start\n");
            return 1;
        }
    }

    Settings settings(data);
    settings.write(key::LinkType, 1);
    settings.write(key::LinkHost, QStringLiteral("127.0.0.1"));
    settings.write(key::LinkTcpPort, tcp);
    test::ScriptedUiServices ui;
    SystemClock clock;
    Session session(data, ui, clock);
    if (!session.start()) {
        std::fprintf(stderr, "the session did not start\n");
        return 1;
    }
    SwitchLink& link = session.link();
    if (!waitUntil([&] { return link.LinkUp(); }, 90000)) {
        std::fprintf(stderr, "no link to the exchange on port %d\n", tcp);
        return 1;
    }
    ParamEditor* editor = session.paramEditor();
    editor->showTable(ExtTable::kNumber);

    int written = 0;
    int closings = 0;
    link.setSentLineHook([&](const QString& line) {
        if (line == QLatin1String("CC0909"))
            return;
        ++written;
        if (line == QLatin1String("CC0601"))
            ++closings;
    });
    JobReport last;
    bool jobEnded = false;
    QObject::connect(&link.jobs(), &JobRunner::finished, [&](const JobReport& r) {
        last = r;
        jobEnded = true;
    });

    QStringList items;
    for (int item : PortBatchItems(PortBatchTable::Extensions))
        items << twoDigits(item);
    const auto batch = [&](const char* mode) {
        Run r;
        PortBatchChoice c;
        c.sMode = QString::fromLatin1(mode);
        c.colContent = items;
        c.nStart = 0;
        c.nEnd = ports - 1;
        written = 0;
        jobEnded = false;
        const int closedBefore = closings;
        QElapsedTimer t;
        t.start();
        if (RunExtBatch(*editor, c)) {
            std::fprintf(stderr, "the %s batch was refused\n", mode);
            return r;
        }
        r.finished = waitUntil([&] { return jobEnded && closings > closedBefore; }, 3600 * 1000);
        r.seconds = double(t.elapsed()) / 1000.0;
        r.lines = written;
        r.unconfirmed = last.unconfirmed;
        return r;
    };

    const Run read = batch("Read");
    print("read_s", read.seconds, "s");
    print("read_limit_s", read.lines * kLineSec, "s");

    // Every port gets other settings in the database, for the Replace to send.
    QSqlQuery q(session.databases().switchDb());
    q.exec(QStringLiteral(
        "UPDATE InsideExt SET CsGradeA = '3', CsGradeB = '', CsDept = CAST(CsIndex % 50 AS TEXT), "
        "CsShowCall = '0', CsCallLimit = '0102030405060708', CsWakeTime = '0645', CsWakeType = '01', "
        "CsTransNumber1 = '*' || CAST(100 + CsIndex AS TEXT), CsFore = 10000 * (CsIndex % 30), "
        "CsHotType = 'B000', CsNightGrade = 2"));
    const QStringList expected = PortBatchReplaceLines(
        session.databases().switchDb(), PortBatchTable::Extensions, items, 0, ports - 1);

    const Run replace = batch("Replace");
    print("replace_s", replace.seconds, "s");
    print("replace_limit_s", replace.lines * kLineSec, "s");
    print("replace_ratio", replace.lines > 0 ? replace.seconds / (replace.lines * kLineSec) : 0, "x");
    print("unconfirmed", replace.unconfirmed, "commands");

    // What the exchange holds, against what InsideExt holds.
    bool equal = replace.finished
        && PortBatchReplaceLines(
               session.databases().switchDb(), PortBatchTable::Extensions, items, 0, ports - 1)
            == expected;
    if (equal && sim.state() == QProcess::Running) {
        simOut.clear();
        sim.readAllStandardOutput();
        sim.write("dump 22\n");
        waitUntil(
            [&] {
                simOut += QString::fromUtf8(sim.readAllStandardOutput());
                return simOut.contains(QStringLiteral("dump 22 end"));
            },
            60000);
        std::map<QString, QString> copy;
        for (const QString& line : simOut.split(QLatin1Char('\n'))) {
            const QStringList f = line.trimmed().split(QLatin1Char(' '));
            if (f.size() >= 4 && f[0] == QLatin1String("dump") && f[1] == QLatin1String("22"))
                copy[f[2]] = f[3];
        }
        for (const QString& line : expected) {
            const QString payload = line.mid(4);
            const int keyLength = payload.startsWith(QLatin1String("14")) ? 8 : 6;
            const auto it = copy.find(payload.left(keyLength));
            if (it == copy.end() || it->second != payload.mid(keyLength)) {
                std::fprintf(stderr, "the exchange differs: %s\n", qPrintable(line));
                equal = false;
                break;
            }
        }
    } else if (equal) {
        // An exchange of its own: read it back and compare again.
        const Run back = batch("Read");
        equal = back.finished
            && PortBatchReplaceLines(
                   session.databases().switchDb(), PortBatchTable::Extensions, items, 0, ports - 1)
                == expected;
    }
    print("sim_equals_db", equal ? 1 : 0, "bool");

    if (sim.state() == QProcess::Running) {
        sim.write("quit\n");
        if (!sim.waitForFinished(10000))
            sim.kill();
    }
    return 0;
}
