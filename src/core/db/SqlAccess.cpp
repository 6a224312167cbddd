/*
 * Builds single-table SELECT, UPDATE and INSERT statements from names passed in at run time, and
 * wraps write transactions. SQL cannot bind identifiers, so the row helpers run theirs through
 * checkNames and quoted before using the text, while values go separately through execBound. The
 * row helpers begin no transaction: a caller whose writes must stand or fall together keeps a
 * Transaction on the same connection around them, checks active() first and ends with commit().
 */
#include "db/SqlAccess.h"

#include "app/Log.h"
#include "db/SqlErrorText.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>

namespace quorvel::db {

namespace {

// Stops at the first bad name, so one refused call logs one line even when several names are
// wrong.
bool checkNames(const QStringList& names)
{
    for (const QString& n : names) {
        if (!isPlainIdentifier(n)) {
            qCWarning(lcDb).noquote()
                << "refused a table or column name that is not a plain identifier:" << n;
            return false;
        }
    }
    return true;
}

// Does no escaping of its own and relies on checkNames to rule out a quote inside the name.
// updateRow and insertRow quote their columns before that check, but drop the text unused when it
// fails. The quotes let a name that is also an SQL keyword work.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

bool isPlainIdentifier(const QString& name)
{
    // Compiled once and shared by later calls. \p{L} takes letters of any script, so 主叫 and _x1
    // pass, while 1x and a.b do not. The limit of 64 below counts UTF-16 units.
    static const QRegularExpression re(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]*$"));
    return !name.isEmpty() && name.size() <= 64 && re.match(name).hasMatch();
}

bool execBound(QSqlQuery& query, const QString& sql, const QVariantList& values)
{
    if (!query.prepare(sql)) {
        qCWarning(lcDb).noquote() << "cannot prepare" << sql << ":" << query.lastError().text();
        return false;
    }
    // Positions start at 0 and follow the "?" marks from left to right, so the caller's list must
    // have the order of the statement text.
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec()) {
        qCWarning(lcDb).noquote() << "statement failed:" << sql << ":" << query.lastError().text();
        return false;
    }
    return true;
}

std::optional<QSqlRecord> readRow(
    QSqlDatabase db, const QString& table, const QString& keyColumn, const QVariant& key)
{
    if (!checkNames({ table, keyColumn }))
        return std::nullopt;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql
        = QStringLiteral("SELECT * FROM %1 WHERE %2 = ? LIMIT 1").arg(quoted(table), quoted(keyColumn));
    if (!execBound(q, sql, { key }) || !q.next())
        return std::nullopt;
    // The record holds its own copy of the names and values and stays valid after q is gone.
    return q.record();
}

std::optional<QVariant> readValue(QSqlDatabase db, const QString& table, const QString& keyColumn,
    const QVariant& key, const QString& column)
{
    if (!checkNames({ table, keyColumn, column }))
        return std::nullopt;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1")
                            .arg(quoted(column), quoted(table), quoted(keyColumn));
    if (!execBound(q, sql, { key }) || !q.next())
        return std::nullopt;
    // A NULL in the column comes back as a filled optional holding a null QVariant, which a caller
    // can tell from the empty optional of a missing row.
    return q.value(0);
}

RowResult updateRow(QSqlDatabase db, const QString& table, const QString& keyColumn, const QVariant& key,
    const ColumnValues& values)
{
    QStringList names { table, keyColumn };
    QStringList sets;
    QVariantList bound;
    // sets and bound grow in step, and the key is appended last because WHERE follows SET. Columns
    // A and B give SET "A" = ?, "B" = ? WHERE "K" = ? with the values a, b, key.
    for (const auto& [column, value] : values) {
        names << column;
        sets << quoted(column) + QStringLiteral(" = ?");
        bound << value;
    }
    // Without columns the SET list would be empty, which is not valid SQL.
    if (values.isEmpty() || !checkNames(names))
        return RowResult::Failed;
    bound << key;
    QSqlQuery q(db);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                            .arg(quoted(table), sets.join(QStringLiteral(", ")), quoted(keyColumn));
    if (!execBound(q, sql, bound))
        return RowResult::Failed;
    // SQLite counts the rows the WHERE matched, so writing values a row already has still gives
    // Changed.
    return q.numRowsAffected() > 0 ? RowResult::Changed : RowResult::NotFound;
}

std::optional<qint64> insertRow(QSqlDatabase db, const QString& table, const ColumnValues& values)
{
    QStringList names { table };
    QStringList columns;
    QStringList marks;
    QVariantList bound;
    for (const auto& [column, value] : values) {
        names << column;
        columns << quoted(column);
        marks << QStringLiteral("?");
        bound << value;
    }
    if (!checkNames(names))
        return std::nullopt;
    // SQLite accepts no empty column list, so a row made wholly of defaults needs its own form.
    const QString sql = values.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table))
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(quoted(table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    QSqlQuery q(db);
    if (!execBound(q, sql, bound))
        return std::nullopt;
    // The engine's own answer: the driver's lastInsertId() cannot tell a
    // rowid of 0 (SysPara row 0, port 0) from none.
    QSqlQuery idQuery(db);
    // last_insert_rowid() belongs to the connection, so this must run on the same db and before
    // another insert there.
    if (!idQuery.exec(QStringLiteral("SELECT last_insert_rowid()")) || !idQuery.next()) {
        qCWarning(lcDb).noquote() << "no row id after" << sql << ":" << idQuery.lastError().text();
        return std::nullopt;
    }
    return idQuery.value(0).toLongLong();
}

// A failed begin leaves m_active false and throws nothing. A caller that wrote on regardless would
// have its statements take effect one by one, with nothing to roll back.
Transaction::Transaction(QSqlDatabase db)
    : m_db(std::move(db))
{
    if (!m_db.isOpen()) {
        m_error = QStringLiteral("database is not open");
        return;
    }
    m_active = run("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (m_active)
        rollback();
}

bool Transaction::run(const char* statement)
{
    QSqlQuery q(m_db);
    if (q.exec(QString::fromLatin1(statement)))
        return true;
    const QSqlError e = q.lastError();
    m_error = sqlErrorText(e);
    // A locked database is the caller's to report (a ticket store retries
    // at every repeat of the exchange); a failed commit or rollback is rare
    // and always worth a line.
    if (qstrcmp(statement, "BEGIN IMMEDIATE") == 0)
        qCDebug(lcDb).noquote() << statement << "failed:" << m_error;
    else
        qCWarning(lcDb).noquote() << statement << "failed:" << m_error;
    return false;
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    // Cleared before COMMIT runs, so that the destructor does not roll back again after either
    // outcome.
    m_active = false;
    if (run("COMMIT"))
        return true;
    // After a failed COMMIT the engine may have rolled back already; a
    // second ROLLBACK then only reports that no transaction is active.
    QSqlQuery q(m_db);
    // Sent past run() so that lastError() keeps the reason the COMMIT failed and the expected
    // error here is not logged.
    q.exec(QStringLiteral("ROLLBACK"));
    return false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    const QString kept = m_error;
    run("ROLLBACK");
    if (!kept.isEmpty())
        m_error = kept; // the cause of the rollback is the more useful text
}

} // namespace quorvel::db
