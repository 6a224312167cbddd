#pragma once

#include "db/Outbox.h"
#include "tickets/TicketRecord.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <optional>

namespace quorvel {

namespace db {
class Transaction;
}

// Durable writes of the ticket database. Every store is one transaction (the
// database layer's db::Transaction, BEGIN IMMEDIATE) that
// also records the ticket's serial in TicketState row 1, so after a crash at
// any moment the stored serial names exactly the last ticket in Bill (or in
// BadTicket). bill.db runs with WAL and synchronous=FULL: a commit that
// returns has reached the disk.
class TicketStore {
public:
    struct Result {
        bool ok = false;
        qint64 id = 0; // the new row's ID
        QString error; // why it failed
    };

    explicit TicketStore(QSqlDatabase billDb);

    // Adds the Bill row of a classified ticket (Paid 0) and sets TicketState
    // row 1 to its serial, both or neither.
    Result storeTicket(const TicketRecord& ticket);

    // Keeps the raw line of a ticket that does not decode, with the time it
    // was received and the reason; sets TicketState row 1 to serial in the
    // same transaction unless serial is empty.
    Result storeBadLine(
        const QString& line, const QString& reason, const QDateTime& receivedAt, const QString& serial);

    // Settlement and deletion of the ticket pane: marks paid, or deletes,
    // every Bill row matching the condition (a BuildTicketFilter condition
    // and its bound values), in one transaction. The rows changed, or -1
    // with error set (nothing changed then).
    qint64 settleTickets(const QString& condition, const QVariantList& values, QString& error);
    qint64 deleteTickets(const QString& condition, const QVariantList& values, QString& error);

    // The serial in TicketState row 1; nullopt when there is none or it
    // cannot be read.
    std::optional<QString> loadLastSerial();

private:
    // Runs a bound insert: the new row's ID into r.id, or the error into r.error.
    static bool runInsert(QSqlQuery& insert, Result& r);
    // Ends the transaction: commits when everything so far went well, else
    // rolls back and leaves r failed.
    static Result settle(db::Transaction& tx, bool ok, Result r);
    bool prepare(QSqlQuery& query, const QString& sql, QString& error);
    bool setSerial(const QString& serial, QString& error);
    qint64 changeTickets(const QString& sql, db::OutboxOp op, const QString& condition,
        const QVariantList& values, QString& error);

    QSqlDatabase m_db;
    QSqlQuery m_insertBill;
    QSqlQuery m_insertBad;
    QSqlQuery m_setState;
};

} // namespace quorvel
