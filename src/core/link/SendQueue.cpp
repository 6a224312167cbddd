/*
 * Holds the lines bound for the exchange in one deque and writes them to the transport one at a
 * time, paced by a single-shot timer. SendCommand and sendInLane both end in enqueue, which places
 * the line by its lane and wakes the timer if it sleeps. The timer runs poll, which lets tick
 * write the front line once the interval has passed and then arms the timer again or lets it stop.
 * The moment of the last write is shared by enqueue and poll, so a line queued after a pause need
 * not wait.
 */
#include "link/SendQueue.h"

#include "app/Log.h"
#include "link/LinkTransport.h"

#include <algorithm>

namespace quorvel {

SendQueue::SendQueue(const Timing& timing, QObject* parent)
    : QObject(parent)
    , m_timing(timing)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SendQueue::poll);
    // The first poll finds an empty queue and stops the timer. A line queued before that finds the
    // timer active and leaves at that first poll.
    arm(m_timing.sendTickMs);
}

void SendQueue::arm(qint64 delayMs)
{
    // The upper bound makes poll look again after one tick at the latest, however long a wait was
    // asked for.
    m_timer.start(int(qBound<qint64>(0, delayMs, qint64(m_timing.sendTickMs))));
}

qint64 SendQueue::waitBeforeNextLine() const
{
    if (!m_lastWriteMs)
        return 0;
    // With a sendTickMs of 100 and the last write at 1000, the wait is 70 at 1030 and 0 from 1100
    // on.
    return qMax<qint64>(0, *m_lastWriteMs + m_timing.sendTickMs - m_pace->monotonicMs());
}

void SendQueue::poll()
{
    if (m_lines.empty()) {
        m_timer.stop();
        return;
    }
    if (waitBeforeNextLine() == 0)
        tick();
    // After the last line has been written the timer stays armed for the rest of the interval, so
    // a line queued meanwhile leaves just when the pacing allows it.
    if (m_lines.empty() && waitBeforeNextLine() == 0) {
        m_timer.stop();
        return;
    }
    // The next line's moment; while the link is down or refuses, look
    // again a tick later.
    const qint64 wait = waitBeforeNextLine();
    arm(wait > 0 ? wait : m_timing.sendTickMs);
}

void SendQueue::setTransport(LinkTransport* transport)
{
    // The former transport must still exist here. Without the disconnect its late signals would go
    // on setting m_netSendComplete.
    if (m_transport)
        disconnect(m_transport, &LinkTransport::bytesWritten, this, nullptr);
    m_transport = transport;
    if (m_transport) {
        connect(m_transport, &LinkTransport::bytesWritten, this, [this](qint64, bool allSent) {
            if (allSent)
                m_netSendComplete = true;
        });
    }
}

SendQueue::Ticket SendQueue::SendCommand(const QString& text, Owner owner)
{
    if (m_transferInProgress) {
        qCDebug(lcLink).noquote() << "transfer in progress, not queued:" << text;
        return 0;
    }
    return enqueue(text, owner, Lane::Command);
}

SendQueue::Ticket SendQueue::sendInLane(const QString& text, Lane lane)
{
    if (m_transferInProgress) {
        qCDebug(lcLink).noquote() << "transfer in progress, not queued:" << text;
        return 0;
    }
    // One pass finds a waiting duplicate and counts the lane. The duplicate comes first: with 32
    // noise lines waiting, a new one equal to any of them gets that line's ticket and does not
    // count as dropped.
    int noise = 0;
    for (const Entry& e : m_lines) {
        if (e.lane != lane)
            continue;
        if (e.text == text)
            return e.ticket;
        ++noise;
    }
    if (lane == Lane::Noise && noise >= kNoiseLaneMax) {
        // The increment takes effect before the right side of || is evaluated, so drops 1, 1000,
        // 2000 and so on are logged.
        if (m_noiseDropped++ == 0 || m_noiseDropped % 1000 == 0)
            qCInfo(lcLink) << "noise acknowledgements dropped, the lane is full:" << m_noiseDropped
                           << "so far";
        return 0;
    }
    return enqueue(text, kNoOwner, lane);
}

SendQueue::Ticket SendQueue::enqueue(const QString& text, Owner owner, Lane lane)
{
    if (!m_timer.isActive())
        arm(waitBeforeNextLine());
    const Ticket ticket = m_nextTicket++;
    // The lanes stand in order behind a line half written: the new line goes
    // before the first line of a later lane.
    auto pos = m_lines.end();
    // Walks from the back past the lines of later lanes. With Ticket, Command, Noise waiting, a
    // new Command stops behind the waiting Command; a new Ticket stops behind a half-written front
    // line even if that is a Noise line.
    while (pos != m_lines.begin()) {
        const auto before = std::prev(pos);
        if (before->lane <= lane || (before == m_lines.begin() && before->started()))
            break;
        pos = before;
    }
    m_lines.insert(pos, Entry { text, text.toLatin1() + '\r', ticket, owner, lane });
    return ticket;
}

void SendQueue::tick()
{
    if (!m_transport || !m_transport->isConnected())
        return;
    if (m_lines.empty()) {
        m_timer.stop();
        return;
    }
    Entry& front = m_lines.front();
    const qint64 written = m_transport->write(front.wire);
    // A partial write counts too, so the rest of a line also waits a full interval.
    if (written > 0)
        m_lastWriteMs = m_pace->monotonicMs();
    if (written <= 0) {
        // The line stays at the front and goes out on a later tick.
        if (!m_writeFailing)
            qCWarning(lcLink).noquote() << "link refused a write; keeping" << front.text << "queued";
        m_writeFailing = true;
        return;
    }
    m_writeFailing = false;
    if (written < front.wire.size()) {
        // The rest of the line goes out on the next tick, never a second copy
        // of the part already taken.
        qCWarning(lcLink).noquote() << "link took" << written << "of" << front.wire.size() << "bytes of"
                                    << front.text;
        // Shortening wire is what makes started() true, and that in turn keeps the line at the
        // front and out of reach of withdraw and withdrawTicket.
        front.wire.remove(0, written);
        return;
    }
    // The entry is taken out before anyone is told, because a slot or the hook may queue or
    // withdraw lines and so change the deque under a reference to its front.
    const Entry done = std::move(front);
    m_lines.pop_front();
    Q_EMIT lineWritten(done.text, done.ticket, done.owner);
    if (m_sentHook) {
        // An exception that escaped here would leave poll before it arms the timer again.
        try {
            m_sentHook(done.text);
        } catch (const std::exception& e) {
            qCWarning(lcLink).noquote() << "monitor failed on sent line" << done.text << ":" << e.what();
        } catch (...) {
            qCWarning(lcLink).noquote() << "monitor failed on sent line" << done.text;
        }
    }
}

QStringList SendQueue::lines() const
{
    QStringList out;
    out.reserve(qsizetype(m_lines.size()));
    for (const Entry& e : m_lines)
        out.append(e.text);
    return out;
}

QString SendQueue::contents() const
{
    QString out;
    for (const Entry& e : m_lines) {
        out += e.text;
        out += QLatin1Char('\r');
    }
    return out;
}

bool SendQueue::holds(const QString& text) const
{
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const Entry& e) { return e.text == text; });
}

bool SendQueue::isQueued(Ticket ticket) const
{
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const Entry& e) { return e.ticket == ticket; });
}

int SendQueue::withdraw(Owner owner)
{
    // Lines queued without an owner all carry kNoOwner, so matching it would remove lines that
    // belong to nobody in particular.
    if (owner == kNoOwner)
        return 0;
    const auto before = m_lines.size();
    // A line already half written cannot be taken back: its rest must
    // follow, or the exchange would see a broken line.
    std::erase_if(m_lines, [&](const Entry& e) { return e.owner == owner && !e.started(); });
    return int(before - m_lines.size());
}

bool SendQueue::withdrawTicket(Ticket ticket)
{
    // A half-written line is passed over, so the caller gets false for it just as for one that has
    // left.
    const auto it = std::find_if(
        m_lines.begin(), m_lines.end(), [&](const Entry& e) { return e.ticket == ticket && !e.started(); });
    if (it == m_lines.end())
        return false;
    m_lines.erase(it);
    return true;
}

} // namespace quorvel
