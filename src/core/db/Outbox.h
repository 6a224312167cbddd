#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <utility>

namespace quorvel::db {

// What happened to a Bill or Alert row, for the central ticket store.
// quorvel-ship reads the outbox in order and makes the central copy of each
// row what the row is now: an Insert or an Update sends the ticket as it
// stands, a Delete removes it centrally, an Alert sends the Alert row as it
// stands. The outbox's column BillID holds the Alert row's ID for an Alert
// entry. (A shipper older than Alert entries takes one for an Update of the
// ticket with that ID, if there is one: it ships that ticket once more,
// unchanged, and nothing else.)
enum class OutboxOp : int {
    Insert = 1, // a ticket stored
    Update = 2, // a ticket changed (settlement sets Paid)
    Delete = 3, // a ticket deleted
    Alert = 4,  // a call alert raised or acknowledged
};

// Records that the Bill row billId was inserted, changed or deleted. Call it
// inside the writer's open transaction on bill (db::Transaction), next to
// the write itself, so that the outbox and Bill change together or not at
// all; it never starts or ends a transaction. Costs one small insert; it
// never talks to the central store. False (with the engine's text in
// *error) when the row could not be written: the caller rolls back.
bool recordOutbox(QSqlDatabase bill, OutboxOp op, qint64 billId, QString* error = nullptr);

// Records that the Alert row alertId was written or acknowledged; the same
// rules as recordOutbox (inside the writer's transaction on bill).
inline bool recordAlertOutbox(QSqlDatabase bill, qint64 alertId, QString* error = nullptr)
{
    return recordOutbox(std::move(bill), OutboxOp::Alert, alertId, error);
}

// The same for every Bill row matching condition (an SQL condition on Bill
// written in code, with "?" for each of values, e.g. "Paid = 0 AND Caller =
// ?"): for a settlement or deletion of many tickets at once. Call it BEFORE
// the UPDATE or DELETE, with the same condition, inside the same
// transaction (afterwards a settled row may no longer match, a deleted one
// is gone). Returns the number of rows recorded, or -1 on failure.
qint64 recordOutboxWhere(QSqlDatabase bill, OutboxOp op, const QString& condition,
    const QVariantList& values = {}, QString* error = nullptr);

} // namespace quorvel::db
