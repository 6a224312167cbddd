#pragma once

#include "app/Timing.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace quorvel {

class Clock;
class LinkTransport;

// ReceiveBuffer and the receive tick tmrReceive: collects what the link
// delivered and frames at most one CR-terminated line per tick, handing it to
// the dispatcher. The tick switches its own timer off while it works, so a
// handler that waits (and so runs the event loop) never re-enters it.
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

    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    bool tickEnabled() const { return m_timer.isActive(); }

    // One receive tick.
    void tick();

    const QString& ReceiveBuffer() const { return m_buffer; }
    void clearBuffer() { m_buffer.clear(); }

    // The last line that did not begin "CC13" or "CC09", and when it came
    // (Clock::monotonicMs); no time before the first such line.
    const QString& LastReceivedLine() const { return m_lastLine; }
    std::optional<qint64> LastReceivedTime() const { return m_lastTime; }
    void resetLastReceivedLine() { m_lastLine.clear(); }

private:
    void readTransport();
    void dropUnfinishedLine();
    void frameOneLine();

    const Timing& m_timing;
    const Clock& m_clock;
    QTimer m_timer; // tmrReceive
    LinkTransport* m_transport = nullptr;
    LineHandler m_handler;
    PollHook m_poll;
    QString m_buffer;
    QString m_lastLine;
    std::optional<qint64> m_lastTime;
    bool m_inTick = false;
};

} // namespace quorvel
