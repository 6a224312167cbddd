// quorvel-ship DIR: ships the tickets of a site's bill.db to the central
// ticket store (PostgreSQL), as set in DIR/central.ini.
//
//   quorvel-ship DIR [--once] [--resync] [--batch N] [--max-rate N]
//                    [--poll-ms MS] [--retry-max-ms MS] [--connect-timeout S]
//                    [--statement-timeout S]
//
// Runs until stopped (SIGTERM, SIGINT), or with --once until the outbox is
// empty. Prints "shipped N, backlog M" after each batch; while the central
// store cannot be reached, does not answer in time or refuses the login it
// says so and tries again, waiting longer each time (up to --retry-max-ms).
// It never holds up Quorvel: bill.db is read in single statements and its
// outbox trimmed in short transactions.
//
// Exit codes of --once: 0 all shipped (or shipping not configured); 3 the
// central store refused the login (password, user); 1 anything else that
// stopped it (the central store unreachable, not answering or failing,
// bill.db unusable); 2 a wrong option or argument. Messages are English; a
// refusal or failure also goes to DIR/quorvel.log.
#include "app/Clock.h"
#include "app/DataDirPermissions.h"
#include "app/Log.h"
#include "app/ToolLog.h"
#include "central/Backoff.h"
#include "central/CentralSettings.h"
#include "central/CentralStore.h"
#include "central/Shipper.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <csignal>

using namespace quorvel;
using namespace quorvel::central;

namespace {

// A signal handler may portably do little more than set a flag of this type. The main loop and
// rest() poll it, so a stop takes effect between steps and not in the middle of a batch.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

// Qt::endl flushes, so each line shows at once even when stdout is a pipe or a file.
void say(const QString& line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}

// Exit codes.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitLoginRefused = 3;

int fail(const QString& why, int code = kExitFailed)
{
    return toolFailure(QStringLiteral("quorvel-ship"), why, code);
}

// Sleeps until the wait begun last is over, waking early when asked to stop.
void rest(const Backoff& backoff)
{
    // Slept in slices of at most 50 ms, with g_stop tested before each, so a signal is noticed
    // quickly even during a wait of a minute. The time left is asked again each round, so a slice
    // that overruns does not add up. With nothing left it returns at once.
    for (qint64 left = backoff.remainingMs(); !g_stop && left > 0; left = backoff.remainingMs())
        QThread::msleep(std::min<qint64>(50, left));
}

// Dividing by 1000.0 keeps the fraction: 1500 ms becomes "1.5 s".
QString seconds(qint64 ms)
{
    return QString::number(ms / 1000.0, 'f', 1) + QStringLiteral(" s");
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first, so that it already holds for any file made later, the log included.
    restrictNewFilesToOwner();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-ship"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Ships the tickets of a data directory's bill.db to the central ticket store.\n"
        "Exit codes of --once: 0 all shipped; 3 the central store refused the login (password, user); "
        "1 anything else that stopped it (central store unreachable, not answering or failing, bill.db "
        "unusable); 2 a wrong option or argument."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("the data directory"));
    const QCommandLineOption once(
        QStringLiteral("once"), QStringLiteral("Ship until the outbox is empty, then end."));
    const QCommandLineOption resync(
        QStringLiteral("resync"), QStringLiteral("First queue every ticket of bill.db for shipping again."));
    const QCommandLineOption batch(QStringLiteral("batch"),
        QStringLiteral("Tickets per batch (1-2000, default 500)."), QStringLiteral("N"),
        QStringLiteral("500"));
    const QCommandLineOption maxRate(QStringLiteral("max-rate"),
        QStringLiteral("At most N tickets a second (spare a thin link; 0: no limit)."), QStringLiteral("N"),
        QStringLiteral("0"));
    const QCommandLineOption pollMs(QStringLiteral("poll-ms"),
        QStringLiteral("Look for new tickets this often when idle (default 2000)."), QStringLiteral("MS"),
        QStringLiteral("2000"));
    const QCommandLineOption retryMaxMs(QStringLiteral("retry-max-ms"),
        QStringLiteral("Longest wait between attempts to reach the central store (default 60000)."),
        QStringLiteral("MS"), QStringLiteral("60000"));
    const QCommandLineOption connectTimeout(QStringLiteral("connect-timeout"),
        QStringLiteral("Give up a connection attempt after S seconds (default 10, at least 2)."),
        QStringLiteral("S"), QStringLiteral("10"));
    const QCommandLineOption statementTimeout(QStringLiteral("statement-timeout"),
        QStringLiteral("The central store must carry out each statement of a batch, locks included, within "
                       "S seconds (default 30, 1-3600); a server that does not answer at all is given up 5 s "
                       "later."),
        QStringLiteral("S"), QStringLiteral("30"));
    parser.addOptions({ once, resync, batch, maxRate, pollMs, retryMaxMs, connectTimeout, statementTimeout });
    // parse() only reports an error, while process() would print it and end the program with an
    // exit code of its own. Here a wrong option must end with kExitUsage.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText() + QStringLiteral(" (see quorvel-ship --help)"), kExitUsage);
    // parse() does not act on --help either, so it is answered here, before DIR is required.
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("give exactly one data directory (see quorvel-ship --help)"), kExitUsage);
    const QString dir = parser.positionalArguments().first();
    if (!QDir(dir).exists())
        return fail(QStringLiteral("no such data directory: %1").arg(dir), kExitUsage);
    // Only now is the directory known to exist, so the log can be placed in it.
    installToolLog(dir);
    QString badOption;
    // Reads one option into out and checks its range, both ends included. On false, badOption
    // holds the message, for example --batch must be 1-2000: "0". The typed text is filled in
    // last, so a '%' in it cannot be mistaken for a placeholder.
    auto number = [&](const QCommandLineOption& o, qint64 low, qint64 high, qint64& out) {
        bool ok = false;
        out = parser.value(o).toLongLong(&ok);
        if (ok && out >= low && out <= high)
            return true;
        badOption = QStringLiteral("--%1 must be %2-%3: \"%4\"")
                        .arg(o.names().first())
                        .arg(low)
                        .arg(high)
                        .arg(parser.value(o));
        return false;
    };
    qint64 batchSize = 0, rate = 0, poll = 0, retryMax = 0, timeout = 0, statementLimit = 0;
    // Stops at the first bad option, which is therefore the one reported. The upper limits also
    // keep the batch size and both timeouts well inside an int for the casts below.
    if (!number(batch, 1, 2000, batchSize) || !number(maxRate, 0, 10000000, rate)
        || !number(pollMs, 10, 3600000, poll) || !number(retryMaxMs, 10, 3600000, retryMax)
        || !number(connectTimeout, 2, 600, timeout) || !number(statementTimeout, 1, 3600, statementLimit))
        return fail(badOption + QStringLiteral(" (see quorvel-ship --help)"), kExitUsage);

    const CentralSettings settings = CentralSettings::load(dir);
    const QString iniPath = QDir(dir).filePath(QString::fromLatin1(kSettingsFileName));
    // A missing file means the site never asked for shipping. That counts as success, so a script
    // may start this program at sites with and without a central store.
    if (!QFileInfo::exists(iniPath)) {
        say(QStringLiteral(
            "shipping is not configured: %1 does not exist; nothing to ship.\n"
            "Configure it with: quorvel-settings %2 central postgresql://USER@HOST:PORT/DB SITE\n"
            "and put the password on the first line of %3 (mode 0600).")
                .arg(iniPath, dir, QDir(dir).filePath(QString::fromLatin1(kPasswordFileName))));
        qCInfo(lcApp).noquote() << "quorvel-ship: not configured," << iniPath << "does not exist";
        return 0;
    }
    // Switched off is likewise no failure. It is tested before problem(), so faulty settings are
    // not complained about while shipping is off.
    if (!settings.enabled) {
        say(QStringLiteral(
            "shipping is off in %1; nothing to ship (turn it on with: quorvel-settings %2 central "
            "URI SITE)")
                .arg(iniPath, dir));
        return 0;
    }
    if (const QString why = settings.problem(); !why.isEmpty())
        return fail(QStringLiteral("central.ini: ") + why);
    // Checked up front, because a missing driver would not be cured by the retries of the loop
    // below.
    if (!CentralStore::driverAvailable())
        return fail(
            QStringLiteral("Qt's PostgreSQL driver QPSQL is not installed (Debian: libqt6sql6-psql)"));
    QString why;
    const std::optional<QString> password = readPassword(dir, why);
    // The text in why decides, not the optional: no password with an empty why is accepted and
    // handed to the store as it is.
    if (!why.isEmpty())
        return fail(why);

    // Up to here a signal ends the program in the default way. From here on it only sets the flag,
    // and the loop ends by itself.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // The shipper works through this same store. That is why the loop below connects it directly
    // and asks it for the kind of trouble after a batch has failed.
    CentralStore store(settings, password, int(timeout), int(statementLimit));
    Shipper shipper(dir, store, int(batchSize));
    say(QStringLiteral("shipping %1 to %2 as site %3")
            .arg(QDir(dir).filePath(QStringLiteral("bill.db")), settings.uri(), settings.site));

    const SystemClock clock;
    // One Backoff serves retries, idle polling and the rate limit alike. Its failed(),
    // failedForLong() and waitFor() begin a wait and rest() sleeps it out, so each of them must be
    // followed by rest() to have an effect.
    Backoff backoff(clock, 1000, retryMax);
    // True from the start when --resync is not given. Otherwise it turns true after the first
    // success, so the tickets are queued once per run, however often the loop has to start over.
    bool resyncDone = !parser.isSet(resync);
    // Each round opens bill.db if needed, queues a resync if asked, connects if needed and ships
    // one batch. A failed step waits and starts again from the top, so a database or connection
    // lost meanwhile is reopened before the next batch. With --once the first failure ends the
    // program instead.
    while (!g_stop) {
        if (!shipper.isLocalOpen() && !shipper.openLocal(why)) {
            if (parser.isSet(once))
                return fail(why);
            say(QStringLiteral("ticket database: %1; next try in %2").arg(why, seconds(backoff.failed())));
            rest(backoff);
            continue;
        }
        if (!resyncDone) {
            // A negative count means failure with the reason in why; 0 is a valid result for a
            // database without tickets. This runs before connecting, so the tickets get queued
            // even while the central store cannot be reached.
            const qint64 n = shipper.resync(why);
            if (n < 0) {
                if (parser.isSet(once))
                    return fail(QStringLiteral("cannot queue the tickets: ") + why);
                say(QStringLiteral("cannot queue the tickets: %1; next try in %2")
                        .arg(why, seconds(backoff.failed())));
                rest(backoff);
                continue;
            }
            say(QStringLiteral("queued %1 tickets for the central store").arg(n));
            resyncDone = true;
        }
        if (!store.isConnected() && !store.connect(why)) {
            // The backlog is asked of the shipper, not the store, so it can be reported although
            // there is no connection.
            const qint64 left = shipper.backlog();
            const CentralStore::Trouble trouble = store.trouble();
            // Anything other than a refused login or a missing answer is reported as unreachable.
            const QString what = trouble == CentralStore::Trouble::LoginRefused
                ? QStringLiteral("central store refused the login")
                : trouble == CentralStore::Trouble::NotAnswering
                ? QStringLiteral("central store not answering")
                : QStringLiteral("central store unreachable");
            // Only a refused login gets an exit code of its own, so a script can tell a wrong
            // password from a network failure.
            if (parser.isSet(once))
                return fail(QStringLiteral("%1: %2; backlog %3").arg(what, why, QString::number(left)),
                    trouble == CentralStore::Trouble::LoginRefused ? kExitLoginRefused : kExitFailed);
            // A refused password does not mend itself: the longest wait,
            // and central.pass read afresh for the next attempt.
            qint64 wait = 0;
            if (trouble == CentralStore::Trouble::LoginRefused) {
                wait = backoff.failedForLong();
                QString passwordProblem;
                const std::optional<QString> again = readPassword(dir, passwordProblem);
                // If the file cannot be read at this moment, the store keeps the password it has
                // and the next refusal reads the file again.
                if (passwordProblem.isEmpty())
                    store.setPassword(again);
            } else {
                wait = backoff.failed();
            }
            // One arg() for all: a reason may hold a '%' of its own.
            say(QStringLiteral("%1: %2; backlog %3; next try in %4")
                    .arg(what, why, QString::number(left), seconds(wait)));
            rest(backoff);
            continue;
        }
        // Taken before the batch, so the time spent shipping counts towards the rate limit.
        const qint64 startedAt = clock.monotonicMs();
        const Shipper::Step step = shipper.shipBatch();
        switch (step.status) {
        case Shipper::Status::Shipped: {
            // Ends the run of failures, so a later failure does not carry on from the long waits
            // of an earlier one.
            backoff.succeeded();
            say(QStringLiteral("shipped %1, backlog %2").arg(step.shipped).arg(step.backlog));
            if (rate > 0) {
                // The time this many tickets may take at the allowed rate, less the time already
                // spent. With 500 tickets at 100 a second, 5000 ms are due; if the batch took 1200
                // ms, 3800 ms are left to wait. A slower batch makes the difference negative. The
                // test for a rate above 0 also keeps this from dividing by zero.
                const qint64 due = step.shipped * 1000 / rate;
                backoff.waitFor(due - (clock.monotonicMs() - startedAt));
                rest(backoff);
            }
            break;
        }
        // Nothing is left to ship. With --once this is the normal end; otherwise the outbox is
        // looked at again after --poll-ms.
        case Shipper::Status::Idle:
            backoff.succeeded();
            if (parser.isSet(once)) {
                say(QStringLiteral("backlog 0, done"));
                return 0;
            }
            backoff.waitFor(poll);
            rest(backoff);
            break;
        // Trouble with bill.db during a batch. The next round checks isLocalOpen() again and
        // reopens the database if it was closed.
        case Shipper::Status::LocalError:
            if (parser.isSet(once))
                return fail(QStringLiteral("ticket database: ") + step.error);
            say(QStringLiteral("ticket database: %1; next try in %2")
                    .arg(step.error, seconds(backoff.failed())));
            rest(backoff);
            break;
        case Shipper::Status::RemoteError: {
            // A lock held too long or a server that stopped answering: the
            // batch is given up (nothing of it counts) and tried again.
            const QString what = store.trouble() == CentralStore::Trouble::NotAnswering
                ? QStringLiteral("central store not answering")
                : QStringLiteral("central store failed");
            if (parser.isSet(once))
                return fail(QStringLiteral("%1: %2; backlog %3")
                                .arg(what, step.error, QString::number(step.backlog)));
            say(QStringLiteral("%1: %2; backlog %3; next try in %4")
                    .arg(what, step.error, QString::number(step.backlog), seconds(backoff.failed())));
            rest(backoff);
            break;
        }
        }
    }
    // Reached only after a signal, since the other ways out of the loop return directly. Being
    // stopped counts as success.
    say(QStringLiteral("stopped; backlog %1").arg(shipper.backlog()));
    return 0;
}
