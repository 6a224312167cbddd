#pragma once

#include "app/Timing.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace quorvel {

class LinkTransport;

// SendQueue and the send tick tmrSend: every command to the exchange is
// queued here as one line ended by CR, and the tick writes one line per
// interval, in order, exactly as queued. While the link is not connected the
// queue holds; nothing is lost or reordered.
class SendQueue : public QObject {
    Q_OBJECT
public:
    using LineHook = std::function<void(const QString& line)>;

    explicit SendQueue(const Timing& timing, QObject* parent = nullptr);

    // The link the tick writes to; nullptr (the start) holds the queue.
    void setTransport(LinkTransport* transport);

    // Queues text + CR and enables the tick. Dropped without notice while a
    // raw transfer is in progress. The text is not checked.
    void SendCommand(const QString& text);

    // One send tick: writes at most one line when the link is connected;
    // disables the tick when the queue holds no complete line.
    void tick();

    // The queue, every line with its CR, oldest first.
    const QString& contents() const { return m_queue; }
    void clear() { m_queue.clear(); }
    bool tickEnabled() const { return m_timer.isActive(); }

    // Set while a voice or firmware transfer writes raw blocks itself.
    bool TransferInProgress() const { return m_transferInProgress; }
    void setTransferInProgress(bool on) { m_transferInProgress = on; }

    // Set when the link has sent everything written to it; a raw transfer
    // clears it before writing a block and waits for it.
    bool NetSendComplete() const { return m_netSendComplete; }
    void setNetSendComplete(bool on) { m_netSendComplete = on; }

    // Called with every line the tick writes (without its CR), for the
    // signal monitor.
    void setSentLineHook(LineHook hook) { m_sentHook = std::move(hook); }

private:
    QTimer m_timer; // tmrSend
    LinkTransport* m_transport = nullptr;
    QString m_queue;
    bool m_transferInProgress = false;
    bool m_netSendComplete = false;
    LineHook m_sentHook;
};

} // namespace quorvel
