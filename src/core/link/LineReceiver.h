#pragma once

#include "app/Timing.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace quorvel {

class Clock;
class LinkTransport;

// ReceiveBuffer and the receive tick tmrReceive: collects what the link
// delivered and frames the CR-terminated lines that have arrived, handing
// each to the dispatcher in arrival order. The tick switches its own timer
// off while it works, so a handler that waits (and so runs the event loop)
// never re-enters it.
//
// Under a flood the receive path stays bounded:
// - one tick frames at most Timing::receiveLinesPerTick lines and stops once
//   Timing::receiveTickBudgetMs have gone; the rest waits for the next tick;
// - the text waiting to be framed is kept up to Timing::receiveBufferMax
//   characters; beyond it the oldest lines are dropped, counted and logged
//   once per burst (the exchange repeats every unacknowledged ticket);
// - no line of the protocol is longer than Timing::maxFramedLineLength: a
//   longer one is dropped whole, not dispatched, with one log line giving its
//   length and first characters. Text without CR is emptied once it passes
//   Timing::maxLineLength (a line arriving in pieces counts all of them into
//   that one log line); the next CR starts a fresh line, and what comes
//   before it is framed as a line of its own when it is short enough.
class LineReceiver : public QObject {
    Q_OBJECT
public:
    using LineHandler = std::function<void(const QString& line)>;
    using PollHook = std::function<void()>;

    LineReceiver(const Timing& timing, const Clock& clock, QObject* parent = nullptr);

    // The link the tick reads. When it (re)connects, text left after the
    // last CR belongs to the stream that ended and is dropped: it would
    // otherwise become the head of the first line of the new one.
    void setTransport(LinkTransport* transport);
    // Gets every framed line, without its CR (ComDataHandling).
    void setLineHandler(LineHandler handler) { m_handler = std::move(handler); }
    // Runs first in every tick: the ticket-forwarding channel's poll.
    void setPollHook(PollHook hook) { m_poll = std::move(hook); }

    void start()
    {
        m_nextDue = m_beat.elapsed() + m_timing.receiveTickMs;
        m_timer.start(m_timing.receiveTickMs);
    }
    void stop() { m_timer.stop(); }
    bool tickEnabled() const { return m_timer.isActive(); }

    // One receive tick.
    void tick();

    // The received characters not yet framed.
    QString ReceiveBuffer() const { return QString::fromLatin1(m_buffer.mid(m_framed)); }
    void clearBuffer();
    // Characters dropped so far because the buffer was full, and over-long
    // lines dropped (for tests and the log).
    qint64 droppedForSpace() const { return m_droppedForSpace; }
    qint64 overlongLinesDropped() const { return m_overlongDropped; }

    // Whether a line counts as the last line received, and so as a possible
    // echo of a command: every line but those beginning "CC13" or "CC09",
    // which the exchange sends on its own.
    static bool countsAsLastLine(const QString& line);

    // The last line that counts (countsAsLastLine), and when it came
    // (Clock::monotonicMs); no time before the first such line.
    const QString& LastReceivedLine() const { return m_lastLine; }
    std::optional<qint64> LastReceivedTime() const { return m_lastTime; }
    void resetLastReceivedLine() { m_lastLine.clear(); }

private:
    void readTransport();
    void boundBuffer();
    void dropUnfinishedLine();
    void frameLines();
    // Takes the framed part off the front of the buffer.
    void compact();
    // An over-long line: starts or continues its record; noteOverlongEnd()
    // writes its one log line.
    void noteOverlong(const QByteArray& head, qsizetype length);
    void noteOverlongEnd(bool reachedCr);
    void dispatch(const QString& line);

    const Timing& m_timing;
    const Clock& m_clock;
    QTimer m_timer;       // tmrReceive
    QElapsedTimer m_beat; // the ticks' own steady time
    qint64 m_nextDue = 0; // when the next tick is due, on m_beat
    LinkTransport* m_transport = nullptr;
    LineHandler m_handler;
    PollHook m_poll;
    QByteArray m_buffer;       // received bytes, one character each
    qsizetype m_framed = 0;    // bytes at the front already framed
    bool m_inOverlong = false; // a dropped over-long line has not been logged yet
    QByteArray m_overlongHead;
    qsizetype m_overlongLength = 0;
    qint64 m_overlongDropped = 0;
    qint64 m_droppedForSpace = 0;
    qint64 m_burstDropped = 0; // dropped for space in the burst going on
    QString m_lastLine;
    std::optional<qint64> m_lastTime;
    bool m_inTick = false;
};

} // namespace quorvel
