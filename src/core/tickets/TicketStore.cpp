#include "tickets/TicketStore.h"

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

bool run(QSqlDatabase& db, const QString& sql, QString& error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    error = errorText(q.lastError());
    return false;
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

bool TicketStore::begin(QString& error)
{
    if (!m_db.isOpen()) {
        error = QStringLiteral("ticket database is not open");
        return false;
    }
    // IMMEDIATE takes the write lock now, so a locked database fails here
    // before anything is written.
    return run(m_db, QStringLiteral("BEGIN IMMEDIATE"), error);
}

bool TicketStore::commit(QString& error)
{
    return run(m_db, QStringLiteral("COMMIT"), error);
}

void TicketStore::rollback()
{
    QString ignored;
    // After a failed COMMIT SQLite may already have rolled back; ROLLBACK then
    // reports "no transaction is active", which is harmless.
    run(m_db, QStringLiteral("ROLLBACK"), ignored);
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
    if (!begin(r.error))
        return r;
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
        ok = runInsert(m_insertBill, r);
    }
    return settle(ok && setSerial(t.serial, r.error), r);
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

TicketStore::Result TicketStore::settle(bool ok, Result r)
{
    if (ok && commit(r.error)) {
        r.ok = true;
        return r;
    }
    rollback();
    r.id = 0;
    return r;
}

TicketStore::Result TicketStore::storeBadLine(
    const QString& line, const QString& reason, const QDateTime& receivedAt, const QString& serial)
{
    Result r;
    if (!begin(r.error))
        return r;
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
    return settle(ok, r);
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
