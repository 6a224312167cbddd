// quorvel-backup: the work of Quorvelbak's window from the command line, for
// scheduled backups and scripts. One line on standard output says what was
// done; a failure exits non-zero with its reason on standard error and in
// quorvel.log. Its own texts are English; the reasons the backup engine gives
// are those of Quorvelbak's window.
//
//   quorvel-backup DIR backup switch|bill FILE [--full-check] [--busy-timeout MS]
//   quorvel-backup DIR restore switch|bill FILE [--full-check] [--busy-timeout MS]
//   quorvel-backup DIR compact [--full-check] [--busy-timeout MS]
//
// Every copy is checked before it replaces anything: by default with the
// quick check (seconds on a large bill.db), with --full-check by PRAGMA
// integrity_check (minutes on ten million tickets; a monthly run is enough).
#include "app/DataDirPermissions.h"
#include "app/Log.h"
#include "app/ToolLog.h"
#include "backup/BackupEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <optional>

using namespace quorvel;
using namespace quorvel::backup;

namespace {

enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2, kRefused = 3 };

void printLine(FILE* to, const QString& text)
{
    std::fprintf(to, "%s\n", text.toUtf8().constData());
    std::fflush(to);
}

const char* const kUsageText
    = "usage: quorvel-backup DIR backup switch|bill FILE [--full-check] [--busy-timeout MS]\n"
      "       quorvel-backup DIR restore switch|bill FILE [--full-check] [--busy-timeout MS]\n"
      "       quorvel-backup DIR compact [--full-check] [--busy-timeout MS]\n"
      "       quorvel-backup --help";

int usage(const QString& why)
{
    printLine(stderr, QStringLiteral("quorvel-backup: %1\n").arg(why) + QString::fromLatin1(kUsageText));
    return kUsage;
}

void help()
{
    printLine(stdout,
        QString::fromLatin1(kUsageText)
            + QStringLiteral(
                "\n\n"
                "Backs up, restores and compacts Switch.db (switch) and bill.db (bill) of the data\n"
                "directory DIR, as Quorvelbak's window does. A backup runs beside Quorvel; a restore\n"
                "and a compaction refuse while Quorvel runs on DIR. One line on standard output says\n"
                "what was done; a failure or refusal says why on standard error and in DIR/quorvel.log.\n"
                "--full-check checks the new file with integrity_check (slow) instead of quick_check\n"
                "and the index counts.\n"
                "--busy-timeout MS is how long a copy waits for a lock Quorvel or another program\n"
                "holds on the file before it fails (default 1000).\n"
                "\n"
                "Exit codes: 0 done, 1 failed, 2 usage (a wrong argument), 3 refused (Quorvel runs,\n"
                "the file is the live one or of the other kind, a backup unusable for a restore)."));
}

std::optional<DatabaseKind> kindOf(const QString& word)
{
    for (DatabaseKind k : { DatabaseKind::Switch, DatabaseKind::Bill }) {
        if (word == kindTexts(k).cliName)
            return k;
    }
    return std::nullopt;
}

// The reason of a result that is not Done, as one line.
QString reason(DatabaseKind kind, const BackupResult& r)
{
    const KindTexts& t = kindTexts(kind);
    switch (r.status) {
    case BackupResult::Status::Done:
        return QString();
    case BackupResult::Status::LiveFile:
        return t.liveFileRefused;
    case BackupResult::Status::WrongKind:
        return t.wrongKind;
    case BackupResult::Status::ProgramRunning:
        return programRunningText();
    case BackupResult::Status::Unusable:
        return r.description;
    case BackupResult::Status::Failed:
        return QStringLiteral("%1 (%2)").arg(r.description).arg(r.number);
    }
    return QString();
}

int failure(const QString& what, DatabaseKind kind, const BackupResult& r)
{
    return toolFailure(QStringLiteral("quorvel-backup"),
        QStringLiteral("%1 failed: %2").arg(what, reason(kind, r)),
        r.status == BackupResult::Status::Failed ? kFailed : kRefused);
}

} // namespace

int main(int argc, char** argv)
{
    // Backups hold the operators' password hashes and every call: what this
    // tool writes (and its log) is for the account that runs it alone.
    restrictNewFilesToOwner();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-backup"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        help();
        return kOk;
    }
    const bool fullCheck = args.removeAll(QStringLiteral("--full-check")) > 0;
    int busyTimeoutMs = BackupEngine::kDefaultBusyTimeoutMs;
    if (const qsizetype at = args.indexOf(QStringLiteral("--busy-timeout")); at >= 0) {
        bool ok = false;
        busyTimeoutMs = at + 1 < args.size() ? args.at(at + 1).toInt(&ok) : 0;
        if (!ok || busyTimeoutMs < 0 || busyTimeoutMs > 3'600'000)
            return usage(QStringLiteral("--busy-timeout takes milliseconds, 0 to 3600000"));
        args.remove(at, 2);
    }
    if (args.size() < 2)
        return usage(QStringLiteral("give a data directory and a command"));
    const QString dir = args.at(0);
    const QString verb = args.at(1);
    if (!QFileInfo(dir).isDir())
        return usage(QStringLiteral("no such data directory: %1").arg(dir));
    installToolLog(dir);
    tightenDataDirectory(dir); // as the program's start does
    BackupEngine engine(dir);
    engine.setFullCheck(fullCheck);
    engine.setBusyTimeoutMs(busyTimeoutMs);

    if (verb == QLatin1String("compact") && args.size() == 2) {
        int rc = kOk;
        for (DatabaseKind kind : { DatabaseKind::Switch, DatabaseKind::Bill }) {
            const BackupResult r = engine.compact(kind);
            if (r.ok())
                printLine(stdout,
                    QStringLiteral("compacted %1").arg(QDir::toNativeSeparators(engine.livePath(kind))));
            else
                rc = qMax(rc, failure(QStringLiteral("compact %1").arg(kindTexts(kind).cliName), kind, r));
        }
        return rc;
    }

    if (verb == QLatin1String("compact"))
        return usage(QStringLiteral("compact takes nothing after it"));
    if (verb != QLatin1String("backup") && verb != QLatin1String("restore"))
        return usage(QStringLiteral("unknown command \"%1\" (backup, restore, compact)").arg(verb));
    if (args.size() != 4)
        return usage(QStringLiteral("%1 takes switch|bill FILE").arg(verb));
    const auto kind = kindOf(args.at(2));
    if (!kind)
        return usage(QStringLiteral("unknown database \"%1\" (switch or bill)").arg(args.at(2)));
    const QString file = QFileInfo(args.at(3)).absoluteFilePath();
    // A folder the operator named and is not there is said as such before
    // the engine tries.
    if (verb == QLatin1String("backup") && !QFileInfo(QFileInfo(file).absolutePath()).isDir())
        return toolFailure(QStringLiteral("quorvel-backup"),
            QStringLiteral("backup %1 failed: folder not found: %2")
                .arg(args.at(2), QDir::toNativeSeparators(QFileInfo(file).absolutePath())),
            kFailed);
    const QString live = QDir::toNativeSeparators(engine.livePath(*kind));
    const QString what = verb + QLatin1Char(' ') + args.at(2);

    if (verb == QLatin1String("backup")) {
        const BackupResult r = engine.backup(*kind, file);
        if (!r.ok())
            return failure(what, *kind, r);
        printLine(stdout, QStringLiteral("backed up %1 to %2").arg(live, QDir::toNativeSeparators(file)));
        return kOk;
    }
    const BackupResult r = engine.restore(*kind, file);
    // A file that is not there is said as such, not as the engine's failure
    // to open it (the live file, named in any case, is refused first).
    if (r.status == BackupResult::Status::Failed && !QFileInfo::exists(file))
        return toolFailure(QStringLiteral("quorvel-backup"),
            QStringLiteral("%1 failed: file not found: %2").arg(what, QDir::toNativeSeparators(file)),
            kFailed);
    if (!r.ok())
        return failure(what, *kind, r);
    printLine(stdout, QStringLiteral("restored %1 from %2").arg(live, QDir::toNativeSeparators(file)));
    return kOk;
}
