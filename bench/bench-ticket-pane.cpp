// Ticket pane figures on a bill.db of N tickets: the first screen of the
// widest query (totals line and the first rows), the caller and type
// summaries, the CSV export of every row, and one caller over one month,
// each as the pane's own code does it; beside each, the same work done by
// the sqlite3 command line running the equivalent plain statements on the
// same file (the first screens: the totals and the first 128 rows). The file is created with N tickets
// (callers, dates over years, types and settlement spread as in an office) when missing, reused when present.
//
// Prints "name value unit" lines.
// The first screens are also taken for the pane's own default condition (主叫
// 8000, 未结算, as the pane opens), for each settlement state without a
// number, and for both states over a window of two and a half years; each
// first screen's totals are checked against a fresh count and its rows
// against a plain statement. --first-screens stops after them.
//
// Usage: bench-ticket-pane --rows N --db FILE [--threads T] [--no-cli] [--first-screens]
#include "db/BillTotals.h"
#include "db/Migrations.h"
#include "db/Schema.h"
#include "tickets/ScanCrew.h"
#include "tickets/TicketCsv.h"
#include "tickets/TicketFilter.h"
#include "tickets/TicketQueries.h"
#include "tickets/TicketScan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <thread>

using namespace quorvel;

namespace {

bool withCli = true;

void print(const char* name, double value, const char* unit)
{
    // Without the command line its figures are left out.
    if (!withCli && std::strstr(name, "sqlite3"))
        return;
    std::printf("%s %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

bool exec(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(200)), qPrintable(q.lastError().text()));
    return false;
}

// Tickets in arrival order over ten years (IDs rise with the start time);
// 400 extensions of which a few carry most calls, a local call most often,
// everything older than the last fifth settled.
bool createFile(const QString& path, qint64 rows)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("gen"));
        db.setDatabaseName(path);
        if (!db.open())
            return false;
        ok = exec(db, QStringLiteral("PRAGMA journal_mode=WAL"))
            && exec(db, QStringLiteral("PRAGMA synchronous=OFF")) && exec(db, QStringLiteral("BEGIN"))
            && db::createSchema(db, db::DbFile::Bill);
        // Indexes after the rows: much faster to build once; the kept
        // totals counted once after them too, then their triggers.
        for (const db::IndexDef& i : db::indexes()) {
            if (i.file == db::DbFile::Bill)
                ok = ok && exec(db, QStringLiteral("DROP INDEX %1").arg(QString::fromUtf8(i.name)));
        }
        for (const QString& trigger : db::billTotalsTriggerNames())
            ok = ok && exec(db, QStringLiteral("DROP TRIGGER %1").arg(trigger));
        // Inf holds the duration as hh:mm:ss; the charge is the rate per
        // begun minute. The random values are drawn once per ticket (a
        // materialized table: a subquery would be flattened and each use
        // of d or t draw anew). The counts go in by replace(): arg() would
        // read printf's "%02d" as one of its own placeholders.
        const qint64 span = 10LL * 365 * 86400;
        ok = ok
            && exec(db,
                QStringLiteral(
                    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < @ROWS@), "
                    "g AS MATERIALIZED (SELECT i, abs(random()) AS r, "
                    "CASE abs(random()) % 20 WHEN 0 THEN 0 WHEN 1 THEN 1 WHEN 2 THEN 1 WHEN 3 THEN 2 "
                    "WHEN 4 THEN 3 WHEN 5 THEN 3 WHEN 6 THEN 4 WHEN 7 THEN 6 WHEN 8 THEN 7 WHEN 9 THEN 7 "
                    "WHEN 10 THEN 8 WHEN 11 THEN 9 ELSE 5 END AS t, abs(random()) % 900 AS d FROM c) "
                    "INSERT INTO Bill (Caller, Acc, Recver, Dest, TShCls, StartTime, TimeLen, Inf, Feeratio, "
                    "Total, Paid) "
                    "SELECT printf('%d', 8000 + CASE WHEN r % 10 < 4 THEN r / 10 % 8 ELSE r / 10 % 400 END), "
                    "CASE WHEN r % 17 = 0 THEN printf('%d', r % 90 + 10) END, "
                    "printf('%s%07d', CASE t WHEN 0 THEN '00' WHEN 1 THEN '0' WHEN 2 THEN '013' "
                    "WHEN 3 THEN '139' ELSE '' END, r / 7 % 10000000), "
                    "CASE t WHEN 0 THEN '国际' WHEN 1 THEN '国内长途' WHEN 2 THEN '异地手机' WHEN 3 THEN "
                    "'本地手机' ELSE '市话默认' END, t, "
                    "datetime(1420070400 + i * @SPAN@ / @ROWS@, 'unixepoch'), d, "
                    "printf('%02d:%02d:%02d', d / 3600, d / 60 % 60, d % 60), 1000 * (t + 1), "
                    "(d + 59) / 60 * 1000 * (t + 1), i < @ROWS@ * 4 / 5 "
                    "FROM g")
                    .replace(QStringLiteral("@ROWS@"), QString::number(rows))
                    .replace(QStringLiteral("@SPAN@"), QString::number(span)));
        for (const QString& s : db::createStatements(db::DbFile::Bill)) {
            if (s.startsWith(QStringLiteral("CREATE INDEX"))
                || s.startsWith(QStringLiteral("CREATE TRIGGER")))
                ok = ok && exec(db, s);
        }
        QString why;
        ok = ok && db::rebuildBillTotals(db, why);
        if (!why.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(why));
        ok = ok && exec(db, QStringLiteral("COMMIT"))
            && exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("gen"));
    return ok;
}

// The median of three runs, in ms.
double timed(const std::function<bool()>& run)
{
    std::vector<double> ms;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        if (!run())
            return -1;
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[1];
}

// The command line running sql on file; the output goes to outFile.
double cli(const QString& file, const QString& sql, const QString& outFile = QStringLiteral("/dev/null"),
    bool csv = false)
{
    if (!withCli)
        return 0;
    return timed([&] {
        QProcess p;
        p.setStandardOutputFile(outFile);
        QStringList args;
        if (csv)
            args << QStringLiteral("-csv");
        args << file << sql;
        p.start(QStringLiteral("sqlite3"), args);
        return p.waitForFinished(600000) && p.exitCode() == 0;
    });
}

// The statement text with its values written in, for the command line.
QString literal(const TicketCondition& c)
{
    QString text = c.text;
    for (const QVariant& v : c.values) {
        const qsizetype at = text.indexOf(QLatin1Char('?'));
        text.replace(at, 1, QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
    }
    return text;
}

double peakRssMb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 rows = 1000000;
    QString file;
    int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--db"))
            file = args[i + 1];
        else if (args[i] == QLatin1String("--threads"))
            threads = args[i + 1].toInt();
    }
    withCli = !args.contains(QLatin1String("--no-cli"));
    const bool firstScreensOnly = args.contains(QLatin1String("--first-screens"));
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: bench-ticket-pane --rows N --db FILE [--threads T]\n");
        return 2;
    }
    if (!QFileInfo::exists(file)) {
        QElapsedTimer t;
        t.start();
        if (!createFile(file, rows)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(file));
            return 1;
        }
        print("create_file_s", double(t.elapsed()) / 1000.0, "s");
    }

    // A file of an older structure is upgraded in place, as the program's
    // start would (the kept totals counted from its tickets): run the bench
    // on a copy of a file others read.
    {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("upgrade"));
            db.setDatabaseName(file);
            QString why;
            if (db.open()) {
                const std::optional<int> version = db::readBillVersion(db, why);
                ok = version.has_value();
                if (ok && *version < db::kSchemaVersion) {
                    QElapsedTimer t;
                    t.start();
                    ok = db::migrate(db, db::DbFile::Bill, *version, why);
                    print("upgrade_s", double(t.elapsed()) / 1000.0, "s");
                }
            }
            if (!ok)
                std::fprintf(stderr, "cannot upgrade %s: %s\n", qPrintable(file), qPrintable(why));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("upgrade"));
        if (!ok)
            return 1;
    }

    ReadConnection conn(file);
    if (!conn.isOpen()) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(file), qPrintable(conn.error()));
        return 1;
    }
    ScanContext ctx;
    ctx.source = TicketSource(file);
    ctx.db = conn.db();
    ctx.threads = threads;
    // One crew for the whole run, as the pane's worker gives each job one.
    ctx.crew = std::make_shared<ScanCrew>(ctx.source, threads);
    {
        QSqlQuery q(ctx.db);
        q.exec(QStringLiteral("SELECT count(*) FROM Bill"));
        q.next();
        print("rows", q.value(0).toDouble(), "tickets");
    }
    print("threads", threads, "connections");

    TicketFilterControls widest;
    widest.target = TicketFilterControls::Target::NoLimit;
    widest.settlement = TicketFilterControls::Settlement::All;
    const TicketCondition all = BuildTicketFilter(widest);
    const QString select = QStringLiteral(
        "SELECT ID,Caller,Acc,Recver,dest,TShCls,StartTime,TimeLen,Feeratio,Total FROM Bill WHERE");
    QString error;

    // As the list model does it when a query ends.
    auto firstScreen = [&](const TicketCondition& c) {
        TicketTotals totals;
        std::vector<TicketRow> first;
        return queryFirstScreen(ctx, c, 128, totals, first, error);
    };
    print("first_screen_ms", timed([&] { return firstScreen(all); }), "ms");
    print("totals_only_ms", timed([&] {
        TicketTotals totals;
        return queryTotals(ctx, all, totals, error);
    }),
        "ms");
    print("first_rows_only_ms", timed([&] {
        std::vector<TicketRow> first;
        return fetchTicketRows(ctx.db, all, std::numeric_limits<qint64>::min(), 1LL << 60, 128, first, error);
    }),
        "ms");
    // The totals against a fresh count and sum of the rows themselves, for
    // every ticket and for a window that cuts its first and last month.
    TicketFilterControls cut = widest;
    cut.timeLimit = true;
    cut.startDate = QDate(2017, 3, 10);
    cut.endDate = QDate(2019, 8, 20);
    cut.endTime = QTime(12, 0, 0);
    const TicketCondition cutMonths = BuildTicketFilter(cut);
    print("window_cutting_months_totals_ms", timed([&] {
        TicketTotals totals;
        return queryTotals(ctx, cutMonths, totals, error);
    }),
        "ms");
    // The pane's own default condition (what it queries when the operator
    // presses 查询 on opening), each settlement state without a number, and
    // both over a window that holds settled and unsettled tickets.
    const TicketCondition paneDefault = BuildTicketFilter(TicketFilterControls {});
    TicketFilterControls notSettledControls = widest;
    notSettledControls.settlement = TicketFilterControls::Settlement::NotSettled;
    TicketFilterControls settledControls = widest;
    settledControls.settlement = TicketFilterControls::Settlement::Settled;
    TicketFilterControls lateWindow = notSettledControls;
    lateWindow.timeLimit = true;
    lateWindow.startDate = QDate(2022, 3, 10);
    lateWindow.endDate = QDate(2024, 8, 20);
    lateWindow.endTime = QTime(12, 0, 0);
    const TicketCondition notSettled = BuildTicketFilter(notSettledControls);
    const TicketCondition settled = BuildTicketFilter(settledControls);
    const TicketCondition notSettledWindow = BuildTicketFilter(lateWindow);
    lateWindow.settlement = TicketFilterControls::Settlement::Settled;
    const TicketCondition settledWindow = BuildTicketFilter(lateWindow);
    const std::vector<std::pair<const char*, TicketCondition>> screens
        = { { "default", paneDefault }, { "not_settled", notSettled }, { "settled", settled },
              { "not_settled_window", notSettledWindow }, { "settled_window", settledWindow } };
    for (const auto& [name, c] : screens) {
        print(qPrintable(QStringLiteral("first_screen_%1_ms").arg(QLatin1String(name))),
            timed([&] { return firstScreen(c); }), "ms");
    }

    std::vector<std::pair<const char*, TicketCondition>> checked
        = { { "all", all }, { "window", cutMonths } };
    checked.insert(checked.end(), screens.begin(), screens.end());
    for (const auto& [name, c] : checked) {
        TicketTotals totals;
        QSqlQuery q(ctx.db);
        QString e;
        const bool read = queryTotals(ctx, c, totals, e)
            && runSelect(q,
                QStringLiteral(
                    "SELECT count(*), ifnull(sum(Total), 0) FROM Bill NOT INDEXED WHERE ID <= ? AND")
                    + c.text,
                QVariantList { totals.maxId } + c.values, e)
            && q.next();
        const bool equal = read && q.value(0).toLongLong() == totals.count
            && q.value(1).toLongLong() == totals.total.units;
        std::printf("totals_%s %lld tickets %lld units, fresh count %lld %lld: %s\n", name,
            static_cast<long long>(totals.count), static_cast<long long>(totals.total.units),
            read ? static_cast<long long>(q.value(0).toLongLong()) : -1LL,
            read ? static_cast<long long>(q.value(1).toLongLong()) : -1LL, equal ? "equal" : "DIFFERENT");
        if (!equal)
            error = QStringLiteral("kept totals differ from a fresh count ") + e;
    }
    // The first rows of each first screen against the plain statement.
    for (const auto& [name, c] : screens) {
        TicketTotals totals;
        std::vector<TicketRow> first;
        QSqlQuery q(ctx.db);
        QString e;
        bool equal = queryFirstScreen(ctx, c, 128, totals, first, e)
            && runSelect(q,
                QStringLiteral("SELECT ID FROM Bill NOT INDEXED WHERE ID <= ? AND") + c.text
                    + QStringLiteral(" ORDER BY ID LIMIT 128"),
                QVariantList { totals.maxId } + c.values, e);
        size_t n = 0;
        while (equal && q.next())
            equal = n < first.size() && first[n++].ID == q.value(0).toLongLong();
        equal = equal && n == first.size();
        std::printf("first_rows_%s %zu rows from ID %lld: %s\n", name, first.size(),
            first.empty() ? -1LL : static_cast<long long>(first.front().ID), equal ? "equal" : "DIFFERENT");
        if (!equal)
            error = QStringLiteral("first rows differ from a plain statement ") + e;
    }
    {
        QString e;
        const auto kept = db::readBillTotals(ctx.db, e);
        QElapsedTimer t;
        t.start();
        const auto recount = kept ? db::recountBillTotals(ctx.db, e) : std::nullopt;
        print("kept_totals_recount_one_statement_ms", double(t.nsecsElapsed()) / 1e6, "ms");
        print("kept_totals_rows", kept ? double(kept->size()) : -1, "rows");
        print("kept_totals_groups_wrong", recount ? double(db::totalsDifference(*kept, *recount).size()) : -1,
            "groups");
    }
    // The running check as the program makes it (its recount in pieces),
    // and how soon it stops when asked a quarter of the way through, as
    // when the program quits under it.
    {
        QElapsedTimer t;
        t.start();
        QString e;
        const auto found = db::findBillTotalsDifference(ctx.db, e);
        const double checkMs = double(t.nsecsElapsed()) / 1e6;
        print("kept_totals_check_ms", found ? checkMs : -1, "ms");
        std::atomic<bool> stop { false };
        QElapsedTimer asked;
        double stopMs = -1;
        std::thread check([&] {
            ReadConnection own(file);
            QString why;
            const auto none = db::findBillTotalsDifference(own.db(), why, [&] { return stop.load(); });
            if (!none && why.isEmpty())
                stopMs = double(asked.nsecsElapsed()) / 1e6;
        });
        QThread::msleep(static_cast<unsigned long>(checkMs / 4));
        asked.start();
        stop = true;
        check.join();
        print("kept_totals_check_stop_ms", stopMs, "ms");
    }

    // The first screen as the command line would show it: the totals line
    // and the first rows of the list, nothing more.
    auto firstScreenSql = [&](const TicketCondition& c) -> QString {
        return QStringLiteral("SELECT count(*), sum(Total), max(ID) FROM Bill WHERE") + literal(c)
            + QStringLiteral("; ") + select + literal(c) + QStringLiteral(" ORDER BY ID LIMIT 128;");
    };
    print("first_screen_sqlite3_ms", cli(file, firstScreenSql(all)), "ms");
    for (const auto& [name, c] : screens) {
        print(qPrintable(QStringLiteral("first_screen_%1_sqlite3_ms").arg(QLatin1String(name))),
            cli(file, firstScreenSql(c)), "ms");
    }
    if (firstScreensOnly) {
        print("peak_rss_mb", peakRssMb(), "MB");
        if (!error.isEmpty()) {
            std::fprintf(stderr, "error: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }

    const QString callerSql = QStringLiteral(
        "SELECT Bill.Caller AS 主叫, Count(Bill.TShCls) AS 话单条数, Sum(Bill.TimeLen) AS 合计时长, "
        "Sum(Bill.Total) AS 合计话费 FROM Bill WHERE");
    const QString typeSql
        = QStringLiteral("SELECT Bill.TShCls AS 话单类别, Count(Bill.TShCls) AS 话单条数, "
                         "Sum(Bill.TimeLen) AS 合计时长, Sum(Bill.Total) AS 合计话费 FROM Bill WHERE");
    SummaryRows summary;
    print("caller_summary_ms", timed([&] { return callerSummary(ctx, all, summary, error); }), "ms");
    print("caller_summary_sqlite3_ms",
        cli(file, callerSql + literal(all) + QStringLiteral(" GROUP BY Bill.Caller")), "ms");
    print("type_summary_ms", timed([&] { return typeSummary(ctx, all, nullptr, summary, error); }), "ms");
    print("type_summary_sqlite3_ms",
        cli(file, typeSql + literal(all) + QStringLiteral(" GROUP BY Bill.TShCls")), "ms");

    QTemporaryDir out;
    const QString csv = out.filePath(QStringLiteral("tickets.csv"));
    const QStringList names = { QStringLiteral("国际长途"), QStringLiteral("国内长途"),
        QStringLiteral("异地手机"), QStringLiteral("本地手机"), QStringLiteral("本地网电话"),
        QStringLiteral("市话"), QStringLiteral("特服电话"), QStringLiteral("呼入电话"),
        QStringLiteral("港澳台"), QStringLiteral("本局电话") };
    print("export_csv_ms", timed([&] {
        bool refused = false;
        return saveFileAtomically(
            csv,
            [&](QIODevice& dev, QString& e) {
                qint64 written = 0;
                return writeTicketCsv(ctx, all, names, dev, written, e);
            },
            error, refused);
    }),
        "ms");
    print("export_csv_mb", double(QFileInfo(csv).size()) / 1e6, "MB");
    print("export_csv_sqlite3_ms",
        cli(file, select + literal(all) + QStringLiteral(" ORDER BY ID"),
            out.filePath(QStringLiteral("cli.csv")), true),
        "ms");

    TicketFilterControls month;
    month.target = TicketFilterControls::Target::Calling;
    month.queryValue = QStringLiteral("8001");
    month.timeLimit = true;
    month.startDate = QDate(2020, 3, 1);
    month.startTime = QTime(0, 0, 0);
    month.endDate = QDate(2020, 3, 31);
    month.endTime = QTime(23, 59, 59);
    month.settlement = TicketFilterControls::Settlement::All;
    const TicketCondition oneMonth = BuildTicketFilter(month);
    print("one_caller_month_ms", timed([&] { return firstScreen(oneMonth); }), "ms");
    print("one_caller_month_sqlite3_ms", cli(file, firstScreenSql(oneMonth)), "ms");
    print("helper_connections_opened", ctx.crew->connectionsOpened(), "connections");
    print("peak_rss_mb", peakRssMb(), "MB");
    if (!error.isEmpty()) {
        std::fprintf(stderr, "error: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
