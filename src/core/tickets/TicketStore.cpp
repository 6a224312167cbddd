/*
 * Stores tickets and bad lines as chains of steps: a store takes a turn, opens a transaction, runs
 * the helpers while ok stays true, and hands the outcome to settle, which commits or undoes the
 * lot. The helpers open no transaction of their own, so they belong inside a store. Their
 * statements are kept as members and prepared once, then only bound again. Settlement and deletion
 * go through changeTickets instead, with a transaction and a statement of their own, and the two
 * load methods only read.
 */
#include "tickets/TicketStore.h"

#include "db/Outbox.h"
#include "db/SqlAccess.h"
#include "db/SqlErrorText.h"
#include "db/SqlValues.h"

#include <QSqlError>
#include <QVariant>

namespace quorvel {

// m_db must stay declared ahead of the other members: they are initialised in declaration order
// and built from it. The queries hold no SQL yet; prepare gives each its text on first use.
TicketStore::TicketStore(QSqlDatabase billDb)
    : m_db(std::move(billDb))
    , m_turns(WriteTurns::forDatabase(m_db))
    , m_insertBill(m_db)
    , m_insertBad(m_db)
    , m_findBad(m_db)
    , m_countBad(m_db)
    , m_setState(m_db)
    , m_setRecent(m_db)
    , m_trimRecent(m_db)
{ }

// Does not finish the query: callers still read a row or the new ID from it and call finish()
// themselves.
bool TicketStore::run(QSqlQuery& query, QString& error)
{
    const bool ok = query.exec();
    if (!ok)
        error = db::sqlErrorText(query.lastError());
    return ok;
}

// Reuses the statement when the query already carries this very text, so a caller must pass the
// same SQL for the same member every time to gain from it.
bool TicketStore::prepare(QSqlQuery& query, const QString& sql, QString& error)
{
    if (query.lastQuery() == sql)
        return true;
    query = QSqlQuery(m_db);
    if (query.prepare(sql))
        return true;
    // The error is read before the object is replaced, which would drop it. A failed query can
    // still report sql from lastQuery(), and the test above would then take it for a prepared one.
    error = db::sqlErrorText(query.lastError());
    query = QSqlQuery(m_db); // prepare again next time
    return false;
}

// The key is the constant 1, so the first call creates the row and later ones replace it. An empty
// serial is written too; storeBadLine tests for that before it calls.
bool TicketStore::setSerial(const QString& serial, QString& error)
{
    if (!prepare(m_setState,
            QStringLiteral("INSERT OR REPLACE INTO TicketState (CsIndex, Value) VALUES (1, ?)"), error))
        return false;
    m_setState.bindValue(0, serial);
    const bool ok = m_setState.exec();
    if (!ok)
        error = db::sqlErrorText(m_setState.lastError());
    m_setState.finish();
    return ok;
}

bool TicketStore::setRecent(const TicketRecord& t, qint64 billId, bool forgetSerialOnly, QString& error)
{
    // Runs ahead of the early return below, so the rows without content go even when this ticket
    // adds no row itself.
    if (forgetSerialOnly) {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("DELETE FROM RecentTicket WHERE Content IS NULL"))) {
            error = db::sqlErrorText(q.lastError());
            return false;
        }
    }
    if (t.serial.isEmpty() || t.content.isEmpty())
        return true;
    if (!prepare(m_setRecent,
            QStringLiteral("INSERT INTO RecentTicket (Serial, Content, BillID) VALUES (?, ?, ?)"), error))
        return false;
    m_setRecent.bindValue(0, t.serial);
    m_setRecent.bindValue(1, t.content);
    m_setRecent.bindValue(2, billId);
    bool ok = run(m_setRecent, error);
    // Read before finish(): the SQLite driver gives the last ID only while the query is active.
    const qint64 seq = ok ? m_setRecent.lastInsertId().toLongLong() : 0;
    m_setRecent.finish();
    // The window keeps the newest RepeatFilter::kWindow rows.
    if (ok && prepare(m_trimRecent, QStringLiteral("DELETE FROM RecentTicket WHERE Seq <= ?"), error)) {
        // Were the window 100 and the new Seq 250, rows up to 150 would go and 151 to 250 stay,
        // which is 100 rows when Seq has no gaps.
        m_trimRecent.bindValue(0, seq - RepeatFilter::kWindow);
        ok = run(m_trimRecent, error);
        m_trimRecent.finish();
    } else {
        // Reached when the insert failed or the trim could not be prepared; either way storeTicket
        // then undoes the Bill row as well.
        ok = false;
    }
    return ok;
}

TicketStore::Result TicketStore::storeTicket(const TicketRecord& t, bool forgetSerialOnly)
{
    Result r;
    // Declared before the transaction, so it is destroyed after it: the next writer gets its turn
    // only once this transaction has ended.
    const WriteTurns::Turn turn(m_turns.get(), WriteTurns::Kind::Short);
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
        // An empty Acc is stored as NULL, not as empty text.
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
        // The insert has to come first, because the outbox entry refers to the new row by r.id.
        ok = runInsert(m_insertBill, r) && db::recordOutbox(m_db, db::OutboxOp::Insert, r.id, &r.error);
    }
    return settle(tx, ok && setSerial(t.serial, r.error) && setRecent(t, r.id, forgetSerialOnly, r.error), r);
}

bool TicketStore::runInsert(QSqlQuery& insert, Result& r)
{
    const bool ok = insert.exec();
    if (ok)
        r.id = insert.lastInsertId().toLongLong();
    else
        r.error = db::sqlErrorText(insert.lastError());
    insert.finish();
    return ok;
}

// Takes r by value and returns it with ok set only after a successful commit, so ok never stands
// for a row that is not stored.
TicketStore::Result TicketStore::settle(db::Transaction& tx, bool ok, Result r)
{
    if (ok && tx.commit()) {
        r.ok = true;
        return r;
    }
    if (ok)
        r.error = tx.lastError(); // the commit failed
    // Also needed after a failed commit, which can leave the SQLite transaction open. The ID is
    // cleared because its row no longer exists.
    tx.rollback();
    r.id = 0;
    return r;
}

// Looks the line up, then counts or inserts. The caller's immediate transaction keeps other
// connections from writing between the two, so they cannot add the same line in that gap.
bool TicketStore::keepBadLine(BadLine& bad, QString& error)
{
    // The newest row of the same line, if any (idxBadTicketLine).
    if (!prepare(m_findBad, QStringLiteral("SELECT max(ID) FROM BadTicket WHERE Line = ?"), error))
        return false;
    m_findBad.bindValue(0, bad.line);
    if (!run(m_findBad, error))
        return false;
    // max() yields a row even when nothing matches, holding NULL, so the test below is on the
    // value and not on next(). The value is copied out before finish() ends the read.
    const QVariant found = m_findBad.next() ? m_findBad.value(0) : QVariant();
    m_findBad.finish();

    if (!found.isNull()) {
        if (!prepare(m_countBad,
                QStringLiteral("UPDATE BadTicket SET Count = Count + ?, LastReceivedAt = ? WHERE ID = ?"),
                error))
            return false;
        // A row at Count 4 that meets bad.count 3 ends at 7. ReceivedAt and Reason keep what the
        // first arrival wrote.
        m_countBad.bindValue(0, bad.count);
        m_countBad.bindValue(1, db::dateTimeValue(bad.lastAt));
        m_countBad.bindValue(2, found);
        const bool ok = run(m_countBad, error);
        m_countBad.finish();
        bad.id = found.toLongLong();
        bad.added = false;
        return ok;
    }
    if (!prepare(m_insertBad,
            QStringLiteral("INSERT INTO BadTicket (ReceivedAt, Line, Reason, Count, LastReceivedAt) "
                           "VALUES (?, ?, ?, ?, ?)"),
            error))
        return false;
    m_insertBad.bindValue(0, db::dateTimeValue(bad.firstAt));
    m_insertBad.bindValue(1, bad.line);
    m_insertBad.bindValue(2, bad.reason);
    m_insertBad.bindValue(3, bad.count);
    // LastReceivedAt stays NULL for a line that came once; a later arrival fills it through the
    // update above.
    m_insertBad.bindValue(
        4, bad.count > 1 ? db::dateTimeValue(bad.lastAt) : QVariant(QMetaType::fromType<QString>()));
    Result r;
    const bool ok = runInsert(m_insertBad, r);
    if (!ok)
        error = r.error;
    bad.id = r.id;
    bad.added = ok;
    return ok;
}

TicketStore::Result TicketStore::storeBadLine(
    const QString& line, const QString& reason, const QDateTime& receivedAt, const QString& serial)
{
    Result r;
    const WriteTurns::Turn turn(m_turns.get(), WriteTurns::Kind::Short);
    db::Transaction tx(m_db);
    if (!tx.active()) {
        r.error = tx.lastError();
        return r;
    }
    // Both times are the same and count keeps its default of 1, so this adds one to a known line
    // or inserts a row with Count 1.
    BadLine bad { line, reason, receivedAt, receivedAt };
    bool ok = keepBadLine(bad, r.error);
    r.id = bad.id;
    r.added = bad.added;
    if (ok && !serial.isEmpty())
        ok = setSerial(serial, r.error);
    return settle(tx, ok, r);
}

TicketStore::Result TicketStore::storeBadLines(std::vector<BadLine>& lines)
{
    Result r;
    const WriteTurns::Turn turn(m_turns.get(), WriteTurns::Kind::Short);
    db::Transaction tx(m_db);
    if (!tx.active()) {
        r.error = tx.lastError();
        return r;
    }
    bool ok = true;
    // Two equal lines in one batch work: the second finds the row the first has just added in this
    // transaction and counts on it. The first failure stops the loop, and settle undoes the lines
    // before it.
    for (BadLine& bad : lines) {
        if (!(ok = keepBadLine(bad, r.error)))
            break;
    }
    return settle(tx, ok, r);
}

// The condition is used twice with the same values, once for the outbox and once in sql. The
// placeholders in sql must therefore be exactly the condition's, in the same order.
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
        error = db::sqlErrorText(q.lastError());
        return -1;
    }
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) {
        error = db::sqlErrorText(q.lastError());
        return -1;
    }
    // Read before finish(), since an inactive query reports -1, which callers take for a failure.
    const qint64 changed = q.numRowsAffected();
    q.finish();
    if (!tx.commit()) {
        error = tx.lastError();
        return -1;
    }
    return changed;
}

// Paid=1 is a literal, so the first placeholder is still the condition's. Rows already paid count
// as changed too unless the condition excludes them. An empty condition makes the SQL invalid and
// gives -1; it does not settle everything.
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

// The inner query picks the newest rows and the outer one puts them back in order of arrival: with
// a window of 3 and Seq 5 to 9 it takes 9, 8, 7 and returns 7, 8, 9. An empty table gives an empty
// vector, not nullopt.
std::optional<std::vector<RecentTicket>> TicketStore::loadRecentTickets()
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!db::execBound(q,
            QStringLiteral("SELECT Serial, Content, BillID FROM (SELECT Seq, Serial, Content, BillID "
                           "FROM RecentTicket ORDER BY Seq DESC LIMIT ?) ORDER BY Seq"),
            { RepeatFilter::kWindow }))
        return std::nullopt;
    std::vector<RecentTicket> out;
    while (q.next()) {
        RecentTicket e;
        e.serial = q.value(0).toString();
        // A NULL content leaves the field at its default, which keeps a row that holds only a
        // serial apart from one with content.
        if (!q.value(1).isNull())
            e.content = q.value(1).toString();
        e.billId = q.value(2).toLongLong();
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace quorvel
