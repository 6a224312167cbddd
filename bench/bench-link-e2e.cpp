// Tickets through the whole program at the link's ceiling: quorvel-sim floods
// N tickets (the exchange's way: one on the wire at a time, the next one as
// soon as the last is acknowledged) into the built Quorvel (offscreen, TCP
// over loopback). The exchange paces the link at one line each way per
// 50 ms, so 20 tickets a second is the ceiling; it is printed beside the
// figures.
//
// Figures, from the simulator's line trace and /proc:
//   tickets_per_second   first ticket sent .. last ticket acknowledged
//   ack_latency_p50_ms   a ticket's first sending .. its acknowledgement
//   ack_latency_p95_ms
//   cpu_ms_per_ticket    Quorvel's user + system time during the flood
//
// Prints "name value unit" lines. Usage:
//   bench-link-e2e [tickets] [--bin DIR]   (DIR holds Quorvel, quorvel-sim,
//                                           quorvel-initdb, quorvel-settings;
//                                           default: this program's folder)
//                  [--alert-rules N]       (N call alert rules in alerts.ini,
//                                           every ticket checked against them)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>
#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

constexpr double kCeilingPerSecond = 20.0;
constexpr int kSimBatch = 1000; // the simulator's "tickets" takes at most this many

void print(const char* name, double value, const char* unit)
{
    std::printf("%s %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

QString g_bin;

QString bin(const QString& name)
{
    return QDir(g_bin).filePath(name);
}

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(bin(program), args);
    if (!p.waitForStarted(30000) || !p.waitForFinished(60000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAll().constData());
        return false;
    }
    return true;
}

// User + system CPU time of a process in milliseconds, from /proc/PID/stat
// (Linux only; elsewhere no CPU figure is printed).
std::optional<double> cpuMs(qint64 pid)
{
#ifndef Q_OS_LINUX
    Q_UNUSED(pid);
    return std::nullopt;
#else
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Fields after the name start at field 3 (state); utime is 14, stime 15.
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
#endif
}

template <typename Fn> bool waitFor(Fn fn, int boundMs)
{
    QElapsedTimer t;
    t.start();
    while (!fn()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct Trace {
    std::vector<double> latenciesMs; // per ticket, in order
    double firstSentMs = -1;
    double lastAckMs = -1;
};

// Pairs every ticket the simulator sent first with the acknowledgement of
// its serial. Times of day in ms; a flood that spans midnight is unwrapped.
Trace readTrace(const QString& log)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d) ([<>]) (CC65\\S*)"));
    Trace t;
    QString outstanding; // serial of the ticket on the wire
    double sentAt = 0;
    double last = -1, wrap = 0;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        const auto m = re.match(line);
        if (!m.hasMatch())
            continue;
        double ms
            = ((m.captured(1).toInt() * 60 + m.captured(2).toInt()) * 60 + m.captured(3).toInt()) * 1000.0
            + m.captured(4).toInt() + wrap;
        if (last >= 0 && ms < last - 3600000.0) {
            wrap += 86400000.0;
            ms += 86400000.0;
        }
        last = ms;
        const QString text = m.captured(6);
        const QString serial = text.mid(4, 2);
        if (m.captured(5) == QLatin1String(">")) {
            if (text.size() >= 88 && serial != outstanding) {
                outstanding = serial;
                sentAt = ms;
                if (t.firstSentMs < 0)
                    t.firstSentMs = ms;
            }
        } else if (text.size() == 6 && serial == outstanding) {
            t.latenciesMs.push_back(ms - sentAt);
            t.lastAckMs = ms;
            outstanding.clear();
        }
    }
    return t;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

int billRows(const QString& path)
{
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-count"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM Bill")) && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-count"));
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int tickets = 1000;
    int alertRules = 0;
    g_bin = QCoreApplication::applicationDirPath();
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--bin") && i + 1 < args.size())
            g_bin = args[++i];
        else if (args[i] == QLatin1String("--alert-rules") && i + 1 < args.size())
            alertRules = qMax(0, args[++i].toInt());
        else
            tickets = qMax(1, args[i].toInt());
    }

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const QString data = tmp.filePath(QStringLiteral("data"));
    const QString simLog = tmp.filePath(QStringLiteral("sim.log"));
    if (!run(QStringLiteral("quorvel-initdb"),
            { data, QStringLiteral("--admin-password"), QStringLiteral("bench-pw") }))
        return 1;
    if (alertRules > 0) {
        // Rules of every kind; the per-caller ones see every ticket.
        QString rules;
        for (int i = 0; i < alertRules; ++i) {
            rules += QStringLiteral("[rule-%1]\n").arg(i);
            switch (i % 4) {
            case 0:
                rules += QStringLiteral(
                    "types = 国际长途, 港澳台\nfrom = 22:00\nto = 06:00\nmin_charge = 10\n");
                break;
            case 1:
                rules += QStringLiteral("calls_per_hour = %1\n").arg(5 + i);
                break;
            case 2:
                rules += QStringLiteral("daily_charge = %1\n").arg(100 + i);
                break;
            default:
                rules += QStringLiteral("min_seconds = 60\n");
                break;
            }
        }
        QFile f(QDir(data).filePath(QStringLiteral("alerts.ini")));
        if (!f.open(QIODevice::WriteOnly) || f.write(rules.toUtf8()) < 0)
            return 1;
    }

    QProcess sim;
    sim.setStandardErrorFile(QProcess::nullDevice());
    sim.start(bin(QStringLiteral("quorvel-sim")),
        { QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--serial"), QStringLiteral("01"),
            QStringLiteral("--log"), simLog });
    QString simOut;
    int port = 0;
    if (!sim.waitForStarted(30000)
        || !waitFor(
            [&] {
                simOut += QString::fromUtf8(sim.readAllStandardOutput());
                static const QRegularExpression re(QStringLiteral("listening 127\\.0\\.0\\.1:(\\d+)"));
                const auto m = re.match(simOut);
                port = m.hasMatch() ? m.captured(1).toInt() : 0;
                return port > 0;
            },
            30000)) {
        std::fprintf(stderr, "quorvel-sim did not start\n");
        return 1;
    }
    if (!run(QStringLiteral("quorvel-settings"),
            { data, QStringLiteral("link"), QStringLiteral("tcp"), QStringLiteral("127.0.0.1"),
                QString::number(port) }))
        return 1;

    QProcess quorvel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_DATA_DIR"), data);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    quorvel.setProcessEnvironment(env);
    quorvel.setStandardOutputFile(QProcess::nullDevice());
    quorvel.setStandardErrorFile(QProcess::nullDevice());
    quorvel.start(bin(QStringLiteral("Quorvel")), {});
    if (!quorvel.waitForStarted(30000)
        || !waitFor([&] { return readAll(simLog).contains(QStringLiteral("< CC0909")); }, 60000)) {
        std::fprintf(stderr, "Quorvel did not reach the simulator\n");
        return 1;
    }
    // Let the start-up traffic (clock synchronisation) pass.
    QThread::msleep(2000);

    const std::optional<double> cpuBefore = cpuMs(quorvel.processId());
    for (int left = tickets; left > 0; left -= kSimBatch)
        sim.write(QStringLiteral("tickets %1\n").arg(qMin(left, kSimBatch)).toUtf8());
    const int boundMs = tickets * 200 + 120000;
    const bool done
        = waitFor([&] { return int(readTrace(readAll(simLog)).latenciesMs.size()) >= tickets; }, boundMs);
    const std::optional<double> cpuAfter = cpuMs(quorvel.processId());
    const Trace trace = readTrace(readAll(simLog));

    quorvel.terminate();
    if (!quorvel.waitForFinished(30000))
        quorvel.kill();
    sim.write("quit\n");
    if (!sim.waitForFinished(10000))
        sim.kill();
    if (!done) {
        std::fprintf(stderr, "only %zu of %d tickets acknowledged\n", trace.latenciesMs.size(), tickets);
        return 1;
    }

    const double seconds = (trace.lastAckMs - trace.firstSentMs) / 1000.0;
    print("tickets", tickets, "tickets");
    print("alert_rules", alertRules, "rules");
    print("tickets_per_second", seconds > 0 ? double(trace.latenciesMs.size()) / seconds : 0, "1/s");
    print("ceiling_tickets_per_second", kCeilingPerSecond, "1/s");
    print("ack_latency_p50_ms", percentile(trace.latenciesMs, 0.50), "ms");
    print("ack_latency_p95_ms", percentile(trace.latenciesMs, 0.95), "ms");
    if (cpuBefore && cpuAfter)
        print("cpu_ms_per_ticket", (*cpuAfter - *cpuBefore) / tickets, "ms");
    print("stored_in_bill", billRows(QDir(data).filePath(QStringLiteral("bill.db"))), "tickets");
    return 0;
}
