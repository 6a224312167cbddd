// quorvel-backup: the work of Quorvelbak's window from the command line, for
// scheduled backups and scripts. One line on standard output says what was
// done; a failure exits non-zero with its reason on standard error.
//
//   quorvel-backup DIR backup switch|bill FILE [--full-check]
//   quorvel-backup DIR restore switch|bill FILE [--full-check]
//   quorvel-backup DIR compact [--full-check]
//
// Every copy is checked before it replaces anything: by default with the
// quick check (seconds on a large bill.db), with --full-check by PRAGMA
// integrity_check (minutes on ten million tickets; a monthly run is enough).
#include "app/DataDirPermissions.h"
#include "app/Log.h"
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

// The log file gets every line; the terminal (and cron's mail) only the one
// line of the outcome and what is critical.
void quietOnTerminal(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        printLine(stderr, msg);
}

int usage()
{
    printLine(stderr,
        QStringLiteral("usage: quorvel-backup DIR backup switch|bill FILE [--full-check]\n"
                       "       quorvel-backup DIR restore switch|bill FILE [--full-check]\n"
                       "       quorvel-backup DIR compact [--full-check]"));
    return kUsage;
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
    printLine(stderr, QStringLiteral("quorvel-backup: %1 failed: %2").arg(what, reason(kind, r)));
    return r.status == BackupResult::Status::Failed ? kFailed : kRefused;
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
    const bool fullCheck = args.removeAll(QStringLiteral("--full-check")) > 0;
    if (args.size() < 2)
        return usage();
    const QString dir = args.at(0);
    const QString verb = args.at(1);
    if (!QFileInfo(dir).isDir()) {
        printLine(stderr, QStringLiteral("quorvel-backup: no such data directory: %1").arg(dir));
        return kUsage;
    }
    qInstallMessageHandler(quietOnTerminal);
    installFileLog(dir);
    tightenDataDirectory(dir); // as the program's start does
    BackupEngine engine(dir);
    engine.setFullCheck(fullCheck);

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

    if ((verb != QLatin1String("backup") && verb != QLatin1String("restore")) || args.size() != 4)
        return usage();
    const auto kind = kindOf(args.at(2));
    if (!kind)
        return usage();
    const QString file = QFileInfo(args.at(3)).absoluteFilePath();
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
    if (!r.ok())
        return failure(what, *kind, r);
    printLine(stdout, QStringLiteral("restored %1 from %2").arg(live, QDir::toNativeSeparators(file)));
    return kOk;
}
