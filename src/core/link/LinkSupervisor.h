#pragma once

#include "app/Timing.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace quorvel {

class Clock;
class LinkTransport;
class SendQueue;
class StatusPanes;

// The link tick tmrLink: sends the heartbeat "CC0909", judges the link by the
// silence since the last sign of life, shows it in the link-state pane,
// synchronises the exchange's clock once at the first sign of life, and
// every third tick reconnects the TCP sockets and reopens a serial port that
// is not open.
//
// A TCP connection that closes is an event, not a silence: from the close
// the tick runs at its fast interval, whatever the silence, until the link
// is connected again, and the third tick after the close reconnects (about
// 3 s, where waiting for the silence would take 31 s or more).
//
// The silence is measured on the monotonic clock, so a silence that spans
// midnight (or a change of the PC's clock) is measured like any other.
class LinkSupervisor : public QObject {
    Q_OBJECT
public:
    using Hook = std::function<void()>;

    LinkSupervisor(const Timing& timing, const Clock& clock, StatusPanes& panes, SendQueue& queue,
        QObject* parent = nullptr);

    // The TCP link the third tick reconnects when it is not connected; nullptr
    // on a serial link.
    void setReconnectTransport(LinkTransport* transport) { m_reconnect = transport; }
    // Called every third tick on a serial link: reopen the port when it is
    // not open.
    void setSerialReopenHook(Hook hook) { m_serialReopen = std::move(hook); }
    // Called once, at the first tick that finds the link alive:
    // SyncSwitchClock.
    void setFirstLinkHook(Hook hook) { m_firstLink = std::move(hook); }
    // Called at every tick that finds the link alive (ConnectForwardNetwork
    // when forwarding runs over the network and is not connected).
    void setForwardConnectHook(Hook hook) { m_forwardConnect = std::move(hook); }
    // Called every third tick (reconnect the forwarding socket when it runs
    // over the network and is not connected).
    void setForwardReconnectHook(Hook hook) { m_forwardReconnect = std::move(hook); }

    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    int interval() const { return m_timer.interval(); }

    // A sign of life from the exchange: LastAliveTime := now.
    void markAlive();
    // The TCP link was connected and has closed: counting starts afresh, so
    // the third tick from now (at the fast interval) reconnects.
    void connectionClosed();
    // One link tick.
    void tick();

    bool LinkUp() const { return m_linkUp; }
    bool FirstLinkDone() const { return m_firstLinkDone; }
    // Clock::monotonicMs of the last sign of life; none before the first.
    std::optional<qint64> LastAliveTime() const { return m_lastAlive; }

private:
    void runHook(const Hook& hook, const char* what);

    const Timing& m_timing;
    const Clock& m_clock;
    StatusPanes& m_panes;
    SendQueue& m_queue;
    QTimer m_timer; // tmrLink
    LinkTransport* m_reconnect = nullptr;
    Hook m_firstLink;
    Hook m_forwardConnect;
    Hook m_forwardReconnect;
    Hook m_serialReopen;
    std::optional<qint64> m_lastAlive;
    bool m_linkUp = false;
    bool m_firstLinkDone = false;
    int m_tickCount = 0;
};

} // namespace quorvel
