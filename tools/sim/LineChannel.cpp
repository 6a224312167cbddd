/*
 * Sits between the transport and the line handlers. Output is queued by enqueue() and written by
 * pump(), one chunk at a time with a gap after each; the single-shot timer calls pump() again when
 * a gap is over. Input goes to the raw intake if one is set, otherwise through the framer to
 * deliverLine().
 */
#include "LineChannel.h"

#include "SimLog.h"
#include "SimTransport.h"
#include "app/Log.h"
#include "app/TextCodec.h"

#include <utility>

namespace quorvel::sim {

LineChannel::LineChannel(SimTransport& transport, SimLog& log, QObject* parent)
    : QObject(parent)
    , m_transport(transport)
    , m_log(log)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LineChannel::pump);
    connect(&m_transport, &SimTransport::bytesReceived, this, &LineChannel::onBytes);
    // Leftovers of the old connection go before clientConnected() is emitted, so whatever its
    // receivers queue in answer is kept.
    connect(&m_transport, &SimTransport::clientConnected, this, [this] {
        m_framer.clear();
        m_queue.clear();
        dropIntake();
        m_log.note(QStringLiteral("program connected"));
        Q_EMIT clientConnected();
    });
    connect(&m_transport, &SimTransport::clientDisconnected, this, [this] {
        m_framer.clear();
        m_queue.clear();
        dropIntake();
        m_log.note(QStringLiteral("program disconnected"));
    });
}

bool LineChannel::hasClient() const
{
    return m_transport.hasClient();
}

void LineChannel::sendLine(const QString& line)
{
    enqueue({ toWire(line) + '\r', line, QString(), kLineGapMs });
}

void LineChannel::sendRaw(const QString& text, const QString& note, int gapAfterMs)
{
    enqueue({ toWire(text), text, note, gapAfterMs });
}

void LineChannel::setMuted(bool muted)
{
    m_muted = muted;
    if (muted)
        m_queue.clear();
}

void LineChannel::enqueue(Chunk chunk)
{
    if (m_muted || !m_transport.hasClient())
        return;
    m_queue.push_back(std::move(chunk));
    // With the timer active a pump() is already due, and the new chunk waits its turn behind the
    // others.
    if (!m_timer.isActive())
        pump();
}

void LineChannel::pump()
{
    if (m_queue.empty())
        return;
    if (m_muted || !m_transport.hasClient()) {
        m_queue.clear();
        return;
    }
    // The clock is invalid until the first write, so the first chunk goes out at once. Later, a 50
    // ms gap with 20 ms elapsed gives a wait of 30 ms.
    if (m_sinceWrite.isValid()) {
        const qint64 wait = m_gapAfterLast - m_sinceWrite.elapsed();
        if (wait > 0) {
            m_timer.start(int(wait));
            return;
        }
    }
    Chunk chunk = std::move(m_queue.front());
    m_queue.pop_front();
    m_transport.write(chunk.bytes);
    m_sinceWrite.start();
    m_gapAfterLast = chunk.gapAfterMs;
    m_log.sent(chunk.logText, chunk.note);
    if (!m_queue.empty())
        m_timer.start(m_gapAfterLast);
}

void LineChannel::dropIntake()
{
    // The pointer is cleared before the call, so abandoned() finds no intake set and one that it
    // sets itself is not overwritten.
    if (RawIntake* intake = std::exchange(m_intake, nullptr))
        intake->abandoned();
}

void LineChannel::onBytes(const QByteArray& received)
{
    QByteArray bytes = received;
    // An intake that ends hands its rest on: to the intake that took over
    // meanwhile, else to the framer.
    while (RawIntake* intake = m_intake) {
        QByteArray rest;
        const bool more = intake->take(bytes, &rest);
        if (more)
            return;
        // take() may have set another intake already; only the finished one is removed, and the
        // loop then offers the rest to its successor.
        if (m_intake == intake)
            m_intake = nullptr;
        bytes = rest;
        if (bytes.isEmpty())
            return;
    }
    const QStringList lines = m_framer.feed(bytes);
    if (const int dropped = m_framer.takeDiscarded())
        qCWarning(lcLink) << "threw away" << dropped << "characters received without CR";
    for (const QString& line : lines)
        deliverLine(line);
}

void LineChannel::deliverLine(const QString& line)
{
    if (m_muted) {
        m_log.received(line, QStringLiteral("ignored: silent"));
        return;
    }
    m_log.received(line);
    Q_EMIT lineReceived(line);
}

} // namespace quorvel::sim
