#include "grid/GridStriping.h"

#include "grid/FlexGrid.h"

#include <algorithm>

namespace quorvel {

namespace {

constexpr FlexColor kOddRow = FlexColor::rgb(255, 255, 255);
constexpr FlexColor kEvenRow = FlexColor::rgb(221, 235, 247);

void stripe(FlexGrid& grid)
{
    for (int r = std::max(1, grid.fixedRows()); r < grid.rows(); ++r) {
        const FlexColor back = (r % 2 == 1) ? kOddRow : kEvenRow;
        for (int c = grid.fixedCols(); c < grid.cols(); ++c)
            grid.setBackColor(r, c, back);
    }
}

} // namespace

void StripeGridRows(FlexGrid& grid)
{
    FlexGrid::RedrawSuspender hold(grid);
    stripe(grid);
    if (grid.rows() > 1)
        grid.setCurrent(1, 1);
}

void StripeGridRowsKeep(FlexGrid& grid, int row, int col)
{
    FlexGrid::RedrawSuspender hold(grid);
    stripe(grid);
    grid.setCurrent(row, col);
}

} // namespace quorvel
