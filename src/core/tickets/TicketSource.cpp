#include "tickets/TicketSource.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>

namespace quorvel {

namespace {

QString errorText(const QSqlError& e)
{
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text.simplified();
}

// A libpq option value must not spill into the next key=value word.
bool plainOption(const QString& value)
{
    for (const QChar c : value) {
        if (c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('\\') || c == QLatin1Char(';'))
            return false;
    }
    return true;
}

} // namespace

TicketSource::TicketSource(QString billPath)
    : m_billPath(std::move(billPath))
{ }

TicketSource TicketSource::central(CentralConnection connection)
{
    TicketSource s;
    s.m_engine = Engine::Postgres;
    s.m_central = std::move(connection);
    return s;
}

bool TicketSource::openReadOnly(const QString& name, QString& error) const
{
    if (!isCentral()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        const QString uri
            = QUrl::fromLocalFile(QFileInfo(m_billPath).absoluteFilePath()).toString(QUrl::FullyEncoded);
        // mode=ro: never creates the file, never writes it. The busy timeout
        // covers the moment a checkpoint holds the write-ahead log's index.
        db.setDatabaseName(uri + QStringLiteral("?mode=ro"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            error = errorText(db.lastError());
            return false;
        }
        QSqlQuery q(db);
        // Sorting and grouping stay in memory. A small page cache recycles its
        // pages: a large one allocates a page for every page a scan reads, and
        // the engine's allocator takes one lock for the whole process, so
        // connections scanning side by side would wait on each other.
        q.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
        q.exec(QStringLiteral("PRAGMA cache_size=100"));
        return true;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        error = QStringLiteral("Qt's PostgreSQL driver QPSQL is not installed (Debian: libqt6sql6-psql)");
        return false;
    }
    if (!plainOption(m_central.sslMode) || !plainOption(m_central.sslRootCert)) {
        error = QStringLiteral("central.ini: sslmode and sslrootcert must be without blanks or quotes");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(m_central.host);
    db.setPort(m_central.port);
    db.setDatabaseName(m_central.database);
    db.setUserName(m_central.user);
    if (m_central.password)
        db.setPassword(*m_central.password);
    QStringList options = { QStringLiteral("sslmode=") + m_central.sslMode,
        QStringLiteral("connect_timeout=10"), QStringLiteral("application_name=quorvel-head-office") };
    if (!m_central.sslRootCert.isEmpty())
        options << QStringLiteral("sslrootcert=") + m_central.sslRootCert;
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        error = QStringLiteral("cannot connect to the central store: ") + errorText(db.lastError());
        return false;
    }
    // Every transaction of the session is read-only: the server itself
    // refuses any write through it.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SET default_transaction_read_only = on"))) {
        error = QStringLiteral("cannot make the central session read-only: ") + errorText(q.lastError());
        db.close();
        return false;
    }
    return true;
}

QString TicketSource::notIndexed() const
{
    return isCentral() ? QString() : QStringLiteral(" NOT INDEXED");
}

QString TicketSource::indexedBy(const QString& index) const
{
    return isCentral() ? QString() : QStringLiteral(" INDEXED BY ") + index;
}

QString TicketSource::plainId() const
{
    return isCentral() ? QStringLiteral("ID") : QStringLiteral("+ID");
}

QString TicketSource::bytes(const QString& column) const
{
    return isCentral() ? column : QStringLiteral("CAST(") + column + QStringLiteral(" AS BLOB)");
}

QString TicketSource::money(const QString& expr) const
{
    return isCentral() ? QStringLiteral("CAST(") + expr + QStringLiteral(" * 10000 AS bigint)") : expr;
}

QString TicketSource::timeText(const QString& column) const
{
    return isCentral() ? QStringLiteral("to_char(") + column + QStringLiteral(", 'YYYY-MM-DD HH24:MI:SS')")
                       : column;
}

QString TicketSource::paid() const
{
    return isCentral() ? QStringLiteral("CAST(Paid AS integer)") : QStringLiteral("Paid");
}

} // namespace quorvel
