#pragma once

#include "central/CentralStore.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <optional>

namespace quorvel::central {

// Drains bill.db's outbox (CentralOutbox) into the central store, oldest
// change first, one batch at a time (tickets and call alerts alike):
//   - first, one read of the oldest entries with the Bill rows they name (a
//     single statement, so one consistent snapshot; in WAL mode a read
//     never holds up the program that stores tickets);
//   - then the batch is written centrally in one PostgreSQL transaction;
//   - only after that commit, the entries are deleted from the outbox in
//     a short BEGIN IMMEDIATE transaction: while the server takes the next
//     batch's rows, or at once when nothing follows the batch.
// A crash between the commit and the trim ships the same entries again,
// which writes the same rows. While a batch is written centrally, the next
// one is read on a connection of its own (a thread of the shipper), and used
// only once the batch before it has reached the central store. The connection to bill.db waits at most a
// fraction of a second for a lock and never holds one while it talks to the
// central store.
class Shipper {
public:
    Shipper(QString dataDir, CentralStore& store, int batchSize = 500);
    ~Shipper();
    Shipper(const Shipper&) = delete;
    Shipper& operator=(const Shipper&) = delete;

    // Opens bill.db of the data directory (it must exist and carry the
    // outbox). False with error set.
    bool openLocal(QString& error);
    bool isLocalOpen() const { return m_open; }

    enum class Status {
        Shipped,     // a batch reached the central store
        Idle,        // the outbox is empty
        LocalError,  // bill.db could not be read or its outbox trimmed; try again later
        RemoteError, // the central store failed; nothing of the batch counts; reconnect
    };
    struct Step {
        Status status = Status::Idle;
        int shipped = 0;     // outbox entries shipped by this step
        qint64 backlog = -1; // entries left (-1: unknown)
        QString error;
    };
    // Ships one batch. The store must be connected.
    Step shipBatch();

    // Entries in the outbox not shipped yet, or -1 when it cannot be read.
    qint64 backlog();

    // Queues every Bill row for shipping (tickets stored before the outbox
    // existed, or a central store that lost its rows), in short
    // transactions. Returns the number queued, or -1 (error set).
    qint64 resync(QString& error);

private:
    class Reader;

    bool trimOutbox(qint64 upToSeq, QString& error);
    // Entries in the outbox after the Seq seq (-1: cannot be read).
    qint64 countAfter(qint64 seq);
    QSqlDatabase local() const;

    QString m_dataDir;
    CentralStore& m_store;
    int m_batchSize;
    QString m_name;
    bool m_open = false;
    bool m_hasAlerts = false; // bill.db has the table Alert
    // The last entry that reached the central store (removed from the
    // outbox or about to be): reads start after it.
    qint64 m_position = 0;
    std::unique_ptr<Reader> m_reader;
    // The entries up to this Seq are in the central store and still in the
    // outbox: removed during the next batch's write (else at the next try,
    // when bill.db was busy), or when there is nothing new.
    std::optional<qint64> m_pendingTrim;
};

} // namespace quorvel::central
