#include "link/LineReceiver.h"

#include "app/Clock.h"
#include "app/Log.h"
#include "link/LinkTransport.h"

#include <QElapsedTimer>
#include <exception>

namespace quorvel {

namespace {

// Runs one step of the tick; a step that fails is logged and skipped, and
// the tick goes on.
template <typename Step> void guarded(const char* what, Step&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        qCWarning(lcLink).noquote() << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcLink).noquote() << what << "failed";
    }
}

} // namespace

LineReceiver::LineReceiver(const Timing& timing, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_timing(timing)
    , m_clock(clock)
{
    m_timer.setInterval(timing.receiveTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_beat.start();
    connect(&m_timer, &QTimer::timeout, this, &LineReceiver::tick);
}

void LineReceiver::setTransport(LinkTransport* transport)
{
    if (m_transport)
        disconnect(m_transport, &LinkTransport::stateChanged, this, nullptr);
    m_transport = transport;
    if (m_transport) {
        connect(m_transport, &LinkTransport::stateChanged, this, [this](LinkTransport::State s) {
            if (s == LinkTransport::State::Connected)
                dropUnfinishedLine();
        });
    }
}

void LineReceiver::clearBuffer()
{
    m_buffer.clear();
    m_framed = 0;
    m_inOverlong = false;
    m_overlongHead.clear();
    m_overlongLength = 0;
}

void LineReceiver::dropUnfinishedLine()
{
    // Complete lines still waiting are kept and framed as usual.
    const qsizetype keep = qMax(m_framed, m_buffer.lastIndexOf('\r') + 1);
    noteOverlongEnd(false);
    if (keep == m_buffer.size())
        return;
    qCWarning(lcLink).noquote() << "link reconnected; dropped the unfinished line"
                                << QString::fromLatin1(m_buffer.mid(keep, 1024));
    m_buffer.truncate(keep);
}

void LineReceiver::tick()
{
    if (m_inTick)
        return;
    m_inTick = true;
    const bool wasEnabled = m_timer.isActive();
    m_timer.stop();

    if (m_poll)
        guarded("forwarding poll", m_poll);
    if (m_transport && m_transport->isConnected()) {
        guarded("link read", [this] { readTransport(); });
        guarded("line framing", [this] { frameLines(); });
    }

    // The ticks keep their beat: the next one is due one interval after
    // this one was, not after its work ended (a ticket's store, or a late
    // wake-up, would otherwise stretch every interval by its own length).
    if (wasEnabled) {
        const qint64 now = m_beat.elapsed();
        m_nextDue = qMax(m_nextDue + m_timing.receiveTickMs, now);
        m_timer.start(int(qMin<qint64>(m_nextDue - now, m_timing.receiveTickMs)));
    }
    m_inTick = false;
}

void LineReceiver::readTransport()
{
    const QByteArray bytes = m_transport->readAll();
    if (!bytes.isEmpty()) {
        compact();
        m_buffer += bytes;
    }
    boundBuffer();
}

void LineReceiver::boundBuffer()
{
    const qsizetype waiting = m_buffer.size() - m_framed;
    if (waiting <= m_timing.receiveBufferMax) {
        if (m_burstDropped > 0) {
            qCWarning(lcLink).noquote() << "receive flood over: dropped" << m_burstDropped
                                        << "characters in all to keep the receive buffer bounded";
            m_burstDropped = 0;
        }
        return;
    }
    // Keep the newest characters, from the start of a line: drop through the
    // first CR of the part that fits.
    const qsizetype cut = m_buffer.size() - m_timing.receiveBufferMax;
    const qsizetype cr = m_buffer.indexOf('\r', cut);
    const qsizetype dropTo = cr >= 0 ? cr + 1 : m_buffer.size();
    const qsizetype dropped = dropTo - m_framed;
    const qsizetype firstCr = m_buffer.indexOf('\r', m_framed);
    if ((firstCr < 0 || firstCr == dropTo - 1) && dropped > m_timing.maxFramedLineLength) {
        // One line alone is more than the buffer holds: an over-long line
        // (or more of the one being dropped), not a flood of lines.
        noteOverlong(m_buffer.mid(m_framed, 64), firstCr < 0 ? dropped : dropped - 1);
        if (firstCr >= 0)
            noteOverlongEnd(true);
        m_buffer.remove(0, dropTo);
        m_framed = 0;
        return;
    }
    if (m_burstDropped == 0)
        qCWarning(lcLink).noquote() << QStringLiteral(
            "receive flood: %1 characters waiting, more than %2; dropping the oldest (the exchange repeats "
            "every unacknowledged ticket)")
                                           .arg(waiting)
                                           .arg(m_timing.receiveBufferMax);
    m_burstDropped += dropped;
    m_droppedForSpace += dropped;
    noteOverlongEnd(false);
    m_buffer.remove(0, dropTo);
    m_framed = 0;
    // What is left without a CR is the start of a line still arriving.
}

void LineReceiver::compact()
{
    if (m_framed == 0)
        return;
    m_buffer.remove(0, m_framed);
    m_framed = 0;
}

void LineReceiver::noteOverlong(const QByteArray& head, qsizetype length)
{
    if (!m_inOverlong) {
        m_inOverlong = true;
        m_overlongHead = head.left(64);
        m_overlongLength = 0;
    }
    m_overlongLength += length;
}

void LineReceiver::noteOverlongEnd(bool reachedCr)
{
    if (!m_inOverlong)
        return;
    m_inOverlong = false;
    ++m_overlongDropped;
    if (reachedCr)
        qCWarning(lcLink).noquote() << "dropped a line of" << m_overlongLength
                                    << "characters, longer than any line of the exchange; it began"
                                    << QString::fromLatin1(m_overlongHead);
    else
        qCWarning(lcLink).noquote()
            << "dropped" << m_overlongLength
            << "characters without CR, longer than any line of the exchange; they began"
            << QString::fromLatin1(m_overlongHead);
    m_overlongHead.clear();
    m_overlongLength = 0;
}

bool LineReceiver::countsAsLastLine(const QString& line)
{
    return !line.startsWith(QLatin1String("CC13")) && !line.startsWith(QLatin1String("CC09"));
}

void LineReceiver::dispatch(const QString& line)
{
    if (countsAsLastLine(line)) {
        m_lastLine = line;
        m_lastTime = m_clock.monotonicMs();
    }
    if (m_handler)
        guarded("line handler", [&] { m_handler(line); });
}

void LineReceiver::frameLines()
{
    QElapsedTimer spent;
    spent.start();
    int framed = 0;
    while (framed < m_timing.receiveLinesPerTick) {
        const qsizetype cr = m_buffer.indexOf('\r', m_framed);
        if (cr < 0)
            break;
        const qsizetype length = cr - m_framed;
        const QByteArrayView text(m_buffer.constData() + m_framed, length);
        if (length > m_timing.maxFramedLineLength) {
            // Longer than any line of the exchange (or the long rest of one
            // whose beginning was dropped): dropped whole.
            noteOverlong(text.first(qMin<qsizetype>(length, 64)).toByteArray(), length);
            m_framed = cr + 1;
            noteOverlongEnd(true);
            continue;
        }
        // After text without CR was emptied, the next CR starts a fresh line.
        noteOverlongEnd(false);
        const QString line = QString::fromLatin1(text);
        m_framed = cr + 1;
        ++framed;
        // The handler may read, clear or cut the buffer (a reconnect);
        // positions are taken afresh each round.
        dispatch(line);
        if (m_framed > m_buffer.size())
            m_framed = m_buffer.size();
        if (spent.elapsed() >= m_timing.receiveTickBudgetMs)
            break;
    }

    // Text without CR beyond the longest line: emptied.
    if (m_buffer.indexOf('\r', m_framed) < 0) {
        const qsizetype unfinished = m_buffer.size() - m_framed;
        if (unfinished > m_timing.maxLineLength) {
            noteOverlong(m_buffer.mid(m_framed, 64), unfinished);
            m_buffer.clear();
            m_framed = 0;
        }
    }
    compact();
}

} // namespace quorvel
