#include "tickets/TicketSource.h"

#include "db/SqlErrorText.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>

namespace quorvel {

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
            error = db::sqlErrorText(db.lastError());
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
    QString why;
    if (!db::openPostgres(name, m_central,
            { QStringLiteral("connect_timeout=10"), QStringLiteral("application_name=quorvel-head-office") },
            why)) {
        error = QStringLiteral("cannot connect to the central store: ") + why;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(name, false);
    // Every transaction of the session is read-only: the server itself
    // refuses any write through it.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SET default_transaction_read_only = on"))) {
        error
            = QStringLiteral("cannot make the central session read-only: ") + db::sqlErrorText(q.lastError());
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
