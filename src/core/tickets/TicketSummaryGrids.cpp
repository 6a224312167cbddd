/*
 * Lays out and fills the summary grids on one shape of five columns: a label, three figures and an
 * empty filler. A setup function comes first, since it makes the columns and the header; a fill
 * function then cuts the grid to that header, appends the rows and shades them, so it can be run
 * again with new data.
 */
#include "tickets/TicketSummaryGrids.h"

#include "app/Conversions.h"
#include "grid/FlexGrid.h"

namespace quorvel::TicketSummaryGrids {

namespace {

// Takes 0xRRGGBB: 0xFFFFE1 gives 255, 255, 225.
FlexColor rgb(quint32 v)
{
    return FlexColor::rgb(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

// A negative number of seconds is shown as the plain number, so -5 reads "-5".
QString hms(qint64 s)
{
    return s < 0 ? QString::number(s) : SecondsToHms(s);
}

QStringList cells(const QString& first, const SummaryRow& r)
{
    return { first, QString::number(r.count), hms(r.seconds), FormatMoney(r.money), QString() };
}

void setup(FlexGrid& grid, const QStringList& headers, int lastWidth, const QString& tip)
{
    FlexGrid::RedrawSuspender hold(grid);
    grid.setCols(5);
    grid.setRows(1);
    grid.setFixedRows(1);
    grid.setFixedCols(0);
    for (int c = 0; c < 5; ++c) {
        grid.setText(0, c, headers.value(c));
        grid.setColWidth(c, c == 4 ? lastWidth : 1500);
        grid.setFixedAlignment(c, FlexAlign::Centre);
    }
    grid.setColAlignment(0, FlexAlign::Centre);
    grid.setToolTip(tip);
}

} // namespace

void setupCallerGrid(FlexGrid& grid)
{
    setup(grid,
        { QStringLiteral("主叫"), QStringLiteral("话单条数"), QStringLiteral("合计时长"),
            QStringLiteral("合计金额"), QString() },
        5000, QStringLiteral("按分机汇总话单数据"));
}

void setupTypeGrid(FlexGrid& grid, int index)
{
    setup(grid,
        { QStringLiteral("话单类型"), QStringLiteral("话单条数"), QStringLiteral("合计时长"),
            QStringLiteral("合计金额"), QString() },
        15000, index == 0 ? QStringLiteral("全部分机分类汇总") : QStringLiteral("选择分机分类汇总"));
}

void cutToHeader(FlexGrid& grid)
{
    grid.clearBelowHeader();
}

void StripeGridRows(FlexGrid& grid, int col)
{
    FlexGrid::RedrawSuspender hold(grid);
    for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
        // Counted from the first data row, so the shading does not depend on the number of header
        // rows: with one, row 1 is white and row 2 tinted.
        const FlexColor back
            = (r - grid.fixedRows()) % 2 == 0 ? FlexColor::rgb(255, 255, 255) : rgb(kStripeRgb);
        for (int c = 0; c < grid.cols(); ++c)
            grid.setBackColor(r, c, back);
    }
    // With no data rows the cursor stays where it was.
    if (grid.rows() > grid.fixedRows())
        grid.setCurrent(grid.fixedRows(), col);
}

void fillCallerGrid(FlexGrid& grid, const SummaryRows& rows)
{
    FlexGrid::RedrawSuspender hold(grid);
    cutToHeader(grid);
    for (const SummaryRow& r : rows)
        grid.insertRow(grid.rows(), cells(r.key, r));
    StripeGridRows(grid);
}

void fillTypeGrid(FlexGrid& grid, const SummaryRows& rows, const QStringList& typeNames)
{
    FlexGrid::RedrawSuspender hold(grid);
    cutToHeader(grid);
    if (rows.empty())
        return;
    for (const SummaryRow& r : rows) {
        const int code = r.key.toInt();
        // A code outside the list shows its raw key: with 5 names, code 7 appears as "7".
        grid.insertRow(
            grid.rows(), cells(code >= 0 && code < typeNames.size() ? typeNames.at(code) : r.key, r));
    }
    // Shading comes before the total row is added, so it covers the types alone and the total gets
    // its own colour. It also moves the cursor to column 1, which the last line sets back to
    // column 0.
    StripeGridRows(grid);
    const SummaryRow total = summaryTotal(rows);
    const int row = grid.rows();
    grid.insertRow(row, cells(total.key, total));
    for (int c = 0; c < grid.cols(); ++c)
        grid.setBackColor(row, c, rgb(kTotalRowRgb));
    grid.setCurrent(1, 0);
}

std::vector<QStringList> gridTexts(const FlexGrid& grid)
{
    std::vector<QStringList> out;
    for (int r = 0; r < grid.rows(); ++r)
        out.push_back(grid.rowTexts(r));
    return out;
}

const std::vector<CsvCell>& csvColumns()
{
    using enum CsvCell;
    // Must follow the column order of cells().
    static const std::vector<CsvCell> columns { Text, Number, Number, Number, Text };
    return columns;
}

} // namespace quorvel::TicketSummaryGrids
