/*
 * Asks the operator for consent, then starts the backup tool found in programDir as a detached
 * process, with the access code as its only argument. False comes back after a No as well as after
 * a failed start; only the failed start is logged and shown.
 */
#include "backup/BackupToolStarter.h"

#include "app/Log.h"
#include "app/UiServices.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace quorvel::backup {

namespace {
const QString kTitle = QStringLiteral("备份、恢复、压缩数据库");
}

bool startDetachedProgram(const QString& program, const QStringList& arguments)
{
    // The tool's own folder becomes its working directory, wherever the caller was started from.
    return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
}

QString backupToolPath(const QString& programDir)
{
#ifdef Q_OS_WIN
    return QDir(programDir).filePath(QStringLiteral("Quorvelbak.exe"));
#else
    return QDir(programDir).filePath(QStringLiteral("Quorvelbak"));
#endif
}

bool StartBackupTool(
    UiServices& ui, const QString& programDir, const QString& accessCode, const ProgramStarter& start)
{
    if (ui.messageBox(MsgIcon::Question, kTitle,
            QStringLiteral("备份恢复操作将关闭本软件再打开另一个软件进行处理，是否继续？"), MsgButtons::YesNo)
        != MsgAnswer::Yes)
        return false;

    const QString tool = backupToolPath(programDir);
    // For a missing file, or a folder of that name, start is not called at all.
    const bool started = QFileInfo(tool).isFile() && start(tool, { accessCode });
    if (!started) {
        qCWarning(lcApp).noquote() << "cannot start the backup tool" << tool;
        ui.messageBox(MsgIcon::Warning, kTitle,
            QStringLiteral("无法启动备份恢复工具：%1\n请检查该文件是否存在。")
                .arg(QDir::toNativeSeparators(tool)));
        return false;
    }
    qCInfo(lcApp).noquote() << "backup tool started:" << tool << "- ending";
    return true;
}

} // namespace quorvel::backup
