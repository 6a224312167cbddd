#pragma once

#include "db/BillTotals.h"
#include "tickets/TicketFilter.h"
#include "tickets/TicketScan.h"

#include <array>

namespace quorvel {

// The count, seconds and money of every ticket type a condition asks for,
// read from the kept totals of bill.db (db/BillTotals.h) instead of from
// every ticket: the whole months come from table BillTotals; a time window
// that cuts a month adds (or takes away) the days it cuts from the index
// idxBillTypePaid, whichever is fewer; tickets stored after the query's
// snapshot (ID above maxId) are taken away again. Everything is read in one
// snapshot of the file.
//
// Serves conditions without a number on a site's own bill.db that holds the
// table. served is false (and nothing read) for any other: the caller then
// adds up the index itself.
using TypeSums = std::array<db::TotalsSums, 10>;

bool keptTypeSums(const ScanContext& ctx, const TicketCondition& c, qint64 maxId, TypeSums& sums,
    bool& served, QString& error);

} // namespace quorvel
