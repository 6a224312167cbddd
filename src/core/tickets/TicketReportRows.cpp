/*
 * Turns the tickets of a condition into the text rows of a printed report, one row a ticket or one
 * row a caller. Both functions empty rows first and return false on failure, when rows may be only
 * partly filled. Detail rows are streamed from Bill in ID order; summary rows come from
 * callerSummary and, where the source has scratch tables, pass through a temporary table.
 */
#include "tickets/TicketReportRows.h"

#include "db/SqlValues.h"
#include "tickets/TicketCells.h"
#include "tickets/TicketQueries.h"
#include "tickets/TicketScanPlan.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace quorvel {

bool ticketReportRows(
    const ScanContext& ctx, const TicketCondition& c, std::vector<QStringList>& rows, QString& error)
{
    rows.clear();
    IdRange range;
    if (!scanRange(ctx, c, range, error))
        return false;
    QSqlQuery q(ctx.db);
    if (!runSelect(q,
            QStringLiteral("SELECT ID, Caller, Acc, Recver, Dest, TShCls, ")
                + ctx.source.timeText(QStringLiteral("StartTime")) + QStringLiteral(", Inf, ")
                + ctx.source.money(QStringLiteral("Feeratio")) + QStringLiteral(", ")
                + ctx.source.money(QStringLiteral("Total")) + QStringLiteral(" FROM Bill")
                + pieceWhere(ctx.source, c) + QStringLiteral(" ORDER BY ID"),
            pieceValues(range, c), error))
        return false;
    qint64 n = 0;
    while (q.next()) {
        // Positions follow the SELECT above: 6 is StartTime, 7 Inf, 9 Total, so a column added in
        // the middle shifts them. A start that does not parse is shown as its stored text.
        const QDateTime start = db::toDateTime(q.value(6));
        rows.push_back({ q.value(0).toString(), q.value(1).toString(), q.value(3).toString(),
            q.value(4).toString(),
            start.isValid() ? start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : q.value(6).toString(),
            q.value(7).toString(), reportMoney(db::toMoney(q.value(9))) });
        // True at rows 1024, 2048 and so on; a cancel returns false without setting error.
        if ((++n & 1023) == 0 && ctx.cancelled())
            return false;
    }
    return true;
}

bool summaryReportRows(
    const ScanContext& ctx, const TicketCondition& c, std::vector<QStringList>& rows, QString& error)
{
    rows.clear();
    SummaryRows summary;
    if (!callerSummary(ctx, c, summary, error))
        return false;
    if (!ctx.source.hasScratchTables()) {
        // The read-only central session keeps no table of its own; the
        // lines are the summary's rows in the same order.
        for (const SummaryRow& r : summary)
            rows.push_back({ r.isNull ? QString() : r.key, QString::number(r.count), durationText(r.seconds),
                reportMoney(r.money) });
        return true;
    }
    QSqlQuery q(ctx.db);
    auto exec = [&](const QString& sql, const QVariantList& values = {}) {
        return runSelect(q, sql, values, error);
    };
    // The table lives as long as the connection, which may serve several reports, so it is created
    // only when absent and emptied each time.
    if (!exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS Print (主叫 TEXT, 话单条数 INTEGER, 合计时长 "
                             "TEXT, 合计金额 INTEGER NOT NULL DEFAULT 0)"))
        || !exec(QStringLiteral("CREATE INDEX IF NOT EXISTS temp.idxCaller ON Print (主叫)"))
        || !exec(QStringLiteral("DELETE FROM temp.Print")))
        return false;
    for (const SummaryRow& r : summary) {
        // A NULL caller is stored as NULL and reads back as an empty text, as in the branch above.
        if (!exec(QStringLiteral(
                      "INSERT INTO temp.Print (主叫, 话单条数, 合计时长, 合计金额) VALUES (?, ?, ?, ?)"),
                { r.isNull ? QVariant(QMetaType::fromType<QString>()) : QVariant(r.key), r.count,
                    durationText(r.seconds), db::moneyValue(r.money) }))
            return false;
    }
    // Rows went into an emptied table one by one, so rowid order is the order callerSummary gave.
    if (!exec(QStringLiteral("SELECT 主叫, 话单条数, 合计时长, 合计金额 FROM temp.Print ORDER BY rowid")))
        return false;
    while (q.next()) {
        rows.push_back({ q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
            reportMoney(db::toMoney(q.value(3))) });
    }
    return true;
}

} // namespace quorvel
