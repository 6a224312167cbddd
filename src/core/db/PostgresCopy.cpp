/*
 * Feeds a block of rows to a COPY statement by calling libpq directly on the connection that a
 * QSqlDatabase already holds. The libpq functions are looked up once and kept in a shared table,
 * and the raw connection pointer is taken out of the driver's handle. A copy then runs in a fixed
 * order: start the statement, send the rows in pieces, end the copy, run the caller's overlapping
 * work, read the results. The order matters because libpq accepts no other command on the
 * connection until the copy is ended and its results are read.
 */
#include "db/PostgresCopy.h"

#include <QLibrary>
#include <QSqlDriver>
#include <QVariant>

namespace quorvel::db {

namespace {

// libpq's ExecStatusType values used here.
constexpr int kCommandOk = 1; // PGRES_COMMAND_OK
constexpr int kCopyIn = 4;    // PGRES_COPY_IN

// The calls of libpq the copy needs, from the libpq that Qt's QPSQL plugin
// has loaded (nothing of ours links libpq).
struct Libpq {
    using Exec = void* (*)(void* conn, const char* query);
    using ResultStatus = int (*)(const void* result);
    using ResultError = const char* (*)(const void* result);
    using Clear = void (*)(void* result);
    using PutCopyData = int (*)(void* conn, const char* buffer, int bytes);
    using PutCopyEnd = int (*)(void* conn, const char* errorMessage);
    using GetResult = void* (*)(void* conn);
    using ErrorMessage = const char* (*)(const void* conn);
    using ResultErrorField = const char* (*)(const void* result, int field);

    Exec exec = nullptr;
    ResultStatus resultStatus = nullptr;
    ResultError resultError = nullptr;
    Clear clear = nullptr;
    PutCopyData putCopyData = nullptr;
    PutCopyEnd putCopyEnd = nullptr;
    GetResult getResult = nullptr;
    ErrorMessage errorMessage = nullptr;
    ResultErrorField resultErrorField = nullptr; // may be missing: no SQLSTATE then

    bool complete() const
    {
        return exec && resultStatus && resultError && clear && putCopyData && putCopyEnd && getResult
            && errorMessage;
    }
};

// The lookup runs on the first call and its outcome is kept for the whole process, null pointers
// included. The pointers outlive the local QLibrary, whose destructor does not unload the library.
const Libpq& libpq()
{
    static const Libpq fns = [] {
#ifdef Q_OS_WIN
        QLibrary lib(QStringLiteral("libpq"));
#else
        QLibrary lib(QStringLiteral("pq"), 5);
#endif
        Libpq l;
        l.exec = reinterpret_cast<Libpq::Exec>(lib.resolve("PQexec"));
        l.resultStatus = reinterpret_cast<Libpq::ResultStatus>(lib.resolve("PQresultStatus"));
        l.resultError = reinterpret_cast<Libpq::ResultError>(lib.resolve("PQresultErrorMessage"));
        l.clear = reinterpret_cast<Libpq::Clear>(lib.resolve("PQclear"));
        l.putCopyData = reinterpret_cast<Libpq::PutCopyData>(lib.resolve("PQputCopyData"));
        l.putCopyEnd = reinterpret_cast<Libpq::PutCopyEnd>(lib.resolve("PQputCopyEnd"));
        l.getResult = reinterpret_cast<Libpq::GetResult>(lib.resolve("PQgetResult"));
        l.errorMessage = reinterpret_cast<Libpq::ErrorMessage>(lib.resolve("PQerrorMessage"));
        l.resultErrorField = reinterpret_cast<Libpq::ResultErrorField>(lib.resolve("PQresultErrorField"));
        return l;
    }();
    return fns;
}

// QPSQL's handle is libpq's PGconn*.
void* connectionOf(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver() || db.driverName() != QLatin1String("QPSQL"))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant stores the pointer itself, so constData() is the address of a PGconn* and needs
    // one more dereference. The type name check above is what makes this cast valid. The driver
    // still owns the connection.
    return *static_cast<void* const*>(handle.constData());
}

// Null becomes an empty string, and the newline that libpq puts at the end of its messages is
// removed.
QString trimmed(const char* text)
{
    return QString::fromUtf8(text ? text : "").trimmed();
}

} // namespace

bool PostgresCopy::available(const QSqlDatabase& db)
{
    return libpq().complete() && connectionOf(db);
}

// Once the server has accepted the COPY there is no early return: a failed send still passes
// through the end of the copy and the reading of results.
bool PostgresCopy::copyIn(const QSqlDatabase& db, const QString& statement, const QByteArray& rows,
    QString& error, QString* sqlState, const std::function<void()>& meanwhile)
{
    const Libpq& pq = libpq();
    if (sqlState)
        sqlState->clear();
    // Keeps the first SQLSTATE found. A result without one leaves the string empty, so a later
    // result can still fill it.
    auto noteState = [&](const void* r) {
        // PG_DIAG_SQLSTATE
        if (sqlState && sqlState->isEmpty() && pq.resultErrorField)
            *sqlState = QString::fromLatin1(pq.resultErrorField(r, 'C'));
    };
    void* conn = connectionOf(db);
    if (!pq.complete() || !conn) {
        error = QStringLiteral("COPY is not available on this connection");
        return false;
    }
    void* result = pq.exec(conn, statement.toUtf8().constData());
    const int status = result ? pq.resultStatus(result) : -1;
    if (status != kCopyIn) {
        error = result ? trimmed(pq.resultError(result)) : trimmed(pq.errorMessage(conn));
        if (result) {
            noteState(result);
            pq.clear(result);
        }
        return false;
    }
    pq.clear(result);
    // libpq takes the data in pieces of at most INT_MAX bytes.
    constexpr qsizetype kPiece = 1 << 20;
    bool sent = true;
    for (qsizetype at = 0; sent && at < rows.size(); at += kPiece) {
        // 2,500,000 bytes go out as 1,048,576, 1,048,576 and 402,848. A piece may end in the
        // middle of a row, since the server reads the data as one stream. With empty rows the loop
        // is skipped and the copy ends with no data.
        const int bytes = int(std::min(kPiece, rows.size() - at));
        sent = pq.putCopyData(conn, rows.constData() + at, bytes) == 1;
    }
    // Read before putCopyEnd, which can replace the connection's message.
    QString sendError = sent ? QString() : trimmed(pq.errorMessage(conn));
    // A non-null message makes the server fail the COPY, so the part already sent is not kept as
    // if it were complete.
    if (pq.putCopyEnd(conn, sent ? nullptr : "quorvel: the rows could not be sent") != 1
        && sendError.isEmpty())
        sendError = trimmed(pq.errorMessage(conn));
    // In blocking mode the end of the copy has been flushed: the server
    // works on the rows now.
    if (meanwhile)
        meanwhile();
    // Every result of the statement is read, so that the connection is
    // ready for the next one whatever happened.
    bool ok = sendError.isEmpty();
    error = sendError;
    while (void* r = pq.getResult(conn)) {
        if (pq.resultStatus(r) != kCommandOk) {
            // The earliest error is kept, so a send failure is not overwritten by the server's
            // report of the aborted copy.
            if (error.isEmpty())
                error = trimmed(pq.resultError(r));
            noteState(r);
            ok = false;
        }
        pq.clear(r);
    }
    if (!ok && error.isEmpty())
        error = trimmed(pq.errorMessage(conn));
    return ok;
}

} // namespace quorvel::db
