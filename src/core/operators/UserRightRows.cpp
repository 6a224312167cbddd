/*
 * Reads two rows of UserRight across all operator slots in one query and builds the column names
 * that stand for the slots.
 */
#include "operators/UserRightRows.h"

#include "app/Log.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::userright {

QString column(int slot)
{
    return QStringLiteral("U%1").arg(slot);
}

std::optional<TwoRows> readTwoRows(QSqlDatabase switchDb, int rowA, int rowB, const char* what)
{
    QStringList cols;
    for (int s = 0; s < kSlots; ++s)
        cols << column(s);
    QSqlQuery q(switchDb);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT CsIndex, %1 FROM UserRight WHERE CsIndex IN (?, ?)")
                       .arg(cols.join(u',')))) {
        qCWarning(lcApp) << what << ": cannot read UserRight:" << q.lastError().text();
        return std::nullopt;
    }
    q.addBindValue(rowA);
    q.addBindValue(rowB);
    if (!q.exec()) {
        qCWarning(lcApp) << what << ": cannot read UserRight:" << q.lastError().text();
        return std::nullopt;
    }
    // The rows may come in either order, so CsIndex decides which list each one fills. A row that
    // is absent leaves its list empty, which is not an error.
    TwoRows rows;
    while (q.next()) {
        QStringList values;
        // Column 0 of the result is CsIndex, so slot 0 is found at 1 and slot 9 at 10.
        for (int s = 0; s < kSlots; ++s)
            values << q.value(s + 1).toString();
        (q.value(0).toInt() == rowA ? rows.a : rows.b) = values;
    }
    return rows;
}

} // namespace quorvel::userright
