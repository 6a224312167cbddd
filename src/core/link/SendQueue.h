#pragma once

#include "app/Timing.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

namespace quorvel {

class LinkTransport;

// SendQueue and the send tick tmrSend: every command to the exchange is
// queued here as one line, and the tick writes one line (with its CR) per
// interval, in order, exactly as queued. A line leaves the queue only once
// the link has taken it: while the link is not connected, or a write fails,
// the line stays at the front and goes out on a later tick. Nothing is lost
// or reordered.
//
// Every queued line gets a ticket, and may name an owner (a running job), so
// the job can learn when its line was written and withdraw the lines it
// queued that have not left yet.
class SendQueue : public QObject {
    Q_OBJECT
public:
    using LineHook = std::function<void(const QString& line)>;
    using Ticket = quint64;
    using Owner = quint64;
    static constexpr Owner kNoOwner = 0;

    explicit SendQueue(const Timing& timing, QObject* parent = nullptr);

    // The link the tick writes to; nullptr (the start) holds the queue.
    void setTransport(LinkTransport* transport);

    // Queues text (without CR) and enables the tick; returns the line's
    // ticket. Dropped without notice while a raw transfer is in progress
    // (returns 0 then). The text is not checked.
    Ticket SendCommand(const QString& text, Owner owner = kNoOwner);

    // One send tick: writes at most one line when the link is connected;
    // disables the tick when the queue is empty.
    void tick();

    // The lines waiting, oldest first, without their CRs.
    QStringList lines() const;
    // The same as one text, every line with its CR.
    QString contents() const;
    bool isEmpty() const { return m_lines.empty(); }
    qsizetype size() const { return qsizetype(m_lines.size()); }
    // Whether a line equal to text is waiting.
    bool holds(const QString& text) const;
    // Whether the line with this ticket is still waiting.
    bool isQueued(Ticket ticket) const;
    void clear() { m_lines.clear(); }
    // Removes every waiting line of the owner; returns how many.
    int withdraw(Owner owner);
    // Removes the waiting line with this ticket; false when it has left.
    bool withdrawTicket(Ticket ticket);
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

Q_SIGNALS:
    // A line has been handed to the link whole (the CR included).
    void lineWritten(const QString& line, quint64 ticket, quint64 owner);

private:
    struct Entry {
        QString text;    // without CR
        QByteArray wire; // what is still to be written, CR included
        Ticket ticket;
        Owner owner;
    };

    QTimer m_timer; // tmrSend
    LinkTransport* m_transport = nullptr;
    std::deque<Entry> m_lines;
    Ticket m_nextTicket = 1;
    bool m_transferInProgress = false;
    bool m_netSendComplete = false;
    bool m_writeFailing = false; // one log line per streak of failed writes
    LineHook m_sentHook;
};

} // namespace quorvel
