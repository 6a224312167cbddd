#pragma once

#include "app/ProgressWindow.h"
#include "app/Timing.h"
#include "link/JobRunner.h"
#include "link/LineReceiver.h"
#include "link/LinkSupervisor.h"
#include "link/MessageDispatcher.h"
#include "link/SendQueue.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace quorvel {

class Clock;
class LinkTransport;
class Settings;
class StatusPanes;
class UiServices;

// The link to the exchange, as the rest of the program sees it: one serial
// port or one TCP connection (chosen by Long slot 1 at start), the send
// queue and its tick, the receive tick and its framing, supervision by
// heartbeat, the dispatcher of received lines, and the job runner that
// carries every long operation (the waits of SendAndConfirm, pauses, batch
// work) without ever waiting inside a tick.
//
// Construct it, register the report handlers and hooks, then start(). It
// writes the link-state and port panes of the status bar.
class SwitchLink : public QObject {
    Q_OBJECT
public:
    using Handler = MessageDispatcher::Handler;
    using Hook = std::function<void()>;

    SwitchLink(Settings& settings, Clock& clock, const Timing& timing, UiServices& ui, StatusPanes& panes,
        QString dataDir, QObject* parent = nullptr);
    ~SwitchLink() override;

    // Empties the queue and the receive buffer, reads the link type (Long
    // slot 1: 0 serial, otherwise TCP), opens the serial port or starts the
    // TCP connection, and starts the receive and link ticks. Call once.
    void start();
    // The same on a transport made by the caller (tests, tools); the link
    // type still comes from Long slot 1.
    void start(std::unique_ptr<LinkTransport> transport);

    // --- sending --------------------------------------------------------
    // Queues one command line (without CR); dropped during a raw transfer.
    SendQueue::Ticket SendCommand(const QString& text) { return m_queue.SendCommand(text); }
    // Queues an acknowledgement in its lane (SendQueue::sendInLane).
    SendQueue::Ticket sendInLane(const QString& text, SendQueue::Lane lane)
    {
        return m_queue.sendInLane(text, lane);
    }
    // Writes bytes straight to the link, bypassing the queue (voice and
    // firmware transfers, while TransferInProgress is set). -1 when the
    // link is not connected.
    qint64 writeRaw(const QByteArray& bytes);
    bool TransferInProgress() const { return m_queue.TransferInProgress(); }
    void setTransferInProgress(bool on) { m_queue.setTransferInProgress(on); }
    bool NetSendComplete() const { return m_queue.NetSendComplete(); }
    void setNetSendComplete(bool on) { m_queue.setNetSendComplete(on); }

    // --- receiving ------------------------------------------------------
    // Sets the handler of a message type; see MessageDispatcher.
    bool registerHandler(int type, Handler handler)
    {
        return m_dispatcher.registerHandler(type, std::move(handler));
    }
    void ComDataHandling(const QString& line) { m_dispatcher.ComDataHandling(line); }

    // --- hooks (set by the session before start) ----------------------
    // Every received line, raw, before any check (signal monitor).
    void setReceivedLineHook(Handler hook) { m_dispatcher.setMonitorHook(std::move(hook)); }
    // Every line the send tick writes, without CR (signal monitor).
    void setSentLineHook(Handler hook) { m_queue.setSentLineHook(std::move(hook)); }
    // First in every receive tick: poll the ticket-forwarding channel.
    void setForwardPollHook(Hook hook) { m_receiver.setPollHook(std::move(hook)); }
    // Once, at the first sign of life after start: SyncSwitchClock.
    void setFirstLinkHook(Hook hook) { m_supervisor.setFirstLinkHook(std::move(hook)); }
    // At every link tick that finds the exchange alive.
    void setForwardConnectHook(Hook hook) { m_supervisor.setForwardConnectHook(std::move(hook)); }
    // Every third link tick: reconnect forwarding if it is not connected.
    void setForwardReconnectHook(Hook hook) { m_supervisor.setForwardReconnectHook(std::move(hook)); }

    // --- state ----------------------------------------------------------
    bool UseNetwork() const { return m_useNetwork; }
    bool LinkUp() const { return m_supervisor.LinkUp(); }
    bool FirstLinkDone() const { return m_supervisor.FirstLinkDone(); }
    // A sign of life seen by another module (transfer acknowledgements).
    void markAlive() { m_supervisor.markAlive(); }
    const QString& LastReceivedLine() const { return m_receiver.LastReceivedLine(); }
    QString sendQueueContents() const { return m_queue.contents(); }
    void clearSendQueue() { m_queue.clear(); }
    // The link's transport (nullptr before start).
    LinkTransport* transport() const { return m_transport.get(); }

    // --- jobs -----------------------------------------------------------
    // Long operations: SendAndConfirm, pauses, batch work (see LinkJob).
    // A job that shows progress opens the shared progress window; closing
    // the window cancels the job.
    JobRunner& jobs() { return m_jobs; }
    // The shared progress window.
    ProgressWindow& progress() { return m_progress; }

    // --- parts, for tests and for modules that need one piece ----------
    SendQueue& sendQueue() { return m_queue; }
    LineReceiver& receiver() { return m_receiver; }
    LinkSupervisor& supervisor() { return m_supervisor; }
    MessageDispatcher& dispatcher() { return m_dispatcher; }

    // Opening steps, run by start(); true when the port opened or the
    // connection started.
    bool OpenSerialLink();
    bool ConnectNetworkLink();

private:
    void attach(std::unique_ptr<LinkTransport> transport);
    // Every third link tick on a serial link: reopen a port that is not
    // open (an adapter unplugged and plugged in again, or missing at start).
    void reopenSerialLink();
    void onLineFramed(const QString& line);

    Settings& m_settings;
    StatusPanes& m_panes;
    QString m_dataDir;
    ProgressWindow m_progress;
    SendQueue m_queue;
    LineReceiver m_receiver;
    LinkSupervisor m_supervisor;
    MessageDispatcher m_dispatcher;
    JobRunner m_jobs;
    std::unique_ptr<LinkTransport> m_transport;
    bool m_useNetwork = false;
    int m_serialPort = 0;            // the port number in use on a serial link
    bool m_serialDownLogged = false; // one log line per outage of the serial port
    // The transport has been connected since it was last closed.
    bool m_wasConnected = false;
    bool m_jobShowsProgress = false;
};

} // namespace quorvel
