// quorvel-report against the sqlite3 command line on the same bill.db: for
// each grouping over a year of tickets, the whole run of the program (start,
// read-only connection, the pane's queries, the CSV) beside sqlite3 running
// the GROUP BY statement a person would write for the same figures. The
// limit is 1.2 times the engine's own time.
//
// Prints "name value unit" lines. Usage: bench-report [tickets] [--db FILE]
// (the file is made when it is missing; keep a large one outside the tree).
#include "db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace quorvel;

namespace {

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

// A data directory of n tickets over 2024: 300 callers (extensions 8000..8255
// in ten groups, and outside numbers), 5000 called numbers, every type.
bool makeDir(const QString& dir, int n)
{
    QDir().mkpath(dir);
    QSqlDatabase bill = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill-bill"));
    bill.setDatabaseName(QDir(dir).filePath(QStringLiteral("bill.db")));
    QSqlDatabase sw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill-switch"));
    sw.setDatabaseName(QDir(dir).filePath(QStringLiteral("Switch.db")));
    if (!bill.open() || !sw.open())
        return false;
    const bool ok = exec(bill, QStringLiteral("PRAGMA journal_mode=WAL"))
        && db::createSchema(bill, db::DbFile::Bill) && db::createSchema(sw, db::DbFile::Switch)
        && exec(bill, QStringLiteral("BEGIN"))
        && exec(bill,
            QStringLiteral(
                "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < %1 - 1) "
                "INSERT INTO Bill (Caller, Acc, Recver, Dest, TShCls, StartTime, TimeLen, Inf, Feeratio, "
                "Total, Paid) SELECT printf('%d', 8000 + (i * 7919) % 300), NULL, "
                "printf('0571%04d', (i * 104729) % 5000), '杭州', (i * 31) % 10, "
                "datetime(1704067200 + i * (31536000 / %1), 'unixepoch'), (i * 13) % 3600, '', 5000, "
                "(i * 37) % 200000, i % 3 = 0 FROM c")
                .arg(n))
        && exec(bill, QStringLiteral("COMMIT"))
        && exec(sw,
            QStringLiteral(
                "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 255) "
                "INSERT INTO InsideExt (CsIndex, CsCode, CsDept) SELECT i, printf('%d', 8000 + i), "
                "printf('%d', i % 10) FROM c"))
        && exec(bill, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    bill.close();
    sw.close();
    return ok;
}

// Best of three runs of a program, in milliseconds (-1 when it failed).
double bestRunMs(const QString& program, const QStringList& args)
{
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(
                stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
            return -1;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int n = 1000000;
    QString path;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--db") && i + 1 < args.size())
            path = args[++i];
        else
            n = std::max(1, args[i].toInt());
    }
    QTemporaryDir tmp;
    const QString dir
        = path.isEmpty() ? tmp.filePath(QStringLiteral("data")) : QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(QDir(dir).filePath(QStringLiteral("bill.db")))) {
        QElapsedTimer t;
        t.start();
        if (!makeDir(dir, n))
            return 1;
        print("setup_fill", t.elapsed() / 1000.0, "s");
    }
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const QString report
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quorvel-report"));
    if (sqlite3.isEmpty()) {
        std::fprintf(stderr, "sqlite3 not found\n");
        return 1;
    }
    const QString bill = QDir(dir).filePath(QStringLiteral("bill.db"));
    const QString window
        = QStringLiteral("StartTime >= '2024-01-01 00:00:00' AND StartTime <= '2024-12-31 23:59:59'");
    struct Case {
        const char* by;
        QString key; // the group's expression for sqlite3
    };
    const std::vector<Case> cases {
        { "caller", QStringLiteral("Caller") },
        { "recver", QStringLiteral("Recver") },
        { "type", QStringLiteral("TShCls") },
        { "day", QStringLiteral("substr(StartTime, 1, 10)") },
        { "month", QStringLiteral("substr(StartTime, 1, 7)") },
    };
    double worst = 0;
    for (const Case& c : cases) {
        const double ours = bestRunMs(report,
            { dir, QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"),
                QStringLiteral("2024-12-31"), QStringLiteral("--by"), QString::fromLatin1(c.by) });
        const double engine = bestRunMs(sqlite3,
            { QStringLiteral("-csv"), bill,
                QStringLiteral("SELECT %1, count(*), sum(TimeLen), sum(Total) FROM Bill WHERE %2 GROUP BY %1")
                    .arg(c.key, window) });
        if (ours < 0 || engine < 0)
            return 1;
        const QByteArray name = QByteArray("report_by_") + c.by;
        print(QByteArray(name + "_ms").constData(), ours, "ms");
        print(QByteArray(QByteArray("sqlite3_by_") + c.by + "_ms").constData(), engine, "ms");
        print(QByteArray(name + "_vs_sqlite3").constData(), ours / engine, "x");
        worst = std::max(worst, ours / engine);
    }
    print("report_vs_sqlite3_worst", worst, "x");
    print("report_vs_sqlite3_limit", 1.2, "x");
    return 0;
}
