#pragma once

#include "central/CentralSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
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
    CentralTicket row; // when !remove
};

// The central ticket store: a PostgreSQL database holding the table `bill`
// (every site's tickets, keyed by site and the site's own ticket ID) and
// the table `quorvel_site` (when each site last shipped). The program
// creates and upgrades both itself; the version is in `quorvel_schema`.
class CentralStore {
public:
    // Version of the central structure this program writes.
    static constexpr int kSchemaVersion = 1;

    CentralStore(CentralSettings settings, std::optional<QString> password, int connectTimeoutSeconds = 10);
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

    // Makes the central rows of this site what changes say, in one
    // transaction: every row written with INSERT ... ON CONFLICT (site, id)
    // DO UPDATE, every removal a DELETE. Running the same changes twice
    // leaves the same rows. On failure nothing of them is kept centrally
    // and the connection is closed (the next connect() starts afresh).
    bool apply(const std::vector<CentralChange>& changes, QString& error);

    QSqlDatabase database() const;
    const CentralSettings& settings() const { return m_settings; }

private:
    bool migrate(QString& error);
    bool fail(const QString& what, const QString& why, QString& error);

    CentralSettings m_settings;
    std::optional<QString> m_password;
    int m_connectTimeout;
    QString m_name;
    bool m_connected = false;
};

} // namespace quorvel::central
