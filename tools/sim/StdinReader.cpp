/*
 * Turns standard input into one lineRead signal per line. On Unix a socket notifier calls
 * readAvailable, which collects bytes in m_buffer, and takeLines cuts complete lines out of it;
 * elsewhere a thread blocks in getline and posts each line to the application's thread.
 */
#include "StdinReader.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#else
#include <iostream>
#include <string>
#include <thread>
#endif

namespace quorvel::sim {

StdinReader::StdinReader(QObject* parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    m_notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &StdinReader::readAvailable);
#else
    // No pollable console handle: a detached reader thread posts each line.
    QPointer<StdinReader> self(this);
    std::thread([self] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, text] {
                    // Checked when the posted call runs, since the reader may have been destroyed
                    // while the line was queued.
                    if (self)
                        Q_EMIT self->lineRead(text);
                },
                Qt::QueuedConnection);
        }
    }).detach();
#endif
}

StdinReader::~StdinReader() = default;

void StdinReader::readAvailable()
{
#ifdef Q_OS_UNIX
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
        m_buffer.append(buf, int(n));
        takeLines();
        return;
    }
    // The notifier stays enabled, so an interrupted read is tried again.
    if (n < 0 && errno == EINTR)
        return;
    m_notifier->setEnabled(false); // end of input
    // A last line without a newline gets one here, or takeLines would never emit it.
    if (!m_buffer.isEmpty()) {
        m_buffer.append('\n');
        takeLines();
    }
#endif
}

void StdinReader::takeLines()
{
    qsizetype nl;
    while ((nl = m_buffer.indexOf('\n')) >= 0) {
        QByteArray line = m_buffer.left(nl);
        m_buffer.remove(0, nl + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        Q_EMIT lineRead(QString::fromUtf8(line));
    }
    // Only an unfinished line is left here; discarding it bounds the buffer.
    if (m_buffer.size() > 64 * 1024)
        m_buffer.clear();
}

} // namespace quorvel::sim
