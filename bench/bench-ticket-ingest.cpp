// Ticket intake figures: classification alone (the prefix look-up; the check
// whether Dest changed, once per ticket, apart), decoding alone, and the whole
// store of one ticket (decode, classify, one durable transaction, the
// acknowledgement) against a bill.db of a million tickets and a Dest table of
// ten thousand prefixes (or as many as --dest-prefixes says). The same store
// done by the sqlite3 command line on the same file is printed beside it as
// the engine's own figure. The check of a stored ticket against twenty call
// alert rules, apart.
//
// Prints "name value unit" lines.
// Usage: bench-ticket-ingest [stored tickets] [--dest-prefixes N]
#include "alerts/AlertChecker.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "db/Schema.h"
#include "tickets/DestinationFinder.h"
#include "tickets/TicketDecoder.h"
#include "tickets/TicketIntake.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <vector>

using namespace quorvel;

namespace {

constexpr int kBillRows = 1000000;
constexpr int kDefaultDestRows = 10000;
constexpr int kClassifyRuns = 50000;
constexpr int kDecodeRuns = 200000;

void print(const char* name, double value, const char* unit)
{
    std::printf("%s %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

bool exec(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

QString digits(QRandomGenerator& rng, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + rng.bounded(10));
    return s;
}

QString padF(const QString& s, int width)
{
    return s + QString(qMax(0, width - int(s.size())), QLatin1Char('F'));
}

QString ticketLine(int index, const QString& called)
{
    return QStringLiteral("CC65") + QString::asprintf("%02d", index % 100) + QStringLiteral("240306120005")
        + QStringLiteral("000000") + padF(QStringLiteral("8001"), 8) + QStringLiteral("00FFFF")
        + padF(called, 24) + QStringLiteral("011E05") + QStringLiteral("0132") + QStringLiteral("0000")
        + QStringLiteral("0032") + QStringLiteral("00000000");
}

bool fillBill(QSqlDatabase bill)
{
    if (!exec(bill, QStringLiteral("BEGIN")))
        return false;
    QSqlQuery q(bill);
    q.prepare(QStringLiteral(
        "INSERT INTO Bill (Caller, Acc, Recver, Dest, TShCls, StartTime, TimeLen, Inf, "
        "Feeratio, Total, Paid) VALUES (?, NULL, ?, ?, 5, ?, 125, '00:02:05', 5000, 15000, 0)"));
    QRandomGenerator rng(7);
    for (int i = 0; i < kBillRows; ++i) {
        q.bindValue(0, QString::number(8000 + rng.bounded(256)));
        q.bindValue(1, digits(rng, 8));
        q.bindValue(2, QStringLiteral("市话默认"));
        q.bindValue(3,
            QStringLiteral("2023-%1-%2 10:00:00")
                .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        if (!q.exec()) {
            std::fprintf(stderr, "filling Bill: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return exec(bill, QStringLiteral("COMMIT"));
}

bool fillDest(QSqlDatabase sw, int rows, std::vector<QString>& prefixes)
{
    if (!exec(sw, QStringLiteral("BEGIN")))
        return false;
    QSqlQuery q(sw);
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO Dest (csPre, csDest, csType) VALUES (?, ?, ?)"));
    QRandomGenerator rng(11);
    while (int(prefixes.size()) < rows) {
        const QString pre = digits(rng, 2 + rng.bounded(7));
        q.bindValue(0, pre);
        q.bindValue(1, QString(QStringLiteral("地名") + pre));
        q.bindValue(2, rng.bounded(10));
        if (!q.exec())
            return false;
        if (q.numRowsAffected() == 1)
            prefixes.push_back(pre);
    }
    return exec(sw, QStringLiteral("COMMIT"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int storeRuns = 1000;
    int destRows = kDefaultDestRows;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--dest-prefixes") && i + 1 < args.size()) {
            // Random prefixes of 2-8 digits: at most about 111 million differ.
            destRows = qBound(1, args[++i].toInt(), 10000000);
        } else if (args[i].toInt() > 0) {
            storeRuns = args[i].toInt();
        } else {
            std::fprintf(stderr, "usage: bench-ticket-ingest [stored tickets] [--dest-prefixes N]\n");
            return 2;
        }
    }
    QString script; // the engine's run of the same stores
    double storeUsAll = 0;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    {
        QSqlDatabase bill
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-bill"));
        bill.setDatabaseName(dir.filePath(QStringLiteral("bill.db")));
        QSqlDatabase sw
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-switch"));
        sw.setDatabaseName(dir.filePath(QStringLiteral("Switch.db")));
        if (!bill.open() || !sw.open())
            return 1;
        // As the program runs bill.db: every acknowledged ticket survives a power cut.
        if (!exec(bill, QStringLiteral("PRAGMA journal_mode=WAL"))
            || !exec(bill, QStringLiteral("PRAGMA synchronous=FULL"))
            || !db::createSchema(bill, db::DbFile::Bill) || !db::createSchema(sw, db::DbFile::Switch))
            return 1;

        QElapsedTimer t;
        t.start();
        if (!fillBill(bill))
            return 1;
        std::vector<QString> prefixes;
        if (!fillDest(sw, destRows, prefixes))
            return 1;
        // Start from a checkpointed file, as a program that has been running for a while.
        if (!exec(bill, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
            return 1;
        print("setup_fill", t.elapsed() / 1000.0, "s");

        // Called numbers: half of them start with a known prefix.
        QRandomGenerator rng(13);
        std::vector<QString> numbers;
        for (int i = 0; i < 4096; ++i) {
            QString n = (i % 2 ? prefixes[rng.bounded(int(prefixes.size()))] : QString()) + digits(rng, 12);
            numbers.push_back(n.left(20));
        }

        DestinationFinder finder(sw);
        // The tree is built by the first look-up; its cost is dest_rebuild
        // below, not part of a look-up.
        if (!finder.FindDestination(numbers[0]))
            return 1;
        t.restart();
        int matched = 0;
        for (int i = 0; i < kClassifyRuns; ++i) {
            const auto d = finder.FindDestination(numbers[i % numbers.size()]);
            if (!d)
                return 1;
            matched += d->name != DestinationFinder::defaultDestination().name;
        }
        print("classify_per_ticket", t.nsecsElapsed() / 1000.0 / kClassifyRuns, "us");
        print("dest_prefixes", finder.prefixCount(), "rows");
        // The intake asks once per ticket whether Dest changed (part of store_per_ticket).
        t.restart();
        for (int i = 0; i < kClassifyRuns; ++i)
            finder.checkForChanges();
        print("dest_change_check_per_ticket", t.nsecsElapsed() / 1000.0 / kClassifyRuns, "us");
        // Building the prefix tree afresh after a change of Dest.
        t.restart();
        finder.destChanged();
        if (!finder.FindDestination(numbers[0]))
            return 1;
        print("dest_rebuild", t.nsecsElapsed() / 1e6, "ms");

        // Twenty call alert rules of every kind, checked against tickets of
        // 200 callers spread over a day (the per-caller counts included).
        {
            QString rules;
            for (int i = 0; i < 20; ++i) {
                rules += QStringLiteral("[rule-%1]\n").arg(i);
                switch (i % 4) {
                case 0:
                    rules += QStringLiteral(
                        "types = 国际长途, 港澳台\nfrom = 22:00\nto = 06:00\nmin_charge = 10\n");
                    break;
                case 1:
                    rules += QStringLiteral("calls_per_hour = %1\ncallers = 80*\n").arg(5 + i);
                    break;
                case 2:
                    rules += QStringLiteral("daily_charge = %1\n").arg(100 + i);
                    break;
                default:
                    rules += QStringLiteral("min_seconds = 3600\ncallers = 8001 8002 81*\n");
                    break;
                }
            }
            AlertChecker checker;
            checker.setRules(parseAlertRules(rules).rules);
            std::vector<TicketRecord> tickets(4096);
            const QDateTime day(QDate(2024, 3, 6), QTime(0, 0), Qt::UTC);
            for (size_t i = 0; i < tickets.size(); ++i) {
                TicketRecord& r = tickets[i];
                r.ID = qint64(i);
                r.Caller = QString::number(8000 + rng.bounded(200));
                r.Recver = numbers[i % numbers.size()];
                r.TShCls = rng.bounded(10);
                r.StartTime = day.addSecs(qint64(i) * 21);
                r.TimeLen = rng.bounded(4000);
                r.Total = Money::fromFen(rng.bounded(3000));
            }
            std::size_t hits = 0;
            t.restart();
            for (int i = 0; i < kClassifyRuns; ++i) {
                TicketRecord r = tickets[size_t(i) % tickets.size()];
                r.StartTime = r.StartTime.addDays(i / int(tickets.size()));
                hits += checker.check(r).size();
            }
            print("alert_check_20_rules_per_ticket", t.nsecsElapsed() / 1000.0 / kClassifyRuns, "us");
            print("alert_check_limit", 20, "us");
            print("alert_hits", double(hits), "alerts");
        }

        std::vector<QString> lines;
        for (int i = 0; i < 1024; ++i)
            lines.push_back(ticketLine(i, numbers[i % numbers.size()]));
        QTextStream s(&script);
        s << "PRAGMA synchronous=FULL;\n";
        for (int i = 0; i < storeRuns; ++i)
            s << "BEGIN IMMEDIATE;INSERT INTO Bill (Caller, Acc, Recver, Dest, TShCls, StartTime, TimeLen, "
                 "Inf, "
                 "Feeratio, Total, Paid) VALUES ('8001', NULL, '"
              << numbers[(i % lines.size()) % numbers.size()]
              << "', '市话默认', 5, '2024-03-06 12:00:05', 5405, '01:30:05', 5000, 15000, 0);"
                 "INSERT OR REPLACE INTO TicketState (CsIndex, Value) VALUES (1, '"
              << QString::asprintf("%02d", i % 100)
              << "');INSERT OR REPLACE INTO RecentTicket (Serial, Content, BillID) VALUES ('"
              << QString::asprintf("%02d", i % 100) << "', '" << lines[i % lines.size()].mid(6, 74)
              << "', last_insert_rowid());COMMIT;\n";
        s.flush();
        t.restart();
        qint64 sum = 0;
        for (int i = 0; i < kDecodeRuns; ++i)
            sum += DecodeTicket(lines[i % lines.size()]).TimeLen;
        print("decode_per_ticket", t.nsecsElapsed() / 1000.0 / kDecodeRuns, "us");

        Settings settings(dir.path());
        StatusPanes panes;
        SystemClock clock;
        int acks = 0;
        TicketIntake intake(
            bill, sw, settings, panes, clock, [&](const QString&, TicketIntake::AckKind) { ++acks; });
        t.restart();
        for (int i = 0; i < storeRuns; ++i)
            intake.handleTicketLine(lines[i % lines.size()]);
        const double storeUs = t.nsecsElapsed() / 1000.0 / storeRuns;
        if (acks != storeRuns) {
            std::fprintf(stderr, "only %d of %d tickets acknowledged\n", acks, storeRuns);
            return 1;
        }
        print("store_per_ticket", storeUs, "us");
        print("store_tickets_per_second", 1e6 / storeUs, "1/s");
        storeUsAll = storeUs;
        std::fprintf(
            stderr, "(%d of %d classified by a prefix, checksum %lld)\n", matched, kClassifyRuns, sum);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-bill"));
    QSqlDatabase::removeDatabase(QStringLiteral("bench-switch"));

    // The engine's own figure: the same durable transaction per ticket (one
    // Bill row, the serial and the repeat window's entry) run by the sqlite3 command line on the same file.
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        std::fprintf(stderr, "sqlite3 not found; no engine figure\n");
        return 0;
    }
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(sqlite3, { dir.filePath(QStringLiteral("bill.db")) });
    if (!p.waitForStarted(30000))
        return 0;
    p.write(script.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        return 0;
    }
    const double engineUs = t.nsecsElapsed() / 1000.0 / storeRuns;
    print("sqlite3_store_per_ticket", engineUs, "us");
    print("store_vs_sqlite3", storeUsAll / engineUs, "x");
    return 0;
}
