#pragma once

#include "db/Outbox.h"
#include "tickets/RepeatFilter.h"
#include "tickets/TicketRecord.h"
#include "tickets/WriteTurns.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

namespace quorvel {

namespace db {
class Transaction;
}

// Durable writes of the ticket database. Every store is one transaction (the
// database layer's db::Transaction, BEGIN IMMEDIATE) that also records the
// ticket's serial in TicketState row 1 and, for a ticket, its serial and
// content in RecentTicket (the repeat filter's window), so after a crash at
// any moment the window holds a ticket exactly when its Bill row was stored.
// bill.db runs with WAL and synchronous=FULL: a commit that returns has
// reached the disk.
//
// The stores of tickets and bad lines take a short turn of the file's
// WriteTurns, so a settlement or deletion running in pieces on another
// connection of the program holds them up for one piece at the most.
//
// BadTicket holds a line once: a line that came before is counted on its
// row (Count, LastReceivedAt), not added again.
class TicketStore {
public:
    struct Result {
        bool ok = false;
        qint64 id = 0;     // the new row's ID (for a bad line counted again, its row's)
        QString error;     // why it failed
        bool added = true; // false: a bad line counted on the row it had already
    };

    // A bad line to keep, with how often it came since it was last written
    // and when; the store fills id and added.
    struct BadLine {
        QString line;
        QString reason;
        QDateTime firstAt;
        QDateTime lastAt;
        qint64 count = 1;
        qint64 id = 0;
        bool added = false;
    };

    explicit TicketStore(QSqlDatabase billDb);

    // Adds the Bill row of a classified ticket (Paid 0), sets TicketState
    // row 1 to its serial and, when it carries content, its RecentTicket
    // entry; all or nothing. forgetSerialOnly also removes the RecentTicket
    // rows without content (RepeatFilter::holdsSerialOnly).
    Result storeTicket(const TicketRecord& ticket, bool forgetSerialOnly = false);

    // Keeps the raw line of a ticket that does not decode, with the time it
    // was received and the reason (or counts it on its row when it came
    // before); sets TicketState row 1 to serial in the same transaction
    // unless serial is empty.
    Result storeBadLine(
        const QString& line, const QString& reason, const QDateTime& receivedAt, const QString& serial);
    // Keeps several bad lines in one transaction, each once (noise, which
    // carries no serial); fills their id and added. All or nothing.
    Result storeBadLines(std::vector<BadLine>& lines);

    // Settlement and deletion of the ticket pane: marks paid, or deletes,
    // every Bill row matching the condition (a BuildTicketFilter condition
    // and its bound values), in one transaction. The rows changed, or -1
    // with error set (nothing changed then). They take no turn: a caller
    // changing many rows does so in pieces, each in a long turn of its own.
    qint64 settleTickets(const QString& condition, const QVariantList& values, QString& error);
    qint64 deleteTickets(const QString& condition, const QVariantList& values, QString& error);

    // The serial in TicketState row 1; nullopt when there is none or it
    // cannot be read.
    std::optional<QString> loadLastSerial();
    // The repeat filter's window from RecentTicket; nullopt when it cannot be read.
    std::optional<std::vector<RecentTicket>> loadRecentTickets();

private:
    // Runs a bound insert: the new row's ID into r.id, or the error into r.error.
    static bool runInsert(QSqlQuery& insert, Result& r);
    // Ends the transaction: commits when everything so far went well, else
    // rolls back and leaves r failed.
    static Result settle(db::Transaction& tx, bool ok, Result r);
    bool prepare(QSqlQuery& query, const QString& sql, QString& error);
    bool setSerial(const QString& serial, QString& error);
    bool setRecent(const TicketRecord& ticket, qint64 billId, bool forgetSerialOnly, QString& error);
    // Adds the line's row, or counts it on the row it has already.
    bool keepBadLine(BadLine& bad, QString& error);
    bool run(QSqlQuery& query, QString& error);
    qint64 changeTickets(const QString& sql, db::OutboxOp op, const QString& condition,
        const QVariantList& values, QString& error);

    QSqlDatabase m_db;
    std::shared_ptr<WriteTurns> m_turns;
    QSqlQuery m_insertBill;
    QSqlQuery m_insertBad;
    QSqlQuery m_findBad;
    QSqlQuery m_countBad;
    QSqlQuery m_setState;
    QSqlQuery m_setRecent;
    QSqlQuery m_trimRecent;
};

} // namespace quorvel
