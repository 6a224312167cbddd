/*
 * Keeps two things apart: m_next, the length of the wait after the next failure, and m_until, the
 * monotonic time at which the current wait ends.
 */
#include "central/Backoff.h"

#include "app/Clock.h"

#include <algorithm>

namespace quorvel::central {

Backoff::Backoff(const Clock& clock, qint64 firstMs, qint64 longestMs)
    : m_clock(clock)
    , m_first(std::max<qint64>(0, std::min(firstMs, longestMs)))
    , m_longest(std::max<qint64>(0, longestMs))
    , m_next(m_first)
    , m_until(clock.monotonicMs())
{ }

qint64 Backoff::failed()
{
    const qint64 wait = m_next;
    // With 1000 and 5000 the waits run 1000, 2000, 4000, 5000, 5000. The floor of 1 lets a first
    // wait of 0 grow as well: 0, 2, 4.
    m_next = std::min(std::max<qint64>(1, m_next) * 2, m_longest);
    start(wait);
    return wait;
}

qint64 Backoff::failedForLong()
{
    m_next = m_longest;
    start(m_longest);
    return m_longest;
}

void Backoff::succeeded()
{
    m_next = m_first;
}

void Backoff::waitFor(qint64 ms)
{
    start(std::max<qint64>(0, ms));
}

qint64 Backoff::remainingMs() const
{
    return std::max<qint64>(0, m_until - m_clock.monotonicMs());
}

void Backoff::start(qint64 ms)
{
    m_until = m_clock.monotonicMs() + ms;
}

} // namespace quorvel::central
