#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace quorvel::db {

// COPY ... FROM STDIN on an open QPSQL connection, which Qt's driver does
// not offer: the statement and the rows go through libpq's copy calls on
// the connection's own PGconn (libpq as loaded by the QPSQL plugin, looked
// up at run time like PostgresWatchdog's). Inside a transaction begun with
// db.transaction(), the rows are part of it.
class PostgresCopy {
public:
    // Whether db is an open QPSQL connection whose libpq has the copy calls.
    static bool available(const QSqlDatabase& db);

    // Runs statement (a COPY ... FROM STDIN) with rows as its data, in the
    // format the statement names. False with error set when the server
    // refuses the statement or any row; the transaction is then aborted.
    // The server's SQLSTATE of the refusal goes into *sqlState (empty when
    // the server sent none, e.g. a broken connection). The statement may
    // be several, separated by ';' (the simple protocol): the COPY among
    // them takes the rows, and every statement's answer is read. When
    // given, meanwhile runs once all the rows are sent and before the first
    // answer is read: local work that overlaps the server's.
    static bool copyIn(const QSqlDatabase& db, const QString& statement, const QByteArray& rows,
        QString& error, QString* sqlState = nullptr, const std::function<void()>& meanwhile = {});
};

} // namespace quorvel::db
