#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace quorvel {
class UiServices;
}

namespace quorvel::backup {

// Starts a program without waiting for it; true when it started.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;

// QProcess::startDetached.
bool startDetachedProgram(const QString& program, const QStringList& arguments);

// "Quorvelbak" (with ".exe" on Windows) in programDir.
QString backupToolPath(const QString& programDir);

// The main program's command "备份恢复": asks whether to go on, and on Yes
// starts Quorvelbak from programDir with the access code as its whole command
// line. Returns true when the tool started and the caller must end the
// program at once (no closing question; link and databases are closed by
// the ending). When the tool cannot be started the operator is told so and
// false is returned: the program keeps running.
bool StartBackupTool(UiServices& ui, const QString& programDir, const QString& accessCode,
    const ProgramStarter& start = startDetachedProgram);

} // namespace quorvel::backup
