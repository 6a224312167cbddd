#pragma once

#include "params/ParamColumn.h"

#include <QString>
#include <vector>

namespace quorvel {

class ExtCodes;

// The exchange's two reports of extension settings, parsed into the cell
// updates of table 2 (records found by port, CsIndex). Both throw
// ConversionError on a line that does not decode; nothing of it is written.
namespace ext {

// The grid columns whose database columns the reports write.
inline constexpr int kCodeCol = 1;
inline constexpr int kTalkLimitCol = 16;
inline constexpr int kWakeTimeCol = 21;
inline constexpr int kWakeCountCol = 22;
inline constexpr int kDepositSumCol = 46;
inline constexpr int kDepositRemainCol = 47;

// "22": one setting of one port, the echo of a "CC22" set command. Item 46
// (add to the deposit) is parsed like any item; whether it is applied is
// the table's decision (once per command sent).
std::vector<ParamCellUpdate> HandleExtReport(const QString& line, const ExtCodes* codes);

// "21": one item for a run of ports, the answer to "CC20". A last piece
// shorter than the item's width is dropped (a cut line), and so is every
// port beyond 255.
std::vector<ParamCellUpdate> HandleExtRangeReport(const QString& line, const ExtCodes* codes);

// One value of a "21" line: the updates that store it for the port and the
// text of the item's grid column (items without a column store nothing).
struct RangeValue {
    std::vector<ParamCellUpdate> updates;
    QString text;
};
RangeValue StoreExtRangeValue(int port, int item, const QString& piece, int slot, const ExtCodes* codes);

// The item, port and slot a "22" line names (slot -1 unless item 14).
struct ReportAddress {
    int item = -1;
    int port = -1;
    int slot = -1;
};
ReportAddress addressOf22(const QString& line);

} // namespace ext

} // namespace quorvel
