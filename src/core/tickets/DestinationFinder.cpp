#include "tickets/DestinationFinder.h"

#include <QSqlError>
#include <QVariant>

namespace quorvel {

DestinationFinder::DestinationFinder(QSqlDatabase switchDb)
    : m_db(std::move(switchDb))
    , m_lookup(m_db)
{ }

bool DestinationFinder::prepare()
{
    if (m_prepared)
        return true;
    // Every prefix length in one statement: each IN value is a primary-key
    // look-up of csPre, and the longest match comes first.
    QString sql = QStringLiteral("SELECT csDest, csType FROM Dest WHERE csPre IN (?");
    for (int i = 1; i < kMaxPrefixLength; ++i)
        sql += QStringLiteral(", ?");
    sql += QStringLiteral(") ORDER BY length(csPre) DESC LIMIT 1");
    m_lookup = QSqlQuery(m_db);
    m_lookup.setForwardOnly(true);
    m_prepared = m_lookup.prepare(sql);
    if (!m_prepared)
        m_lastError = m_lookup.lastError().text();
    return m_prepared;
}

std::optional<Destination> DestinationFinder::FindDestination(const QString& number)
{
    const int longest = qMin<int>(number.size(), kMaxPrefixLength);
    if (longest == 0)
        return defaultDestination();
    if (!prepare())
        return std::nullopt;
    // Lengths longest..1; the places left over repeat the one-character prefix.
    for (int i = 0; i < kMaxPrefixLength; ++i)
        m_lookup.bindValue(i, number.left(qMax(1, longest - i)));
    if (!m_lookup.exec()) {
        m_lastError = m_lookup.lastError().text();
        m_lookup.finish();
        // A statement that failed may be stale (the table was rebuilt): prepare afresh next time.
        m_prepared = false;
        return std::nullopt;
    }
    std::optional<Destination> found;
    if (m_lookup.next())
        found = Destination { m_lookup.value(0).toString(), m_lookup.value(1).toInt() };
    m_lookup.finish();
    return found ? found : defaultDestination();
}

} // namespace quorvel
