// Central ticket store figures: tickets shipped per second from a bill.db
// outbox to PostgreSQL on loopback by the shipper of quorvel-ship (read a
// batch; in one transaction COPY its new tickets into bill; trim the
// outbox; the next batch read meanwhile), for two batch sizes;
// beside it the rate of COPY of the same rows into the same table over the
// same TCP path, which is as fast as the server takes rows. Between timed
// runs the table is vacuumed, untimed, so that no run pays for the one
// before it.
//
// Starts a throw-away PostgreSQL cluster of its own (as tests do).
// Prints "name value unit" lines, each the best of a few rounds.
// Usage: bench-central-ship [tickets [rounds]] (100,000 tickets, 5 rounds)
#include "PgCluster.h"

#include "central/CentralSettings.h"
#include "central/CentralStore.h"
#include "central/Shipper.h"
#include "db/Outbox.h"
#include "db/Schema.h"
#include "db/SqlAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

using namespace quorvel;

namespace {

void print(const char* name, double value, const char* unit)
{
    std::printf("%s %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

int fail(const QString& why)
{
    std::fprintf(stderr, "bench-central-ship: %s\n", qPrintable(why));
    return 1;
}

// A bill.db holding n tickets, each with its outbox entry, as Quorvel leaves it.
bool makeSite(const QString& path, int n, QString& error)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(path);
        ok = db.open() && db::createSchema(db, db::DbFile::Bill);
        QSqlQuery q(db);
        ok = ok && q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        db::Transaction tx(db);
        ok = ok && tx.active()
            && q.prepare(
                QStringLiteral("INSERT INTO Bill (Caller, Acc, Recver, Dest, TShCls, StartTime, TimeLen, "
                               "Inf, Feeratio, Total, Paid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"));
        for (int i = 0; ok && i < n; ++i) {
            q.addBindValue(QString::number(8000 + i % 256));
            q.addBindValue(
                i % 3 ? QVariant(QString::number(i % 90)) : QVariant(QMetaType::fromType<QString>()));
            q.addBindValue(QStringLiteral("0571%1").arg(1000000 + i));
            q.addBindValue(QStringLiteral("杭州"));
            q.addBindValue(3);
            q.addBindValue(QStringLiteral("2024-03-%1 %2:%3:00")
                               .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                               .arg(i % 24, 2, 10, QLatin1Char('0'))
                               .arg(i % 60, 2, 10, QLatin1Char('0')));
            q.addBindValue(30 + i % 900);
            q.addBindValue(QStringLiteral("00:01:00"));
            q.addBindValue(3000);
            q.addBindValue(100 * (i % 5000));
            ok = q.exec();
        }
        ok = ok && db::recordOutboxWhere(db, db::OutboxOp::Insert, QString(), {}, &error) == n && tx.commit();
        if (!ok && error.isEmpty())
            error = q.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    return ok;
}

// The rows of bill.db as CSV in the central table's column order.
QByteArray csvOf(const QString& path, const QString& site)
{
    QByteArray out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("csv"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT ID, Caller, Acc, Recver, Dest, TShCls, StartTime, TimeLen, Inf, "
                              "Feeratio, Total, Paid FROM Bill ORDER BY ID"));
        while (q.next()) {
            QStringList cells = { site };
            for (int i = 0; i < 12; ++i) {
                const QVariant v = q.value(i);
                if (i == 9 || i == 10)
                    cells << QString::number(v.toLongLong() / 10000.0, 'f', 4);
                else if (i == 11)
                    cells << (v.toInt() ? QStringLiteral("t") : QStringLiteral("f"));
                else
                    cells << (v.isNull() ? QString() : v.toString());
            }
            out += cells.join(QLatin1Char(',')).toUtf8() + '\n';
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("csv"));
    return out;
}

// CPU time in ms the whole server has used so far: the postmaster and its
// processes now running, and those that ended (the postmaster's children's
// time, added when it reaps them). -1 where /proc cannot tell. Unlike the
// rates, this hardly moves when other work shares the machine.
double serverCpuMs(const QString& dataDir)
{
    QFile pidFile(QDir(dataDir).filePath(QStringLiteral("postmaster.pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray postmaster = pidFile.readLine().trimmed();
    // The fields after the command's closing parenthesis: state, ppid, ...;
    // utime, stime, cutime, cstime are the 12th to 15th of them.
    auto fields = [](const QString& pid) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return QList<QByteArray>();
        const QByteArray line = f.readAll();
        return line.mid(line.lastIndexOf(')') + 2).split(' ');
    };
    // The postmaster's children and their own time.
    auto children = [&] {
        std::map<QString, qint64> out;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            if (pid.isEmpty() || !pid.at(0).isDigit())
                continue;
            const QList<QByteArray> f = fields(pid);
            if (f.size() >= 13 && f[1] == postmaster)
                out[pid] = f[11].toLongLong() + f[12].toLongLong();
        }
        return out;
    };
    // A child reaped between the two looks would count twice or not at
    // all: look again until none was.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::map<QString, qint64> before = children();
        const QList<QByteArray> own = fields(QString::fromLatin1(postmaster));
        const std::map<QString, qint64> after = children();
        if (own.size() < 15)
            return -1;
        bool same = before.size() == after.size();
        for (auto b = before.begin(), a = after.begin(); same && b != before.end(); ++b, ++a)
            same = b->first == a->first;
        if (!same) {
            QThread::msleep(10);
            continue;
        }
        qint64 ticks
            = own[11].toLongLong() + own[12].toLongLong() + own[13].toLongLong() + own[14].toLongLong();
        for (const auto& [pid, t] : after)
            ticks += t;
        return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(100, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    if (const QString why = test::PgCluster::unavailable(); !why.isEmpty())
        return fail(why);
    if (!central::CentralStore::driverAvailable())
        return fail(QStringLiteral("Qt's QPSQL driver is not installed (libqt6sql6-psql)"));
    test::PgCluster pg;
    QString error;
    if (!pg.init(error) || !pg.start(error))
        return fail(error);

    // Each figure is the best of a few rounds, ship and COPY taking turns:
    // on a machine busy with other work, one round alone says more about the
    // other work than about the shipper.
    const int rounds = argc > 2 ? std::clamp(QString::fromLocal8Bit(argv[2]).toInt(), 1, 20) : 5;
    QTemporaryDir copyDir;
    const QString copyPath = QDir(copyDir.path()).filePath(QStringLiteral("bill.db"));
    if (!makeSite(copyPath, n, error))
        return fail(error);
    double best50 = 0, best500 = 0, bestCopy = 0;
    // The server's CPU time per ticket, least of the rounds, for the
    // batch-500 shipping and the COPY.
    const QString dataDir = QDir(pg.root()).filePath(QStringLiteral("data"));
    double cpuShip = -1, cpuCopy = -1;
    auto least = [](double& kept, double v) {
        if (v >= 0 && (kept < 0 || v < kept))
            kept = v;
    };
    qputenv("PGPASSWORD", pg.password().toUtf8());

    // Each timed run leaves the server quiet for the next: the vacuum and
    // analysis its rows call for are done here, untimed, rather than by
    // autovacuum during the next run (the shipping's own commits call for
    // autovacuum while it runs, and that counts against it).
    auto settle = [&] {
        QString out;
        if (pg.psql({ QStringLiteral("-c"), QStringLiteral("VACUUM ANALYZE bill") }, QByteArray(), &out)
            != 0) {
            error = out;
            return false;
        }
        return true;
    };
    // The COPY of the same rows, as a site of its own whose name has the
    // length of the shipping sites' (the site leads every key of bill), into the same table,
    // right before the batch-500 run it is compared with (bill then holds
    // the tickets of one site fewer for the COPY than for the shipping).
    auto copyRound = [&](int round) {
        const QByteArray csv = csvOf(copyPath, QStringLiteral("bench-cpy-%1").arg(round));
        QString out;
        const double cpuBefore = serverCpuMs(dataDir);
        QElapsedTimer t;
        t.start();
        // Over TCP to 127.0.0.1, as the shipper talks to the server (a
        // later -d overrides the cluster's socket; the password comes from
        // the environment, never the command line).
        const QString tcp = QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                                .arg(pg.host())
                                .arg(pg.port())
                                .arg(pg.user(), pg.database());
        if (pg.psql({ QStringLiteral("-d"), tcp, QStringLiteral("-c"),
                        QStringLiteral("\\copy bill (site, id, caller, acc, recver, dest, tshcls, starttime, "
                                       "timelen, inf, feeratio, total, paid) FROM STDIN WITH (FORMAT csv)") },
                csv, &out)
            != 0) {
            error = out;
            return false;
        }
        bestCopy = std::max(bestCopy, n / (std::max<qint64>(1, t.elapsed()) / 1000.0));
        if (cpuBefore >= 0)
            least(cpuCopy, (serverCpuMs(dataDir) - cpuBefore) * 1000.0 / n);
        return settle();
    };
    for (int round = 0; round < rounds; ++round) {
        for (const int batch : { 50, 500 }) {
            if (batch == 500 && !copyRound(round))
                return fail(error);
            QTemporaryDir dir;
            const QString site = QStringLiteral("bench-%1-%2").arg(batch).arg(round);
            if (!makeSite(QDir(dir.path()).filePath(QStringLiteral("bill.db")), n, error))
                return fail(QStringLiteral("cannot fill bill.db: ") + error);
            central::CentralSettings s;
            s.enabled = true;
            s.host = pg.host();
            s.port = pg.port();
            s.user = pg.user();
            s.database = pg.database();
            s.sslMode = QStringLiteral("disable");
            s.site = site;
            central::CentralStore store(s, pg.password());
            central::Shipper shipper(dir.path(), store, batch);
            if (!store.connect(error) || !shipper.openLocal(error))
                return fail(error);
            const double cpuBefore = serverCpuMs(dataDir);
            QElapsedTimer t;
            t.start();
            qint64 shipped = 0;
            for (;;) {
                const central::Shipper::Step step = shipper.shipBatch();
                if (step.status == central::Shipper::Status::Idle)
                    break;
                if (step.status != central::Shipper::Status::Shipped)
                    return fail(step.error);
                shipped += step.shipped;
            }
            const double rate = shipped / (std::max<qint64>(1, t.elapsed()) / 1000.0);
            double& best = batch == 50 ? best50 : best500;
            best = std::max(best, rate);
            if (batch == 500 && cpuBefore >= 0)
                least(cpuShip, (serverCpuMs(dataDir) - cpuBefore) * 1000.0 / std::max<qint64>(1, shipped));
            if (!settle())
                return fail(error);
        }
    }
    print("central_ship_batch50", best50, "tickets/s");
    print("central_ship_batch500", best500, "tickets/s");
    print("central_copy_limit", bestCopy, "tickets/s");
    print("central_ship_batch500_vs_copy", best500 / bestCopy, "x");
    print("central_server_cpu_ship500", cpuShip, "us/ticket");
    print("central_server_cpu_copy", cpuCopy, "us/ticket");
    print("central_tickets", n, "tickets");
    print("central_rounds", rounds, "rounds");
    return 0;
}
