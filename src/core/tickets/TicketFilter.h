#pragma once

#include "tickets/TicketSource.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariantList>
#include <array>
#include <limits>

namespace quorvel {

// The state of the ticket pane's filter controls, with the pane's initial
// state as defaults: 主叫 "8000", no time window, every type ticked,
// 未结算话单.
struct TicketFilterControls {
    enum class Target { NoLimit, Calling, Called };     // optNoLimit, optCalling, optCalled
    enum class Settlement { All, Settled, NotSettled }; // optAllFeetab, optSettleTicket, optNoSettleTicket

    Target target = Target::Calling;
    QString queryValue = QStringLiteral("8000"); // txtQueryValue
    bool timeLimit = false;                      // chkTimeLimit
    QDate startDate;                             // dtpStartDate
    QTime startTime = QTime(0, 0, 0);            // dtpStartTime
    QDate endDate;                               // dtpEndDate
    QTime endTime = QTime(23, 59, 59);           // dtpEndTime
    std::array<bool, 10> types { true, true, true, true, true, true, true, true, true, true };
    Settlement settlement = Settlement::NotSettled;
    // The site of the central store's tickets; empty: every site ("全部").
    // A site's own bill.db has no such column and ignores it.
    QString site;

    friend bool operator==(const TicketFilterControls&, const TicketFilterControls&) = default;
};

// The condition that follows "WHERE" (always beginning with a space) and the
// values bound to its "?" placeholders, in order: the query value, then the
// two ends of the time window as stored date-time texts.
struct TicketCondition {
    QString text;
    QVariantList values;
    // The condition compares Caller or Recver with the query value: it is
    // served by an index, so a scan is not split over several connections.
    bool hasNumber = false;
    bool hasTimeWindow = false;
    // The ticked types and the settlement state asked for (-1: any).
    std::array<bool, 10> types {};
    int paid = -1;
    // The one site asked for on the central store (empty: all); its term
    // is the last of text and its value the last of values.
    QString site;
    // Every site of the central store: ticket numbers repeat, one a site.
    bool sitesShareIds = false;
    // The snapshot of a query: reads of its summaries, reports and exports
    // stop at this ID, so they see the tickets of the list and none stored
    // since (the whole table until a query has set it).
    qint64 maxId = std::numeric_limits<qint64>::max();
};

// BuildTicketFilter: the number condition, the time window (both ends
// inclusive, date and time read together), the ticked types (none ticked:
// TShCls=10, which no ticket has) and the settlement state, in that order.
TicketCondition BuildTicketFilter(const TicketFilterControls& controls);
// The same for the given source: its engine's settlement term and, on the
// central store, " AND (site = ?)" when a site is chosen.
TicketCondition BuildTicketFilter(const TicketFilterControls& controls, const TicketSource& source);

// lblTimeLimit of both reports: "查询时段:YYYY/MM/DD hh:mm:ss -> ..." or
// "(不限时段）".
QString timeLimitLabel(const TicketFilterControls& controls);
// lblPrintDate: "打印日期:" and the date as MM-dd-yyyy.
QString printDateLabel(const QDate& today);
// The proposed name of an export: the date as MM-dd-yyyy and "导出话单" or
// "导出话单统计".
QString exportFileName(const QDate& today, bool summary);

} // namespace quorvel
