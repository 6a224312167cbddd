/*
 * Holds the alert rows last read from the store for display and acknowledges them by row position.
 * A change of filter and a stored acknowledgement both reload through refresh(), which replaces
 * the rows and the open count together.
 */
#include "alerts/AlertList.h"

#include "app/Clock.h"

namespace quorvel {

AlertList::AlertList(AlertStore& store, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_clock(clock)
{ }

bool AlertList::refresh()
{
    // Read into locals first: if either query fails, the rows and count already held stay and
    // changed() is not emitted.
    std::vector<AlertRow> rows;
    qint64 open = 0;
    if (!m_store.list(m_unacknowledgedOnly, kShownMax, rows, m_error)
        || !m_store.unacknowledged(open, m_error))
        return false;
    m_error.clear();
    m_rows = std::move(rows);
    m_open = open;
    Q_EMIT changed();
    return true;
}

void AlertList::setUnacknowledgedOnly(bool only)
{
    m_unacknowledgedOnly = only;
    refresh();
}

QStringList AlertList::headers()
{
    return { QStringLiteral("告警时间"), QStringLiteral("规则"), QStringLiteral("流水号"),
        QStringLiteral("内容"), QStringLiteral("确认") };
}

QStringList AlertList::cells(int row) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return {};
    const AlertRow& r = m_rows[size_t(row)];
    return { r.raisedAt, r.rule, QString::number(r.billId), r.text,
        r.acknowledged ? r.acknowledgedBy + QLatin1Char(' ') + r.acknowledgedAt : QStringLiteral("未确认") };
}

bool AlertList::acknowledge(const std::vector<int>& positions, const QString& operatorName)
{
    std::vector<qint64> ids;
    // No positions means every row now loaded, which can be fewer than the store holds.
    if (positions.empty()) {
        for (const AlertRow& r : m_rows)
            ids.push_back(r.id);
    } else {
        for (int p : positions) {
            if (p >= 0 && size_t(p) < m_rows.size())
                ids.push_back(m_rows[size_t(p)].id);
        }
    }
    if (!m_store.acknowledge(ids, operatorName, m_clock.now(), m_error))
        return false;
    // False here means the acknowledgement was stored but the reload failed.
    return refresh();
}

} // namespace quorvel
