#pragma once

#include "app/Timing.h"

#include <QString>

namespace quorvel {

class Clock;
class LineReceiver;
class ProgressWindow;
class SendQueue;

// The waits for the exchange: Pause, WaitForEcho and SendAndConfirm. Each
// runs a nested event loop, so the send, receive and link ticks, the report
// handlers and the operator's actions keep running while it waits; that is
// how the awaited answer arrives. None of them shows a message.
class LinkWaits {
public:
    LinkWaits(const Timing& timing, const Clock& clock, SendQueue& queue, LineReceiver& receiver,
        ProgressWindow& progress);

    // Returns after the given number of seconds (fractions allowed), running
    // the event loop meanwhile. Measured on a monotonic timer.
    void Pause(double seconds);

    // True as soon as LastReceivedLine equals text (also when it already did
    // on entry). False once the exchange has been silent - no line for
    // echoSilenceSec on the Clock - in more than echoSilentRounds rounds; as
    // long as other lines keep coming, the wait goes on. Every new line seen
    // steps the progress window.
    bool WaitForEcho(const QString& text);

    // Empties LastReceivedLine, then sends text and waits for its echo, up to
    // confirmAttempts times with a short pause between; steps the progress
    // window once on success. False when the exchange never echoed it.
    bool SendAndConfirm(const QString& text);

private:
    const Timing& m_timing;
    const Clock& m_clock;
    SendQueue& m_queue;
    LineReceiver& m_receiver;
    ProgressWindow& m_progress;
    QString m_lastSeen; // the last line WaitForEcho noticed
};

} // namespace quorvel
