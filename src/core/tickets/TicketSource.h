#pragma once

#include "db/PostgresConnection.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace quorvel {

// Where a central store is reached (the fields of central.ini, the
// password of central.pass).
using CentralConnection = db::PostgresEndpoint;

// The database the ticket pane reads: the site's bill.db (SQLite), or the
// central store's table `bill` (PostgreSQL, every site's tickets, read
// only). Everything in which the two engines differ is here: how a read
// connection is opened and the few terms of the ticket queries that are
// not the same SQL on both. The pane's queries are built from these and
// bind every value.
class TicketSource {
public:
    enum class Engine { Sqlite, Postgres };

    TicketSource() = default;
    // The site's bill.db.
    TicketSource(QString billPath); // NOLINT: a path is a site's source
    static TicketSource central(CentralConnection connection);

    Engine engine() const { return m_engine; }
    bool isCentral() const { return m_engine == Engine::Postgres; }
    // Settlement and deletion write the site's own bill.db only.
    bool writable() const { return !isCentral(); }
    const QString& billPath() const { return m_billPath; }
    const CentralConnection& centralConnection() const { return m_central; }

    // Adds a connection of this name and opens it read-only (bill.db with
    // mode=ro; the central session with default_transaction_read_only).
    // False with error set; the connection stays added either way.
    bool openReadOnly(const QString& name, QString& error) const;

    // --- terms of the ticket queries --------------------------------------

    // After "FROM Bill": keeps the engine from walking an index (SQLite's
    // NOT INDEXED / INDEXED BY); nothing where the planner takes no hints.
    QString notIndexed() const;
    QString indexedBy(const QString& index) const;
    // The ID column where its own index must not serve the condition
    // (SQLite's "+ID").
    QString plainId() const;
    // A text column read as its UTF-8 bytes (the value converts to a
    // QByteArray either way).
    QString bytes(const QString& column) const;
    // A money expression as ten-thousandths (the central column is
    // numeric(19,4)).
    QString money(const QString& expr) const;
    // StartTime as the stored text "YYYY-MM-DD HH:MM:SS".
    QString timeText(const QString& column) const;
    // The settlement state as 0 or 1 (central: a boolean).
    QString paid() const;
    // Whether a connection may keep a scratch table (the central session
    // is read-only).
    bool hasScratchTables() const { return !isCentral(); }

private:
    Engine m_engine = Engine::Sqlite;
    QString m_billPath;
    CentralConnection m_central;
};

} // namespace quorvel
