#pragma once

#include "app/Money.h"
#include "tickets/TicketFilter.h"
#include "tickets/TicketScan.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

namespace quorvel {

// One Bill row as the ticket list shows it; the texts of the cells are made
// from it only when they are drawn.
struct TicketRow {
    qint64 ID = 0;
    QString Caller;
    QString Acc;
    QString Recver;
    QString Dest;
    int TShCls = 0;
    QString StartTime;
    qint64 TimeLen = 0;
    QString Inf;
    Money Feeratio;
    Money Total;
    QString site; // the central store with every site: whose ticket it is
};

// Where a block of the ticket list begins: at ticket number id, and where
// sites share numbers (the central store with every site), at the first
// row of that number whose site is site or later (after: later only).
struct ListStart {
    qint64 id = -1;
    QString site;
    bool after = false;
};

// The count and money total of a query, with the snapshot it was taken on:
// every later read of the same query stops at maxId, so tickets stored since
// do not shift the rows under the list.
struct TicketTotals {
    qint64 count = 0;
    Money total;
    qint64 maxId = -1;
    std::vector<IdRange> pieces;     // how the scan was split
    std::vector<qint64> pieceCounts; // matching rows in each piece
};

// A row of a summary grid: a caller (or a ticket type), its tickets, their
// seconds and their charge.
struct SummaryRow {
    QString key;         // caller text, or the type code in decimal
    bool isNull = false; // the caller is NULL
    qint64 count = 0;
    qint64 seconds = 0;
    Money money;
};
using SummaryRows = std::vector<SummaryRow>;

// --- reads (each on the scanning thread; none writes) -----------------------

// Count and money total of the condition. Without a number condition the
// scan is split by ID over ctx.threads connections.
bool queryTotals(const ScanContext& ctx, const TicketCondition& c, TicketTotals& out, QString& error);

// The ID of the first row of every block of blockRows rows of the result
// (row 0, blockRows, 2 * blockRows, ...), from the pieces of totals.
// Where sites share numbers, sites gets the site of each start.
bool queryBlockStarts(const ScanContext& ctx, const TicketCondition& c, const TicketTotals& totals,
    int blockRows, std::vector<qint64>& starts, QString& error, QStringList* sites = nullptr);

// The lowest ID of the result of a condition with a time window (id left
// as it was when there is none), never found by walking IDs up to the
// window: without a number, the least ID of each range of the type index
// the condition asks for (type, settlement state, slice of the window),
// side by side, from the index alone; with one, through the start-time index.
bool firstTicketId(const ScanContext& ctx, const TicketCondition& c, qint64& id, QString& error);

// Up to limit rows of the result with fromId <= ID <= maxId, in ID order
// (a keyset window: never an OFFSET). One settlement state is read in ID
// order from its own index (of the number, when there is one), so the
// tickets of the other state before fromId's first match are never walked.
bool fetchTicketRows(QSqlDatabase db, const TicketCondition& c, qint64 fromId, qint64 maxId, int limit,
    std::vector<TicketRow>& rows, QString& error, const TicketSource& source = TicketSource());
// The same from a block start; where sites share numbers the rows are in
// (number, site) order.
bool fetchTicketRows(QSqlDatabase db, const TicketCondition& c, const ListStart& from, qint64 maxId,
    int limit, std::vector<TicketRow>& rows, QString& error, const TicketSource& source);

// The first screen of the ticket list: the totals of the condition and its
// first `limit` rows, as the list shows them when a query ends.
bool queryFirstScreen(const ScanContext& ctx, const TicketCondition& c, int limit, TicketTotals& totals,
    std::vector<TicketRow>& first, QString& error);

// Tickets by caller, in caller order (NULL first), as GROUP BY Bill.Caller
// gives them.
bool callerSummary(const ScanContext& ctx, const TicketCondition& c, SummaryRows& rows, QString& error);
// What the tickets of a summary are grouped by.
enum class TicketGrouping { Caller, Recver, Type, Day, Month };
// Tickets by caller, by called number, by the day ("yyyy-MM-dd") or month
// ("yyyy-MM") of their start, in the order of that text (NULL first), or by
// type as typeSummary gives them. callerSummary is the grouping by caller.
bool groupSummary(
    const ScanContext& ctx, const TicketCondition& c, TicketGrouping by, SummaryRows& rows, QString& error);
// Tickets by type code, in code order; with caller set, only that caller's.
bool typeSummary(const ScanContext& ctx, const TicketCondition& c, const QString* caller, SummaryRows& rows,
    QString& error);
// The total row of a type summary: the sums of its rows.
SummaryRow summaryTotal(const SummaryRows& rows);

// The sites of the central store's tickets, in name order (none on a
// site's own bill.db).
bool centralSites(const ScanContext& ctx, QStringList& sites, QString& error);

} // namespace quorvel
