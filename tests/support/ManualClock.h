#pragma once

#include "app/Clock.h"

namespace quorvel {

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
