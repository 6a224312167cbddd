// Backup and compaction figures on a bill.db (one made by bench-ticket-pane,
// say): quorvel-backup's backup and compaction with the quick check and with
// the full check, beside the bare VACUUM INTO and in-place VACUUM they are
// built on, and the two checks alone on the same copy. Works on copies in a
// folder of its own beside FILE; FILE is only read.
//
// Prints "name value unit" lines.
// Usage: bench-backup --db FILE [--skip-full]
#include "backup/BackupEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace quorvel;
using namespace quorvel::backup;

namespace {

void print(const char* name, double value, const char* unit)
{
    std::printf("%s %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

double msOf(const std::function<bool()>& run)
{
    QElapsedTimer t;
    t.start();
    if (!run())
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs the statements on path in a connection of its own.
bool run(const QString& path, const QStringList& statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        ok = db.open();
        for (const QString& s : statements) {
            QSqlQuery q(db);
            if (ok && !q.exec(s)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(s), qPrintable(q.lastError().text()));
                ok = false;
            }
            while (ok && q.next()) { }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return ok;
}

bool copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--db"));
    if (at < 0 || at + 1 >= args.size() || !QFileInfo(args[at + 1]).isFile()) {
        std::fprintf(stderr, "usage: bench-backup --db FILE [--skip-full]\n");
        return 2;
    }
    const QString file = QFileInfo(args[at + 1]).absoluteFilePath();
    const bool withFull = !args.contains(QStringLiteral("--skip-full"));
    QTemporaryDir work(QFileInfo(file).absolutePath() + QStringLiteral("/bench-backup-XXXXXX"));
    const QString data = work.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QString live = QDir(data).filePath(QStringLiteral("bill.db"));
    if (!copyFile(file, live)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(file));
        return 1;
    }
    print("file_mb", double(QFileInfo(live).size()) / 1e6, "MB");
    const QString out = work.filePath(QStringLiteral("out.db"));

    const double vacuumInto = msOf([&] {
        QFile::remove(out);
        return run(live, { QStringLiteral("VACUUM INTO '%1'").arg(out) });
    });
    print("vacuum_into_ms", vacuumInto, "ms");
    print("quick_check_ms", msOf([&] { return run(out, { QStringLiteral("PRAGMA quick_check") }); }), "ms");
    if (withFull) {
        print("integrity_check_default_cache_ms",
            msOf([&] { return run(out, { QStringLiteral("PRAGMA integrity_check") }); }), "ms");
    }

    BackupEngine engine(data);
    const double backup = msOf([&] { return engine.backup(DatabaseKind::Bill, out).ok(); });
    print("backup_ms", backup, "ms");
    print("backup_vs_vacuum_into", backup / vacuumInto, "x");
    if (withFull) {
        engine.setFullCheck(true);
        const double full = msOf([&] { return engine.backup(DatabaseKind::Bill, out).ok(); });
        print("backup_full_check_ms", full, "ms");
        print("backup_full_check_vs_vacuum_into", full / vacuumInto, "x");
        engine.setFullCheck(false);
    }

    // Compaction against VACUUM, each on a fresh copy of the file.
    if (!copyFile(file, out))
        return 1;
    const double vacuum = msOf([&] { return run(out, { QStringLiteral("VACUUM") }); });
    print("vacuum_ms", vacuum, "ms");
    if (!copyFile(file, live))
        return 1;
    const double compact = msOf([&] { return engine.compact(DatabaseKind::Bill).ok(); });
    print("compact_ms", compact, "ms");
    print("compact_vs_vacuum", compact / vacuum, "x");
    return 0;
}
