#include "tickets/TicketStore.h"

#include "db/Outbox.h"
#include "db/SqlAccess.h"
#include "db/SqlValues.h"

#include <QSqlError>
#include <QVariant>

namespace quorvel {

namespace {

QString errorText(const QSqlError& e)
{
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

} // namespace

TicketStore::TicketStore(QSqlDatabase billDb)
    : m_db(std::move(billDb))
    , m_insertBill(m_db)
    , m_insertBad(m_db)
    , m_setState(m_db)
{ }

bool TicketStore::prepare(QSqlQuery& query, const QString& sql, QString& error)
{
    if (query.lastQuery() == sql)
        return true;
    query = QSqlQuery(m_db);
    if (query.prepare(sql))
        return true;
    error = errorText(query.lastError());
    query = QSqlQuery(m_db); // prepare again next time
    return false;
}

bool TicketStore::setSerial(const QString& serial, QString& error)
{
    if (!prepare(m_setState,
            QStringLiteral("INSERT OR REPLACE INTO TicketState (CsIndex, Value) VALUES (1, ?)"), error))
        return false;
    m_setState.bindValue(0, serial);
    const bool ok = m_setState.exec();
    if (!ok)
        error = errorText(m_setState.lastError());
    m_setState.finish();
    return ok;
}

TicketStore::Result TicketStore::storeTicket(const TicketRecord& t)
{
    Result r;
    // IMMEDIATE: a locked database fails here, before anything is written.
    db::Transaction tx(m_db);
    if (!tx.active()) {
        r.error = tx.lastError();
        return r;
    }
    const QString sql = QStringLiteral("INSERT INTO Bill (Caller, Acc, Recver, Dest, TShCls, StartTime, "
                                       "TimeLen, Inf, Feeratio, Total, Paid) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bool ok = prepare(m_insertBill, sql, r.error);
    if (ok) {
        m_insertBill.bindValue(0, t.Caller);
        m_insertBill.bindValue(
            1, t.Acc.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(t.Acc));
        m_insertBill.bindValue(2, t.Recver);
        m_insertBill.bindValue(3, t.Dest);
        m_insertBill.bindValue(4, t.TShCls);
        m_insertBill.bindValue(5, db::dateTimeValue(t.StartTime));
        m_insertBill.bindValue(6, t.TimeLen);
        m_insertBill.bindValue(7, t.Inf);
        m_insertBill.bindValue(8, db::moneyValue(t.Feeratio));
        m_insertBill.bindValue(9, db::moneyValue(t.Total));
        m_insertBill.bindValue(10, db::boolValue(false));
        ok = runInsert(m_insertBill, r) && db::recordOutbox(m_db, db::OutboxOp::Insert, r.id, &r.error);
    }
    return settle(tx, ok && setSerial(t.serial, r.error), r);
}

bool TicketStore::runInsert(QSqlQuery& insert, Result& r)
{
    const bool ok = insert.exec();
    if (ok)
        r.id = insert.lastInsertId().toLongLong();
    else
        r.error = errorText(insert.lastError());
    insert.finish();
    return ok;
}

TicketStore::Result TicketStore::settle(db::Transaction& tx, bool ok, Result r)
{
    if (ok && tx.commit()) {
        r.ok = true;
        return r;
    }
    if (ok)
        r.error = tx.lastError(); // the commit failed
    tx.rollback();
    r.id = 0;
    return r;
}

TicketStore::Result TicketStore::storeBadLine(
    const QString& line, const QString& reason, const QDateTime& receivedAt, const QString& serial)
{
    Result r;
    db::Transaction tx(m_db);
    if (!tx.active()) {
        r.error = tx.lastError();
        return r;
    }
    bool ok = prepare(m_insertBad,
        QStringLiteral("INSERT INTO BadTicket (ReceivedAt, Line, Reason) VALUES (?, ?, ?)"), r.error);
    if (ok) {
        m_insertBad.bindValue(0, db::dateTimeValue(receivedAt));
        m_insertBad.bindValue(1, line);
        m_insertBad.bindValue(2, reason);
        ok = runInsert(m_insertBad, r);
    }
    if (ok && !serial.isEmpty())
        ok = setSerial(serial, r.error);
    return settle(tx, ok, r);
}

qint64 TicketStore::changeTickets(
    const QString& sql, db::OutboxOp op, const QString& condition, const QVariantList& values, QString& error)
{
    db::Transaction tx(m_db);
    if (!tx.active()) {
        error = tx.lastError();
        return -1;
    }
    // The central store's outbox learns of the change in the same
    // transaction, before it: a settled row may no longer match the
    // condition afterwards, a deleted one is gone.
    QString outboxError;
    if (db::recordOutboxWhere(m_db, op, condition, values, &outboxError) < 0) {
        error = outboxError;
        return -1;
    }
    QSqlQuery q(m_db);
    if (!q.prepare(sql)) {
        error = errorText(q.lastError());
        return -1;
    }
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) {
        error = errorText(q.lastError());
        return -1;
    }
    const qint64 changed = q.numRowsAffected();
    q.finish();
    if (!tx.commit()) {
        error = tx.lastError();
        return -1;
    }
    return changed;
}

qint64 TicketStore::settleTickets(const QString& condition, const QVariantList& values, QString& error)
{
    return changeTickets(QStringLiteral("UPDATE Bill SET Paid=1 WHERE ") + condition, db::OutboxOp::Update,
        condition, values, error);
}

qint64 TicketStore::deleteTickets(const QString& condition, const QVariantList& values, QString& error)
{
    return changeTickets(QStringLiteral("DELETE FROM Bill WHERE ") + condition, db::OutboxOp::Delete,
        condition, values, error);
}

std::optional<QString> TicketStore::loadLastSerial()
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT Value FROM TicketState WHERE CsIndex = ?")))
        return std::nullopt;
    q.bindValue(0, 1);
    if (!q.exec() || !q.next())
        return std::nullopt;
    const QVariant v = q.value(0);
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

} // namespace quorvel
