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

// A clock that only moves when told to; for tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2024, 3, 6), QTime(12, 0, 0)))
        : m_now(std::move(start))
    { }
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_mono; }
    void advanceMs(qint64 ms)
    {
        m_mono += ms;
        m_now = m_now.addMSecs(ms);
    }
    void setNow(const QDateTime& t) { m_now = t; }

private:
    QDateTime m_now;
    qint64 m_mono = 0;
};

} // namespace quorvel
