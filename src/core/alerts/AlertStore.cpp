/*
 * Writes, lists and acknowledges the rows of the table Alert. Both writing methods follow the same
 * order: wait for a turn among the writers, open a transaction, change the rows, record each
 * changed row in the outbox, commit. Any failure returns before the commit with error set, so a
 * row and its outbox entry stand or fall together. The reading methods take neither a turn nor a
 * transaction.
 */
#include "alerts/AlertStore.h"

#include "db/Outbox.h"
#include "db/SqlAccess.h"
#include "db/SqlErrorText.h"
#include "tickets/WriteTurns.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace quorvel {

namespace {

QString timeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

bool AlertStore::add(
    const std::vector<NewAlert>& alerts, const QDateTime& raisedAt, std::vector<qint64>& ids, QString& error)
{
    ids.clear();
    if (alerts.empty())
        return true;
    // In turn with the ticket intake, before a settlement's next piece.
    const std::shared_ptr<WriteTurns> turns = WriteTurns::forDatabase(m_db);
    // Declared before the transaction and so destroyed after it: the turn is held until the
    // transaction has ended, on the early returns too.
    const WriteTurns::Turn turn(turns.get(), WriteTurns::Kind::Short);
    db::Transaction tx(m_db);
    if (!tx.active()) {
        error = tx.lastError();
        return false;
    }
    // Declared after tx, so the query is gone before the transaction object ends.
    QSqlQuery q(m_db);
    for (const NewAlert& a : alerts) {
        if (!db::execBound(q,
                QStringLiteral(
                    "INSERT INTO Alert (BillID, Rule, RaisedAt, Text, Acknowledged) VALUES (?, ?, ?, ?, 0)"),
                { a.billId, a.rule, timeText(raisedAt), a.text })) {
            error = db::sqlErrorText(q.lastError());
            ids.clear();
            return false;
        }
        // The outbox entry needs the ID the database has just given, so the insert comes first.
        const qint64 id = q.lastInsertId().toLongLong();
        // The central store gets the alert with the same commit.
        if (!db::recordAlertOutbox(m_db, id, &error)) {
            ids.clear();
            return false;
        }
        ids.push_back(id);
    }
    // Until the commit succeeds the collected IDs name rows that may not last, which is why each
    // failure empties ids.
    if (!tx.commit()) {
        error = tx.lastError();
        ids.clear();
        return false;
    }
    return true;
}

bool AlertStore::list(bool unacknowledgedOnly, int limit, std::vector<AlertRow>& rows, QString& error) const
{
    // Emptied before the query runs: after a failure rows is empty and does not hold the earlier
    // list.
    rows.clear();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!db::execBound(q,
            QStringLiteral(
                "SELECT ID, BillID, Rule, RaisedAt, Text, Acknowledged, AcknowledgedAt, AcknowledgedBy "
                "FROM Alert")
                + (unacknowledgedOnly ? QStringLiteral(" WHERE Acknowledged = 0") : QString())
                + QStringLiteral(" ORDER BY ID DESC LIMIT ?"),
            { limit })) {
        error = db::sqlErrorText(q.lastError());
        return false;
    }
    while (q.next()) {
        AlertRow r;
        r.id = q.value(0).toLongLong();
        r.billId = q.value(1).toLongLong();
        r.rule = q.value(2).toString();
        r.raisedAt = q.value(3).toString();
        r.text = q.value(4).toString();
        r.acknowledged = q.value(5).toInt() != 0;
        // A NULL in either acknowledgement column reads as an empty string.
        r.acknowledgedAt = q.value(6).toString();
        r.acknowledgedBy = q.value(7).toString();
        rows.push_back(std::move(r));
    }
    return true;
}

bool AlertStore::unacknowledged(qint64& count, QString& error) const
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM Alert WHERE Acknowledged = 0")) || !q.next()) {
        error = db::sqlErrorText(q.lastError());
        return false;
    }
    // Written on success only; after a failure the caller's count keeps the value it had.
    count = q.value(0).toLongLong();
    return true;
}

bool AlertStore::acknowledge(
    const std::vector<qint64>& ids, const QString& by, const QDateTime& at, QString& error)
{
    if (ids.empty())
        return true;
    // In turn with the ticket intake, before a settlement's next piece.
    const std::shared_ptr<WriteTurns> turns = WriteTurns::forDatabase(m_db);
    const WriteTurns::Turn turn(turns.get(), WriteTurns::Kind::Short);
    db::Transaction tx(m_db);
    if (!tx.active()) {
        error = tx.lastError();
        return false;
    }
    QSqlQuery q(m_db);
    // One refused update returns before the commit, so the acknowledgements made earlier in this
    // loop do not stand alone.
    for (qint64 id : ids) {
        if (!db::execBound(q,
                QStringLiteral("UPDATE Alert SET Acknowledged = 1, AcknowledgedAt = ?, AcknowledgedBy = ? "
                               "WHERE ID = ? AND Acknowledged = 0"),
                { timeText(at), by, id })) {
            error = db::sqlErrorText(q.lastError());
            return false;
        }
        // No row is affected when the alert was acknowledged before, does not exist, or comes a
        // second time in ids. That is no error, and the outbox gets no entry for it.
        if (q.numRowsAffected() == 1 && !db::recordAlertOutbox(m_db, id, &error))
            return false;
    }
    if (!tx.commit()) {
        error = tx.lastError();
        return false;
    }
    return true;
}

} // namespace quorvel
