#pragma once

#include "app/PortCounts.h"

#include <QSqlDatabase>

namespace quorvel {

// Start-up: reads SysPara rows 2, 1, 3 and 5, in that order, into
// AccountCount, ExtPortCount, TrunkCount and ExtCodeLength (the whole-number
// value of CsValue, halves to the even neighbour). A row that is missing or
// does not hold a number leaves its count at 0 and is logged. Returns whether
// all four were read.
bool LoadSysParaCounts(QSqlDatabase switchDb, PortCounts& counts);

} // namespace quorvel
