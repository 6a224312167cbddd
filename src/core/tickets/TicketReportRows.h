#pragma once

#include "tickets/TicketFilter.h"
#include "tickets/TicketScan.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace quorvel {

// Detail lines of TicketReport: 流水号, 主叫号码, 被叫号码, 被叫地名, 始话时间,
// 通话时长, 话费 ("￥" #,##0.00).
bool ticketReportRows(
    const ScanContext& ctx, const TicketCondition& c, std::vector<QStringList>& rows, QString& error);
// Detail lines of TicketSummaryReport through the scratch table Print (a
// temporary table of the scanning connection): 主叫, 话单条数, 合计时长,
// 合计金额 ("￥" #,##0.00).
bool summaryReportRows(
    const ScanContext& ctx, const TicketCondition& c, std::vector<QStringList>& rows, QString& error);

} // namespace quorvel
