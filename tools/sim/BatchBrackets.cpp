/*
 * Follows two independent pairs of bracket lines and counts how often the exchange enters and
 * leaves a batch, however the pairs overlap.
 */
#include "BatchBrackets.h"

#include <QStringList>

namespace quorvel::sim {

bool BatchBrackets::take(const QString& line)
{
    // Kept from before the change, as only a change of the combined state counts as opened or
    // closed.
    const bool wasInside = inside();
    bool* bracket = nullptr;
    bool opening = false;
    if (line == QLatin1String("CC0600") || line == QLatin1String("CC0601")) {
        bracket = &m_maintenance;
        opening = line.endsWith(QLatin1Char('0'));
    } else if (line == QLatin1String("CC911000") || line == QLatin1String("CC911001")) {
        bracket = &m_bulk;
        opening = line.endsWith(QLatin1Char('0'));
    } else {
        return false;
    }
    // Tested before the bracket is overwritten below.
    if (!opening && !*bracket)
        ++m_unmatched;
    *bracket = opening;
    // CC0600, CC911000, CC911001, CC0601 count as one batch opened and one closed, since the inner
    // pair leaves inside() true.
    if (!wasInside && inside())
        ++m_opened;
    else if (wasInside && !inside())
        ++m_closed;
    return true;
}

QString BatchBrackets::describe() const
{
    QStringList open;
    if (m_maintenance)
        open << QStringLiteral("CC0600");
    if (m_bulk)
        open << QStringLiteral("CC911000");
    QString text
        = QStringLiteral("state batch ") + (inside() ? QStringLiteral("inside") : QStringLiteral("outside"));
    if (!open.isEmpty())
        text += QLatin1Char(' ') + open.join(QLatin1Char(' '));
    return text
        + QStringLiteral(" opened %1 closed %2 unmatched %3").arg(m_opened).arg(m_closed).arg(m_unmatched);
}

} // namespace quorvel::sim
