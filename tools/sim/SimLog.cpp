/*
 * Formats trace lines and writes them to stderr and, once openFile has succeeded, to a file. Text
 * passes through write, which adds the time and escapes it, to emitLine, which writes under a lock
 * shared by all logs. Qt's message handler is a plain function, so it finds its log through a
 * global pointer.
 */
#include "SimLog.h"

#include <QDateTime>
#include <QMutex>
#include <cstdio>

namespace quorvel::sim {

namespace {

SimLog* g_messageLog = nullptr;
QMutex g_mutex;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QString kind;
    switch (type) {
    case QtDebugMsg:
        kind = QStringLiteral("debug");
        break;
    case QtInfoMsg:
        kind = QStringLiteral("info");
        break;
    case QtWarningMsg:
        kind = QStringLiteral("warning");
        break;
    case QtCriticalMsg:
        kind = QStringLiteral("critical");
        break;
    case QtFatalMsg:
        kind = QStringLiteral("fatal");
        break;
    }
    const QString category = context.category ? QString::fromLatin1(context.category) : QString();
    if (g_messageLog)
        g_messageLog->write(
            QStringLiteral("!"), kind + QLatin1Char(' ') + category + QStringLiteral(": ") + message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

SimLog::~SimLog()
{
    // Only the log that receives Qt's messages takes the handler out, and it does so before m_file
    // is destroyed.
    if (g_messageLog == this) {
        qInstallMessageHandler(nullptr);
        g_messageLog = nullptr;
    }
}

bool SimLog::openFile(const QString& path, QString* error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    return true;
}

void SimLog::installMessageHandler()
{
    // Set before the handler goes in, so the first message already finds its log.
    g_messageLog = this;
    qInstallMessageHandler(messageHandler);
}

QString SimLog::printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // The backslash is escaped too, as \x5c, so a \x in the trace always marks an escape.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || c == QLatin1Char('\\'))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void SimLog::write(const QString& arrow, const QString& text, const QString& note)
{
    QString line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + arrow
        + QLatin1Char(' ') + printable(text);
    if (!note.isEmpty())
        line += QStringLiteral("  [") + note + QLatin1Char(']');
    emitLine(line);
}

void SimLog::emitLine(const QString& line)
{
    QMutexLocker lock(&g_mutex);
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    // Writing to a closed QFile makes Qt log a warning, which would come back here through the
    // handler and block on g_mutex.
    if (m_file.isOpen()) {
        m_file.write(bytes);
        m_file.flush();
    }
}

} // namespace quorvel::sim
