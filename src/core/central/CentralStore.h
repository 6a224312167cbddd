#pragma once

#include "central/CentralSettings.h"
#include "db/PostgresWatchdog.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace quorvel::central {

// One Bill row as the central table holds it (the columns of Bill, in
// bill.db's storage: money in ten-thousandths, StartTime as text).
struct CentralTicket {
    qint64 ID = 0;
    QVariant Caller, Acc, Recver, Dest, TShCls, StartTime, TimeLen, Inf, Feeratio, Total;
    bool Paid = false;
};

// What the central copy of one ticket becomes: the row as it stands, or
// gone.
struct CentralChange {
    qint64 id = 0;
    bool remove = false;
    // First stored since the last batch: most likely not in the central
    // table yet (a hint for the fastest way in; a wrong one costs a retry).
    bool fresh = false;
    CentralTicket row; // when !remove
};

// One Alert row of bill.db as the central table `alert` holds it. The
// times are "yyyy-MM-dd hh:mm:ss" text, or null.
struct CentralAlert {
    qint64 id = 0;
    qint64 ticketId = 0;
    QString rule;
    QVariant raisedAt;
    QString text;
    bool acknowledged = false;
    QVariant acknowledgedAt, acknowledgedBy;
};

// What one batch makes of the central rows of a site: the tickets' changes
// and the alerts as they stand (each ID at most once in each).
struct CentralBatch {
    std::vector<CentralChange> tickets;
    std::vector<CentralAlert> alerts;
    // The fresh tickets in the form they travel in, made ahead of the write
    // by CentralStore::prepare (empty: made by the write itself).
    QByteArray freshRows;
};

// The central ticket store: a PostgreSQL database holding the table `bill`
// (every site's tickets, keyed by site and the site's own ticket ID), the
// table `alert` (every site's call alerts, keyed the same way) and the
// table `quorvel_site` (when each site last shipped). The program
// creates and upgrades both itself; the version is in `quorvel_schema`.
// Nothing waits on the server without limit: the connection attempt, every
// statement (and its wait for a lock) and the wait for any answer at all
// are bounded, and a statement that runs out of time fails like any other
// (trouble() says NotAnswering).
class CentralStore {
public:
    // Version of the central structure this program writes.
    static constexpr int kSchemaVersion = 2;

    // connectTimeoutSeconds bounds a connection attempt (libpq's
    // connect_timeout); statementTimeoutSeconds every statement on the
    // server (statement_timeout and lock_timeout), and, a few seconds later,
    // the wait for any answer at all.
    CentralStore(CentralSettings settings, std::optional<QString> password, int connectTimeoutSeconds = 10,
        int statementTimeoutSeconds = 30);
    ~CentralStore();
    CentralStore(const CentralStore&) = delete;
    CentralStore& operator=(const CentralStore&) = delete;

    // Whether Qt's PostgreSQL driver (QPSQL, Debian: libqt6sql6-psql) is there.
    static bool driverAvailable();

    // Opens the connection and brings the central structure to
    // kSchemaVersion (refusing a newer one). False with error set; the
    // connection is closed again then.
    bool connect(QString& error);
    bool isConnected() const { return m_connected; }
    void disconnect();
    // The password of the next connect() (central.pass read afresh).
    void setPassword(std::optional<QString> password) { m_password = std::move(password); }

    // What the last failure of connect() or apply() was.
    enum class Trouble {
        None,
        Unreachable,  // no connection came about (no server, no route, connect_timeout)
        LoginRefused, // the server refused the login: password, user, pg_hba.conf
        NotAnswering, // connected, but a statement ran out of time: a lock held
                      // too long, a server that stopped answering
        Failed,       // the server refused a statement, or the connection broke
    };
    Trouble trouble() const { return m_trouble; }

    // Makes the central rows of this site what changes say, in one
    // transaction: every row written with INSERT ... ON CONFLICT (site, id)
    // DO UPDATE, every removal a DELETE. Running the same changes twice
    // leaves the same rows. On failure nothing of them is kept centrally
    // and the connection is closed (the next connect() starts afresh).
    bool apply(const std::vector<CentralChange>& changes, QString& error);
    // The same for tickets and alerts together, in one transaction; an
    // alert is written with INSERT ... ON CONFLICT (site, id) DO UPDATE.
    // meanwhile, when given, runs exactly once during the call, whatever
    // becomes of the batch: while the server works on the batch's rows when
    // they go by COPY, else before the call returns.
    bool apply(const CentralBatch& batch, QString& error, const std::function<void()>& meanwhile = {});

    // Makes batch.freshRows for a store of the site: the part of the work
    // on a batch that needs no connection, for a thread of the caller's to
    // do ahead.
    static void prepare(CentralBatch& batch, const QString& site);

    QSqlDatabase database() const;
    const CentralSettings& settings() const { return m_settings; }

private:
    enum class Written { Done, Duplicate, Failed };
    // One attempt at apply(): the rows marked fresh straight into bill with
    // straight, else every row by INSERT ... ON CONFLICT.
    Written write(
        const CentralBatch& batch, bool straight, QString& error, const std::function<void()>& meanwhile);
    bool migrate(QString& error);
    bool fail(const QString& what, const QString& why, QString& error, Trouble trouble);
    // The next round trip to the server must end within the answer time.
    void expectAnswer();
    Trouble troubleOf(const QSqlError& e) const;
    QString reasonOf(const QSqlError& e) const;

    CentralSettings m_settings;
    std::optional<QString> m_password;
    int m_connectTimeout;
    int m_statementTimeout;
    QString m_name;
    bool m_connected = false;
    Trouble m_trouble = Trouble::None;
    db::PostgresWatchdog m_watchdog;
};

} // namespace quorvel::central
