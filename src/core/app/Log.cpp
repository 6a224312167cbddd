#include "app/Log.h"

#include "app/StatusPanes.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <cstdio>

namespace quorvel {

Q_LOGGING_CATEGORY(lcApp, "quorvel.app")
Q_LOGGING_CATEGORY(lcLink, "quorvel.link")
Q_LOGGING_CATEGORY(lcDb, "quorvel.db")
Q_LOGGING_CATEGORY(lcTickets, "quorvel.tickets")
Q_LOGGING_CATEGORY(lcMonitor, "quorvel.monitor")
Q_LOGGING_CATEGORY(lcParams, "quorvel.params")

namespace {

QMutex g_logMutex;
QFile* g_logFile = nullptr;
QtMessageHandler g_previous = nullptr;
QString g_problem; // the status bar text of the first problem, empty while none

// A year beside the exchange must not fill the disk: past this size the log
// becomes quorvel.log.1 (replacing the older one) and a new log starts.
qint64 g_limitBytes = kDefaultLogLimitBytes;

// Unbuffered: every line goes to the file at once (it is flushed after each
// line anyway), and a line the disk refuses does not pile up in memory. A
// new log (the first, or the next after rotation) is its owner's alone
// whatever the umask: its lines name numbers and operators.
bool openLog(QFile* file)
{
    return file->open(QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Once per problem, with g_logMutex held: not through Qt's logging, which
// would come back into the handler.
void reportProblem(const QString& path, const QString& error)
{
    if (!g_problem.isEmpty())
        return;
    const QString native = QDir::toNativeSeparators(path);
    g_problem = QStringLiteral("日志文件无法写入：") + native;
    std::fprintf(
        stderr, "quorvel: cannot write the log file %s: %s\n", qPrintable(native), qPrintable(error));
    std::fflush(stderr);
}

void rotateIfFull()
{
    if (g_logFile->size() < g_limitBytes)
        return;
    const QString path = g_logFile->fileName();
    g_logFile->close();
    const QString old = path + QStringLiteral(".1");
    QFile::remove(old);
    QFile::rename(path, old);
    if (!openLog(g_logFile))
        reportProblem(path, g_logFile->errorString());
}

void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        QMutexLocker lock(&g_logMutex);
        if (g_logFile && g_logFile->isOpen()) {
            const QByteArray line = qFormatLogMessage(type, ctx, msg).toUtf8() + '\n';
            if (g_logFile->write(line) != line.size() || !g_logFile->flush())
                reportProblem(g_logFile->fileName(), g_logFile->errorString());
            rotateIfFull();
        }
    }
    if (g_previous)
        g_previous(type, ctx, msg);
}

} // namespace

bool installFileLog(const QString& dataDir, qint64 limitBytes)
{
    qSetMessagePattern(QString::fromLatin1(kLogPattern));
    QMutexLocker lock(&g_logMutex);
    if (g_logFile)
        return true;
    auto* file = new QFile(QDir(dataDir).filePath(QStringLiteral("quorvel.log")));
    if (!openLog(file)) {
        reportProblem(file->fileName(), file->errorString());
        delete file;
        return false;
    }
    g_problem.clear();
    g_logFile = file;
    g_limitBytes = limitBytes;
    g_previous = qInstallMessageHandler(handler);
    return true;
}

void removeFileLog()
{
    QMutexLocker lock(&g_logMutex);
    g_problem.clear();
    if (!g_logFile)
        return;
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    g_logFile->close();
    delete g_logFile;
    g_logFile = nullptr;
}

QString fileLogProblem()
{
    QMutexLocker lock(&g_logMutex);
    return g_problem;
}

bool showFileLogProblem(StatusPanes& panes)
{
    const QString problem = fileLogProblem();
    if (problem.isEmpty())
        return false;
    panes.setText(StatusPanes::Idle, problem);
    return true;
}

} // namespace quorvel
