#pragma once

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
// sslRootCert say, the libpq options given (connect_timeout,
// application_name, keepalives, ...). False with the reason in error: no
// driver, an option that would spill into the next libpq word, or the
// server's refusal.
bool openPostgres(
    const QString& name, const PostgresEndpoint& endpoint, const QStringList& options, QString& error);

// The text of a driver error, on one line.
QString postgresErrorText(const QSqlError& e);

} // namespace quorvel::db
