/*
 * Opens read connections under unique names, runs SELECTs with bound values, finds and cuts the ID
 * range of Bill, and spreads indexed work over threads. runParallel uses the caller's own
 * connection when one thread is enough and a ScanCrew otherwise. Database errors come back as
 * false with a text in error.
 */
#include "tickets/TicketScan.h"

#include "db/SqlErrorText.h"
#include "tickets/ScanCrew.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <algorithm>

namespace quorvel {

ReadConnection::ReadConnection(const TicketSource& source)
    : m_name(QStringLiteral("bill-read-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_open = source.openReadOnly(m_name, m_error);
}

ReadConnection::~ReadConnection()
{
    {
        // This handle must go out of scope before removeDatabase, because Qt counts a connection
        // with a live QSqlDatabase copy as still in use.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase ReadConnection::db() const
{
    return QSqlDatabase::database(m_name, false);
}

bool runSelect(QSqlQuery& q, const QString& sql, const QVariantList& values, QString& error)
{
    // Must be set before exec; Qt then need not cache rows already passed, and callers can only
    // step forwards through the result.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        error = db::sqlErrorText(q.lastError());
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) {
        error = db::sqlErrorText(q.lastError());
        return false;
    }
    return true;
}

bool billIdRange(QSqlDatabase db, IdRange& range, QString& error)
{
    QSqlQuery q(db);
    if (!runSelect(q, // Each extreme alone is one step down the tree; together in one
                      // SELECT they would read the whole table.
            QStringLiteral("SELECT (SELECT min(ID) FROM Bill), (SELECT max(ID) FROM Bill)"), {}, error))
        return false;
    range = IdRange {};
    if (q.next() && !q.value(0).isNull()) {
        range.first = q.value(0).toLongLong();
        range.last = q.value(1).toLongLong();
    }
    return true;
}

std::vector<IdRange> splitRange(const IdRange& range, int pieces)
{
    std::vector<IdRange> out;
    if (range.first > range.last)
        return out;
    const qint64 width = range.last - range.first + 1;
    pieces = int(std::clamp<qint64>(pieces, 1, width));
    qint64 start = range.first;
    for (int i = 0; i < pieces; ++i) {
        // Multiplying before dividing spreads the remainder and makes the last piece end exactly
        // at range.last: 1 to 10 in 3 pieces gives 1-3, 4-6 and 7-10. The clamp above keeps pieces
        // at or below width, so none is empty.
        const qint64 end = range.first + width * (i + 1) / pieces - 1;
        out.push_back({ start, end });
        start = end + 1;
    }
    return out;
}

bool runParallel(const ScanContext& ctx, int count, int threads,
    const std::function<bool(int, QSqlDatabase, QString&)>& work, QString& error)
{
    error.clear();
    // Never more threads than items, so a single item runs on the caller's connection.
    threads = std::clamp(threads, 1, std::max(1, count));
    if (threads == 1) {
        for (int i = 0; i < count; ++i) {
            if (ctx.cancelled())
                return false;
            if (!work(i, ctx.db, error))
                return false;
        }
        // A cancel that arrives during the last item still makes the result false.
        return !ctx.cancelled();
    }

    if (ctx.crew)
        return ctx.crew->run(ctx, count, threads, work, error);
    ScanCrew crew(ctx.source, threads);
    return crew.run(ctx, count, threads, work, error);
}

} // namespace quorvel
