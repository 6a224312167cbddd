#pragma once

namespace quorvel {

class FlexGrid;

// Row colouring of the parameter, ticket and summary grids: every row below
// the fixed ones gets, over its scrollable columns, white when its index is
// odd and light blue (RGB 221,235,247) when it is even; the fixed rows and
// columns keep their own colour. Runs with redraw suspended, so a view sees
// one change.
//
// StripeGridRows then makes cell (1,1) current when there is a data row;
// StripeGridRowsKeep makes the given cell current instead (the cursor stays
// where it was after rows were changed).
void StripeGridRows(FlexGrid& grid);
void StripeGridRowsKeep(FlexGrid& grid, int row, int col);

} // namespace quorvel
