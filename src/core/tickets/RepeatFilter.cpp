/*
 * Keeps the recent tickets twice: a queue in storing order decides which one leaves, and a hash by
 * serial and content answers look-ups. Loading and remembering both go through add(), so the
 * window limit holds for either. Entries without content sit in a hash of their own.
 */
#include "tickets/RepeatFilter.h"

namespace quorvel {

void RepeatFilter::reset(const std::vector<RecentTicket>& entries)
{
    m_order.clear();
    m_index.clear();
    m_serialOnly.clear();
    for (const RecentTicket& e : entries) {
        // remember() would not do here, as it clears the serial-only entries gathered so far.
        if (e.content)
            add({ e.serial, *e.content }, e.billId);
        else
            m_serialOnly.insert(e.serial, e.billId);
    }
}

bool RepeatFilter::isRepeat(const QString& serial, const QString& content, qint64* billId) const
{
    qint64 bill = 0;
    if (const auto it = m_index.constFind({ serial, content }); it != m_index.cend())
        bill = *it;
    else if (const auto only = m_serialOnly.constFind(serial); only != m_serialOnly.cend())
        bill = *only;
    else
        return false;
    if (billId)
        *billId = bill;
    return true;
}

void RepeatFilter::remember(const QString& serial, const QString& content, qint64 billId)
{
    m_serialOnly.clear();
    add({ serial, content }, billId);
}

void RepeatFilter::add(const Key& key, qint64 billId)
{
    m_order.emplace_back(key, billId);
    m_index.insert(key, billId);
    while (m_order.size() > size_t(kWindow)) {
        const auto& [oldKey, oldBill] = m_order.front();
        // The same line twice in the window (never stored so, but a file may
        // hold it): only the newer one's leaving removes it.
        const auto it = m_index.constFind(oldKey);
        // If a line was stored as Bill row 5 and again as 9, the index holds 9; when the entry
        // with 5 leaves, the rows differ and the line stays known.
        if (it != m_index.cend() && *it == oldBill)
            m_index.remove(oldKey);
        m_order.pop_front();
    }
}

} // namespace quorvel
