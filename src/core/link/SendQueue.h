#pragma once

#include "app/Clock.h"
#include "app/Timing.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>

namespace quorvel {

class LinkTransport;

// SendQueue and the send tick tmrSend: every command to the exchange is
// queued here as one line, and the tick writes one line (with its CR) per
// interval, exactly as queued. The pacing is the exchange's: never two lines
// within Timing::sendTickMs. The tick is not a free-running timer but is set
// for the moment the next line may leave, so a line queued while the queue
// is empty goes out at once (at the next turn of the event loop) when that
// interval has passed since the last line written: the acknowledgement of a
// ticket leaves on the receive tick that stored it. A line leaves the queue
// only once the link has taken it: while the link is not connected, or a
// write fails, the line stays at the front and goes out on a later tick.
//
// Lines wait in three lanes, each in the order queued:
// - Ticket: acknowledgements of tickets, which the exchange repeats every 2 s
//   until it has them; they leave before every other line;
// - Command: every command (SendCommand), the heartbeat, and the
//   acknowledgements of lines kept in BadTicket;
// - Noise: acknowledgements of noise lines, which nothing waits for; they
//   leave when no other line waits, at most one per distinct text and at
//   most kNoiseLaneMax of them (more are dropped and counted).
// A line half written stays first whatever its lane: its rest follows before
// any other line. Nothing of a lane is lost or reordered.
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

    enum class Lane { Ticket, Command, Noise };
    static constexpr int kNoiseLaneMax = 32;

    explicit SendQueue(const Timing& timing, QObject* parent = nullptr);

    // The link the tick writes to; nullptr (the start) holds the queue.
    void setTransport(LinkTransport* transport);

    // Queues text (without CR) and enables the tick; returns the line's
    // ticket. Dropped without notice while a raw transfer is in progress
    // (returns 0 then). The text is not checked.
    Ticket SendCommand(const QString& text, Owner owner = kNoOwner);
    // Queues an acknowledgement in its lane, unless the same text waits in
    // that lane already (one acknowledgement answers both): the ticket of
    // the line that waits then. 0 when dropped (a raw transfer, or the Noise
    // lane full).
    Ticket sendInLane(const QString& text, Lane lane);
    // Noise acknowledgements dropped so far because the lane was full.
    qint64 noiseDropped() const { return m_noiseDropped; }

    // One send tick: writes at most one line when the link is connected;
    // disables the tick when the queue is empty. Tests that play the ticks
    // by hand call it every Timing::sendTickMs.
    void tick();
    // What the tick's timer runs: writes the front line when the pacing
    // allows it (Timing::sendTickMs since the last line, on the pace clock),
    // then sets the timer for the next moment a line may leave.
    void poll();
    // The clock the pacing is measured on: a steady clock of its own unless
    // a test gives another (which must outlive the queue).
    void setPaceClock(const Clock* clock) { m_pace = clock ? clock : &m_ownClock; }
    // Milliseconds until the next line may be written (0: now).
    qint64 waitBeforeNextLine() const;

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
        Lane lane;

        bool started() const { return wire.size() != text.size() + 1; }
    };

    void arm(qint64 delayMs);
    // Puts the line behind the last one of its lane (and of the lanes before it).
    Ticket enqueue(const QString& text, Owner owner, Lane lane);

    const Timing& m_timing;
    QTimer m_timer; // tmrSend
    SystemClock m_ownClock;
    const Clock* m_pace = &m_ownClock;
    std::optional<qint64> m_lastWriteMs; // on the pace clock
    LinkTransport* m_transport = nullptr;
    std::deque<Entry> m_lines;
    Ticket m_nextTicket = 1;
    bool m_transferInProgress = false;
    bool m_netSendComplete = false;
    bool m_writeFailing = false; // one log line per streak of failed writes
    qint64 m_noiseDropped = 0;
    LineHook m_sentHook;
};

} // namespace quorvel
