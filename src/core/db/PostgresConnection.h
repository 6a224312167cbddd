#pragma once

#include "db/SqlErrorText.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel::db {

// Where a PostgreSQL server is reached: the fields of central.ini and the
// password of central.pass (none: libpq looks in PGPASSFILE / ~/.pgpass).
struct PostgresEndpoint {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    std::optional<QString> password;
    QString sslMode = QStringLiteral("prefer");
    QString sslRootCert;
};

// Opens the connection `name` with Qt's QPSQL driver: TLS as sslMode and
// sslRootCert say, the libpq options given as "key=value" (connect_timeout,
// application_name, keepalives, ...). Every option it writes must be one
// clean word: an empty value, a blank, a quote, a backslash, a ';' or a
// control character is refused, as is a control character in the host,
// database, user or password. False with the reason in error: such an
// option, no driver, or the server's refusal.
bool openPostgres(
    const QString& name, const PostgresEndpoint& endpoint, const QStringList& options, QString& error);

// The text of a driver error, on one line: sqlErrorText, under the name the
// central store's code still calls it by.
inline QString postgresErrorText(const QSqlError& e)
{
    return sqlErrorText(e);
}

// Whether the server (or libpq, for want of a password) refused the login
// itself: a wrong password, no password, a user pg_hba.conf turns away. A
// failed connection carries no SQLSTATE, so this goes by libpq's and the
// server's texts.
bool isRefusedLogin(const QString& errorText);

// Whether a statement failed because it ran out of time on the server: its
// statement_timeout or lock_timeout (SQLSTATE 57014, 55P03).
bool isServerTimeout(const QSqlError& e);

} // namespace quorvel::db
