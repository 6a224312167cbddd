#pragma once

#include <QDateTime>
#include <QElapsedTimer>

namespace quorvel {

// The two kinds of time the system needs: the wall clock (tickets, clock
// synchronisation, time stamps) and a monotonic millisecond counter for every
// silence and deadline, so that midnight or a clock change cannot break them.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual qint64 monotonicMs() const = 0;
};

class SystemClock final : public Clock {
public:
    SystemClock() { m_timer.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

} // namespace quorvel
