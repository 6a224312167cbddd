#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

namespace quorvel::db {

// Small helpers for keyed row access on both databases. Every value travels
// as a bound parameter; table and column names are identifiers written in
// code, and a name that is not a plain identifier is refused (and logged)
// instead of reaching the statement text.

// Column name and value, in the order they are written.
using ColumnValues = QList<std::pair<QString, QVariant>>;

// True for a name made only of letters (any script), digits and "_", not
// starting with a digit: the names of our tables and columns.
bool isPlainIdentifier(const QString& name);

// Prepares and runs a statement with its values bound in order ("?"
// placeholders). A failure is logged with the statement (never the values,
// which may be passwords) and returns false; the query keeps the error.
bool execBound(QSqlQuery& query, const QString& sql, const QVariantList& values = {});

// The first row whose keyColumn equals key, or nothing when there is no such
// row or the read fails (the failure is logged).
std::optional<QSqlRecord> readRow(
    QSqlDatabase db, const QString& table, const QString& keyColumn, const QVariant& key);

// One column of that row, or nothing.
std::optional<QVariant> readValue(QSqlDatabase db, const QString& table, const QString& keyColumn,
    const QVariant& key, const QString& column);

enum class RowResult { Changed, NotFound, Failed };

// Sets the given columns of every row whose keyColumn equals key. A missing
// row is NotFound: nothing is created.
RowResult updateRow(QSqlDatabase db, const QString& table, const QString& keyColumn, const QVariant& key,
    const ColumnValues& values);

// Adds a row and returns its rowid (for a table with an INTEGER PRIMARY KEY,
// such as Bill.ID, that is the key), or nothing when the insert fails.
std::optional<qint64> insertRow(QSqlDatabase db, const QString& table, const ColumnValues& values);

// A write transaction that rolls back unless committed. It begins with
// BEGIN IMMEDIATE, which takes the write lock at once: a locked database
// fails here, before anything is written, instead of at the first write or
// at the commit. Every failure is logged and its engine text kept in
// lastError().
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool active() const { return m_active; }
    // Commits; on failure rolls back and returns false.
    bool commit();
    void rollback();
    const QString& lastError() const { return m_error; }

private:
    bool run(const char* statement);

    QSqlDatabase m_db;
    bool m_active = false;
    QString m_error;
};

} // namespace quorvel::db
