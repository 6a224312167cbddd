#pragma once

#include "app/CsvText.h"
#include "tickets/TicketQueries.h"

#include <QStringList>

namespace quorvel {

class FlexGrid;

// The three grids of the tab "话单统计": msgCallerSummary (by calling
// extension) and msgSummary(0) / msgSummary(1) (by ticket type, for every
// extension and for the one chosen), each a header row and one row per
// caller or type.
namespace TicketSummaryGrids {

// Odd data rows white, even ones RGB 221,235,247 (StripeGridRows).
inline constexpr quint32 kStripeRgb = 0xDDEBF7;
// The total row of a type summary: the system's tool-tip background.
inline constexpr quint32 kTotalRowRgb = 0xFFFFE1;

void setupCallerGrid(FlexGrid& grid);
// index 0: "全部分机分类汇总", 1: "选择分机分类汇总".
void setupTypeGrid(FlexGrid& grid, int index);

// Cuts a grid back to its header row.
void cutToHeader(FlexGrid& grid);
// Shades the data rows and puts the cursor on row 1, column `col`.
void StripeGridRows(FlexGrid& grid, int col = 1);

// One row per caller: 主叫, 话单条数, 合计时长, 合计话费 (two decimals).
void fillCallerGrid(FlexGrid& grid, const SummaryRows& rows);
// One row per type with its name, then the total row "总计" in the
// tool-tip colour; the cursor on row 1, column 0. Nothing but the header
// when rows is empty.
void fillTypeGrid(FlexGrid& grid, const SummaryRows& rows, const QStringList& typeNames);

// The grid's texts, header row first (for the summary CSV and reports).
std::vector<QStringList> gridTexts(const FlexGrid& grid);
// The kinds of the five columns of every summary grid in a CSV file: the
// caller (or type name) is text, 话单条数, 合计时长 and 合计金额 are the
// program's numbers.
const std::vector<CsvCell>& csvColumns();

} // namespace TicketSummaryGrids

} // namespace quorvel
