#pragma once

#include <QtGlobal>

namespace quorvel {
class Clock;
}

namespace quorvel::central {

// How long quorvel-ship waits before it tries again: the shortest wait
// after a first failure, twice as long after each further one up to the
// longest, the shortest again after an attempt that worked. Every wait is
// measured on the clock's monotonic counter, so that a change of the PC's
// time neither cuts one short nor stretches it.
class Backoff {
public:
    // firstMs is held to at most longestMs.
    Backoff(const Clock& clock, qint64 firstMs, qint64 longestMs);

    // After a failed attempt: starts the wait before the next one and
    // returns its length.
    qint64 failed();
    // After a failure that does not mend itself soon (a refused login):
    // starts the longest wait and returns it; a further failure waits as
    // long.
    qint64 failedForLong();
    // After an attempt that worked: the next failure waits the shortest time.
    void succeeded();
    // Starts a wait of ms that is no back-off (looking for new tickets,
    // keeping to a rate); the back-off stays as it is.
    void waitFor(qint64 ms);

    // What is left of the wait started last; 0 once it is over.
    qint64 remainingMs() const;
    // The wait the next failure would start.
    qint64 nextFailureWaitMs() const { return m_next; }

private:
    void start(qint64 ms);

    const Clock& m_clock;
    const qint64 m_first;
    const qint64 m_longest;
    qint64 m_next;
    qint64 m_until = 0;
};

} // namespace quorvel::central
