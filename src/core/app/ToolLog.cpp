/*
 * Sends a command-line tool's log to the data directory and gives each failure one line on stderr.
 */
#include "ToolLog.h"

#include "Log.h"

#include <cstdio>

namespace quorvel {

namespace {

void criticalOnlyOnTerminal(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

} // namespace

void installToolLog(const QString& dataDir)
{
    qInstallMessageHandler(criticalOnlyOnTerminal);
    installFileLog(dataDir);
}

int toolFailure(const QString& tool, const QString& why, int code)
{
    const QString line = tool + QStringLiteral(": ") + why;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    // Both branches log at warning level, which criticalOnlyOnTerminal drops, so the line printed
    // above does not reach the terminal a second time.
    if (code == kToolRefused)
        qCWarning(lcApp).noquote() << "refused:" << line;
    else
        qCWarning(lcApp).noquote() << "failed:" << line;
    return code;
}

} // namespace quorvel
