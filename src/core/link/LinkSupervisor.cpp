#include "link/LinkSupervisor.h"

#include "app/Clock.h"
#include "app/Log.h"
#include "app/StatusPanes.h"
#include "link/LinkTransport.h"
#include "link/SendQueue.h"

#include <exception>

namespace quorvel {

LinkSupervisor::LinkSupervisor(
    const Timing& timing, const Clock& clock, StatusPanes& panes, SendQueue& queue, QObject* parent)
    : QObject(parent)
    , m_timing(timing)
    , m_clock(clock)
    , m_panes(panes)
    , m_queue(queue)
{
    m_timer.setInterval(timing.linkTickFastMs);
    connect(&m_timer, &QTimer::timeout, this, &LinkSupervisor::tick);
}

void LinkSupervisor::markAlive()
{
    m_lastAlive = m_clock.monotonicMs();
}

void LinkSupervisor::connectionClosed()
{
    m_tickCount = 0;
    if (m_timer.isActive())
        m_timer.start(m_timing.linkTickFastMs);
}

void LinkSupervisor::runHook(const Hook& hook, const char* what)
{
    if (!hook)
        return;
    try {
        hook();
    } catch (const std::exception& e) {
        qCWarning(lcLink).noquote() << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcLink).noquote() << what << "failed";
    }
}

void LinkSupervisor::tick()
{
    // One heartbeat waiting in the queue is enough. While the link is down
    // the queue holds; a heartbeat a second would otherwise pile up (a
    // weekend without the exchange is some 200,000 lines) and, once the link
    // is back, hold every command and ticket acknowledgement behind them for
    // hours at 20 lines a second.
    static const QString heartbeat = QStringLiteral("CC0909");
    if (!m_queue.holds(heartbeat))
        m_queue.SendCommand(heartbeat);

    // The silence is judged in whole seconds, rounded: 31.4 s is 31 s and
    // still alive, 31.5 s is 32 s and down.
    const bool alive
        = m_lastAlive && (m_clock.monotonicMs() - *m_lastAlive + 500) / 1000 <= m_timing.silenceLimitSec;
    if (alive) {
        if (!m_firstLinkDone) {
            m_firstLinkDone = true;
            qCInfo(lcLink) << "exchange answers; synchronising its clock";
            runHook(m_firstLink, "clock synchronisation");
        }
        if (!m_linkUp)
            qCInfo(lcLink) << "link up";
        m_linkUp = true;
        // A TCP link that is not connected is waiting to be reconnected: its
        // ticks keep the fast pace (a silence does not tell it yet).
        const bool reconnecting = m_reconnect && !m_reconnect->isConnected();
        m_timer.setInterval(reconnecting ? m_timing.linkTickFastMs : m_timing.linkTickSlowMs);
        m_panes.setText(StatusPanes::LinkState, QStringLiteral("交换机已连接"));
        runHook(m_forwardConnect, "forwarding connect");
    } else {
        if (m_linkUp)
            qCWarning(lcLink) << "exchange silent for more than" << m_timing.silenceLimitSec
                              << "s; link down";
        m_linkUp = false;
        m_timer.setInterval(m_timing.linkTickFastMs);
        m_panes.setText(StatusPanes::LinkState, QStringLiteral("交换机通讯中断"));
    }

    if (++m_tickCount < m_timing.reconnectEveryTicks)
        return;
    m_tickCount = 0;
    if (m_reconnect && !m_reconnect->isConnected()) {
        qCDebug(lcLink).noquote() << "reconnecting to" << m_reconnect->endpoint();
        if (m_reconnect->state() != LinkTransport::State::Closed)
            m_reconnect->close();
        m_reconnect->open();
    }
    runHook(m_serialReopen, "serial port reopen");
    runHook(m_forwardReconnect, "forwarding reconnect");
}

} // namespace quorvel
