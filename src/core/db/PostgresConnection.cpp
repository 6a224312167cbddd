#include "db/PostgresConnection.h"

#include <QSqlError>

namespace quorvel::db {

namespace {

// libpq takes the options as key=value words; a value with a blank or a
// quote would spill into the next one.
bool plainOption(const QString& value)
{
    for (const QChar c : value) {
        if (c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('\\') || c == QLatin1Char(';'))
            return false;
    }
    return true;
}

} // namespace

QString postgresErrorText(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    // libpq's texts run over several lines; a log line is one.
    return text.isEmpty() ? QStringLiteral("unknown database error") : text.simplified();
}

bool openPostgres(
    const QString& name, const PostgresEndpoint& endpoint, const QStringList& options, QString& error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        error = QStringLiteral("Qt's PostgreSQL driver QPSQL is not installed (Debian: libqt6sql6-psql)");
        return false;
    }
    if (!plainOption(endpoint.sslMode) || !plainOption(endpoint.sslRootCert)) {
        error = QStringLiteral("central.ini: sslmode and sslrootcert must be without blanks or quotes");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(endpoint.host);
    db.setPort(endpoint.port);
    db.setDatabaseName(endpoint.database);
    db.setUserName(endpoint.user);
    if (endpoint.password)
        db.setPassword(*endpoint.password);
    QStringList all = options;
    all << QStringLiteral("sslmode=") + endpoint.sslMode;
    if (!endpoint.sslRootCert.isEmpty())
        all << QStringLiteral("sslrootcert=") + endpoint.sslRootCert;
    db.setConnectOptions(all.join(QLatin1Char(';')));
    if (!db.open()) {
        error = postgresErrorText(db.lastError());
        return false;
    }
    return true;
}

} // namespace quorvel::db
