#include "app/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTextStream>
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

// A year beside the exchange must not fill the disk: past this size the log
// becomes quorvel.log.1 (replacing the older one) and a new log starts.
qint64 g_limitBytes = kDefaultLogLimitBytes;

bool openLog(QFile* file)
{
    return file->open(QIODevice::Append | QIODevice::Text);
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
    openLog(g_logFile);
}

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        QMutexLocker lock(&g_logMutex);
        if (g_logFile && g_logFile->isOpen()) {
            const QByteArray line = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz").toUtf8()
                + ' ' + levelName(type) + ' ' + (ctx.category ? ctx.category : "default") + ": "
                + msg.toUtf8() + '\n';
            g_logFile->write(line);
            g_logFile->flush();
            rotateIfFull();
        }
    }
    if (g_previous)
        g_previous(type, ctx, msg);
}

} // namespace

bool installFileLog(const QString& dataDir, qint64 limitBytes)
{
    QMutexLocker lock(&g_logMutex);
    if (g_logFile)
        return true;
    auto* file = new QFile(QDir(dataDir).filePath(QStringLiteral("quorvel.log")));
    if (!openLog(file)) {
        delete file;
        std::fprintf(stderr, "quorvel: cannot open the log file in %s\n", qPrintable(dataDir));
        return false;
    }
    g_logFile = file;
    g_limitBytes = limitBytes;
    g_previous = qInstallMessageHandler(handler);
    return true;
}

void removeFileLog()
{
    QMutexLocker lock(&g_logMutex);
    if (!g_logFile)
        return;
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    g_logFile->close();
    delete g_logFile;
    g_logFile = nullptr;
}

} // namespace quorvel
