/*
 * Appends entries to the CentralOutbox table over the caller's connection, so they commit or roll
 * back with the transaction open there. Failures of either writer pass through one helper, which
 * logs the engine's text and hands it back if asked.
 */
#include "db/Outbox.h"

#include "app/Log.h"
#include "db/SqlErrorText.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::db {

namespace {

bool fail(const QSqlQuery& q, QString* error)
{
    const QString why = sqlErrorText(q.lastError());
    qCWarning(lcDb).noquote() << "cannot record a change for the central ticket store:" << why;
    if (error)
        *error = why;
    return false;
}

} // namespace

bool recordOutbox(QSqlDatabase bill, OutboxOp op, qint64 billId, QString* error)
{
    QSqlQuery q(bill);
    if (!q.prepare(QStringLiteral("INSERT INTO CentralOutbox (Op, BillID) VALUES (?, ?)")))
        return fail(q, error);
    q.addBindValue(static_cast<int>(op));
    q.addBindValue(billId);
    if (!q.exec())
        return fail(q, error);
    return true;
}

qint64 recordOutboxWhere(
    QSqlDatabase bill, OutboxOp op, const QString& condition, const QVariantList& values, QString* error)
{
    QSqlQuery q(bill);
    // One statement reads the IDs from Bill as it stands now, and a blank condition takes every
    // row. The op's placeholder comes before those of the condition, so it must be bound first.
    const QString sql = QStringLiteral("INSERT INTO CentralOutbox (Op, BillID) SELECT ?, ID FROM Bill")
        + (condition.trimmed().isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition)
        + QStringLiteral(" ORDER BY ID");
    if (!q.prepare(sql)) {
        fail(q, error);
        return -1;
    }
    q.addBindValue(static_cast<int>(op));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        fail(q, error);
        return -1;
    }
    return q.numRowsAffected();
}

} // namespace quorvel::db
