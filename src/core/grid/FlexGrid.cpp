/*
 * Holds a grid of cells with text and colours, whose first rows and columns can be fixed as
 * headers, and tells listeners of changes by signals. Changes to content, structure and format are
 * signalled at once, or while m_suspend is above 0 only noted in pending flags, which the last
 * resumeRedraw turns into a few combined signals. m_cells and m_rowIds run in parallel, one entry
 * per row, and must be changed together. The current cell, top row and selected column are
 * signalled at once even during suspension.
 */
#include "grid/FlexGrid.h"

#include <algorithm>

namespace quorvel {

namespace {

// One shared blank cell that lives as long as the program, so cell() can return a reference even
// for a position outside the grid.
const FlexCell& emptyCell()
{
    static const FlexCell cell;
    return cell;
}

// The flex grid's general alignment puts numbers to the right: a text that
// reads as a number once blanks are trimmed ("12", "-3.50", "1e3").
bool looksNumeric(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

} // namespace

FlexGrid::FlexGrid(int rows, int cols, QObject* parent)
    : QObject(parent)
{
    // Columns come first so that setRows creates its rows at full width.
    setCols(cols);
    setRows(rows);
}

FlexGrid::~FlexGrid() = default;

void FlexGrid::setRows(int rows)
{
    rows = std::max(rows, 0);
    if (rows == this->rows())
        return;
    const size_t before = m_rowIds.size();
    // Rows that stay keep their cells and ids; the blank row given here fills only the added ones,
    // which get new ids below.
    m_cells.resize(size_t(rows), Row(size_t(m_cols)));
    m_rowIds.resize(size_t(rows));
    for (size_t r = before; r < m_rowIds.size(); ++r)
        m_rowIds[r] = newRowId();
    // Header count and current row are pulled back into the new size: with 10 rows and row 9
    // current, setRows(4) leaves row 3 current. With no rows m_row is 0, though no such cell
    // exists. currentChanged is not emitted for this.
    m_fixedRows = std::min(m_fixedRows, rows);
    m_row = std::clamp(m_row, 0, std::max(rows - 1, 0));
    noteStructure();
}

void FlexGrid::setCols(int cols)
{
    cols = std::max(cols, 0);
    if (cols == m_cols)
        return;
    m_cols = cols;
    // The cells of every row are resized together with the per-column lists below, since cell
    // access relies on each row having m_cols entries. Columns that stay keep their width and
    // alignment; added ones start at width 0 and General.
    for (Row& row : m_cells)
        row.resize(size_t(cols));
    m_colWidths.resize(size_t(cols), 0);
    m_colAlign.resize(size_t(cols), FlexAlign::General);
    m_fixedAlign.resize(size_t(cols), FlexAlign::General);
    m_fixedCols = std::min(m_fixedCols, cols);
    m_col = std::clamp(m_col, 0, std::max(cols - 1, 0));
    noteStructure();
}

// Fixed rows are ordinary rows of m_cells counted from the top, so this moves no data; it changes
// which rows take the fixed colour, alignment and height.
void FlexGrid::setFixedRows(int n)
{
    n = std::clamp(n, 0, rows());
    if (n == m_fixedRows)
        return;
    m_fixedRows = n;
    noteStructure();
}

void FlexGrid::setFixedCols(int n)
{
    n = std::clamp(n, 0, m_cols);
    if (n == m_fixedCols)
        return;
    m_fixedCols = n;
    noteStructure();
}

// Texts beyond the last column are ignored, and columns without a text get a blank cell.
bool FlexGrid::insertRow(int index, const QStringList& texts)
{
    std::vector<FlexCell> cells(static_cast<size_t>(m_cols));
    for (int c = 0; c < m_cols && c < texts.size(); ++c)
        cells[size_t(c)].text = texts.at(c);
    return insertRow(index, cells);
}

// An index equal to rows() appends. m_fixedRows and m_row stay as they are, so a row inserted at 0
// above one header row becomes the header itself, and the current position then holds what was the
// row above it.
bool FlexGrid::insertRow(int index, const std::vector<FlexCell>& cells)
{
    if (index < 0 || index > rows())
        return false;
    Row row(static_cast<size_t>(m_cols));
    for (size_t c = 0; c < row.size() && c < cells.size(); ++c)
        row[c] = cells[c];
    // Listeners hear of an insertion before the vectors change and again after it, so the two
    // signals must enclose the change. During suspension neither is sent, and the reset of
    // resumeRedraw stands in for both.
    if (m_suspend == 0)
        Q_EMIT rowsAboutToBeInserted(index, 1);
    m_cells.insert(m_cells.begin() + index, std::move(row));
    m_rowIds.insert(m_rowIds.begin() + index, newRowId());
    if (m_suspend > 0)
        m_pendingStructure = true;
    else
        Q_EMIT rowsInserted(index, 1);
    return true;
}

bool FlexGrid::removeRow(int index)
{
    if (index < 0 || index >= rows())
        return false;
    if (m_suspend == 0)
        Q_EMIT rowsAboutToBeRemoved(index, 1);
    m_cells.erase(m_cells.begin() + index);
    m_rowIds.erase(m_rowIds.begin() + index);
    // The header is a count from the top: removing a header row while body rows remain moves the
    // first body row up into the header. The count drops only when fewer rows than that are left.
    m_fixedRows = std::min(m_fixedRows, rows());
    m_row = std::clamp(m_row, 0, std::max(rows() - 1, 0));
    if (m_suspend > 0)
        m_pendingStructure = true;
    else
        Q_EMIT rowsRemoved(index, 1);
    return true;
}

void FlexGrid::insertBelowHeader(const QStringList& texts, int maxBodyRows)
{
    if (maxBodyRows <= 0)
        return;
    // Drops rows from the bottom until one place is free, so the newest row stands on top. With 1
    // header row, a limit of 3 and 4 rows in all, row 3 goes and the new row enters at 1, giving 4
    // again. The limit is at least 1 here, so the loop ends before it reaches the header.
    while (rows() - m_fixedRows >= maxBodyRows)
        removeRow(rows() - 1);
    insertRow(m_fixedRows, texts);
}

void FlexGrid::clearBelowHeader()
{
    const int first = m_fixedRows;
    const int count = rows() - first;
    if (count <= 0)
        return;
    // The whole body goes as one range, with one pair of signals instead of a pair per row.
    if (m_suspend == 0)
        Q_EMIT rowsAboutToBeRemoved(first, count);
    m_cells.resize(size_t(first));
    m_rowIds.resize(size_t(first));
    m_row = std::clamp(m_row, 0, std::max(rows() - 1, 0));
    if (m_suspend > 0)
        m_pendingStructure = true;
    else
        Q_EMIT rowsRemoved(first, count);
}

// Header texts are cleared too; colours, row ids and the size of the grid stay.
void FlexGrid::clearTexts()
{
    for (Row& row : m_cells)
        for (FlexCell& c : row)
            c.text.clear();
    if (rows() > 0 && m_cols > 0)
        noteCells(0, 0, rows() - 1, m_cols - 1);
}

// The reference points into m_cells, so it must not be kept across a change of the grid. The
// setters below work on a copy for this reason and because setCell has to compare old with new.
const FlexCell& FlexGrid::cell(int row, int col) const
{
    if (!contains(row, col))
        return emptyCell();
    return m_cells[size_t(row)][size_t(col)];
}

FlexColor FlexGrid::effectiveBackColor(int row, int col) const
{
    return backColorFor(row, col, cell(row, col));
}

FlexColor FlexGrid::effectiveForeColor(int row, int col) const
{
    return foreColorFor(cell(row, col));
}

// A colour set on the cell wins, then the fixed colour for header rows and columns, then the
// grid's own.
FlexColor FlexGrid::backColorFor(int row, int col, const FlexCell& cell) const
{
    if (cell.back.isSet())
        return cell.back;
    return (row < m_fixedRows || col < m_fixedCols) ? m_backFixed : m_back;
}

FlexColor FlexGrid::foreColorFor(const FlexCell& cell) const
{
    return cell.fore.isSet() ? cell.fore : m_fore;
}

bool FlexGrid::setCell(int row, int col, const FlexCell& cell)
{
    if (!contains(row, col))
        return false;
    FlexCell& c = m_cells[size_t(row)][size_t(col)];
    // An equal cell counts as success but sends no signal. The result tells only whether the
    // position exists, not whether something changed.
    if (c == cell)
        return true;
    c = cell;
    noteCells(row, col, row, col);
    return true;
}

bool FlexGrid::setText(int row, int col, const QString& text)
{
    if (!contains(row, col))
        return false;
    FlexCell c = cell(row, col);
    c.text = text;
    return setCell(row, col, c);
}

bool FlexGrid::setBackColor(int row, int col, FlexColor color)
{
    if (!contains(row, col))
        return false;
    FlexCell c = cell(row, col);
    c.back = color;
    return setCell(row, col, c);
}

bool FlexGrid::setForeColor(int row, int col, FlexColor color)
{
    if (!contains(row, col))
        return false;
    FlexCell c = cell(row, col);
    c.fore = color;
    return setCell(row, col, c);
}

// Sets text and background in a single setCell, so listeners get one signal instead of two.
bool FlexGrid::paint(int row, int col, const QString& text, FlexColor back)
{
    if (!contains(row, col))
        return false;
    FlexCell c = cell(row, col);
    c.text = text;
    c.back = back;
    return setCell(row, col, c);
}

QStringList FlexGrid::rowTexts(int row) const
{
    QStringList out;
    if (row < 0 || row >= rows())
        return out;
    for (const FlexCell& c : m_cells[size_t(row)])
        out << c.text;
    return out;
}

void FlexGrid::setGridBackColor(FlexColor c)
{
    m_back = c;
    noteFormat();
}

void FlexGrid::setGridBackColorFixed(FlexColor c)
{
    m_backFixed = c;
    noteFormat();
}

void FlexGrid::setGridForeColor(FlexColor c)
{
    m_fore = c;
    noteFormat();
}

int FlexGrid::colWidth(int col) const
{
    return (col >= 0 && col < m_cols) ? m_colWidths[size_t(col)] : 0;
}

void FlexGrid::setColWidth(int col, int twips)
{
    if (col < 0 || col >= m_cols)
        return;
    m_colWidths[size_t(col)] = std::max(twips, 0);
    noteFormat();
}

void FlexGrid::setRowHeight(int twips)
{
    m_rowHeight = std::max(twips, 0);
    noteFormat();
}

void FlexGrid::setFixedRowHeight(int twips)
{
    m_fixedRowHeight = std::max(twips, 0);
    noteFormat();
}

// A fixed row height of 0 means none is set, and header rows then use the common height.
int FlexGrid::rowHeightOf(int row) const
{
    if (row >= 0 && row < m_fixedRows && m_fixedRowHeight > 0)
        return m_fixedRowHeight;
    return m_rowHeight;
}

FlexAlign FlexGrid::colAlignment(int col) const
{
    return (col >= 0 && col < m_cols) ? m_colAlign[size_t(col)] : FlexAlign::General;
}

void FlexGrid::setColAlignment(int col, FlexAlign a)
{
    if (col < 0 || col >= m_cols)
        return;
    m_colAlign[size_t(col)] = a;
    noteFormat();
}

void FlexGrid::setAllColAlignment(FlexAlign a)
{
    std::fill(m_colAlign.begin(), m_colAlign.end(), a);
    noteFormat();
}

FlexAlign FlexGrid::fixedAlignment(int col) const
{
    return (col >= 0 && col < m_cols) ? m_fixedAlign[size_t(col)] : FlexAlign::General;
}

void FlexGrid::setFixedAlignment(int col, FlexAlign a)
{
    if (col < 0 || col >= m_cols)
        return;
    m_fixedAlign[size_t(col)] = a;
    noteFormat();
}

void FlexGrid::setAllFixedAlignment(FlexAlign a)
{
    std::fill(m_fixedAlign.begin(), m_fixedAlign.end(), a);
    noteFormat();
}

FlexAlign FlexGrid::effectiveAlignment(int row, int col) const
{
    return alignmentFor(row, col, text(row, col));
}

FlexAlign FlexGrid::alignmentFor(int row, int col, const QString& text) const
{
    // The column's alignment applies unless a header row has a fixed alignment other than General;
    // fixed columns get no such override. If the outcome is still General, the text decides: "12"
    // goes right, "ab" left. A column set to Left keeps even "12" on the left.
    FlexAlign a = colAlignment(col);
    if (row >= 0 && row < m_fixedRows && fixedAlignment(col) != FlexAlign::General)
        a = fixedAlignment(col);
    if (a != FlexAlign::General)
        return a;
    return looksNumeric(text) ? FlexAlign::Right : FlexAlign::Left;
}

void FlexGrid::setToolTip(const QString& tip)
{
    m_toolTip = tip;
    noteFormat();
}

void FlexGrid::setFont(const QString& name, double pointSize)
{
    m_fontName = name;
    m_fontPointSize = pointSize;
    noteFormat();
}

bool FlexGrid::setCurrent(int row, int col)
{
    if (!contains(row, col))
        return false;
    if (row == m_row && col == m_col)
        return true;
    m_row = row;
    m_col = col;
    Q_EMIT currentChanged(row, col);
    return true;
}

void FlexGrid::setTopRow(int row)
{
    if (row < 0 || row >= rows())
        return;
    m_topRow = row;
    // Sent even when the row is unchanged, unlike currentChanged, so a repeated request for the
    // same top row still reaches listeners.
    Q_EMIT topRowChanged(row);
}

void FlexGrid::setColSel(int col)
{
    if (col < 0 || col >= m_cols)
        return;
    m_colSel = col;
    Q_EMIT colSelChanged(col);
}

// Calls nest: each one needs its own resumeRedraw, and only the last of those sends the signals. A
// surplus resumeRedraw does nothing.
void FlexGrid::suspendRedraw()
{
    ++m_suspend;
}

void FlexGrid::resumeRedraw()
{
    if (m_suspend == 0)
        return;
    if (--m_suspend > 0)
        return;
    const bool structure = m_pendingStructure;
    const bool format = m_pendingFormat;
    const bool cells = m_pendingCells;
    // Cleared before anything is emitted, so that a listener which changes or suspends the grid
    // from its slot does not have its own notes wiped afterwards.
    m_pendingStructure = m_pendingFormat = m_pendingCells = false;
    // A reset makes listeners read all cells again, so the noted cell range is dropped; a format
    // change is still sent separately.
    if (structure) {
        Q_EMIT reset();
        if (format)
            Q_EMIT formatChanged();
        return;
    }
    if (format)
        Q_EMIT formatChanged();
    if (cells) {
        // Rows may not have shrunk (that would be structure), but stay safe.
        const int bottom = std::min(m_dirtyBottom, rows() - 1);
        const int right = std::min(m_dirtyRight, m_cols - 1);
        if (bottom >= m_dirtyTop && right >= m_dirtyLeft)
            Q_EMIT cellsChanged(m_dirtyTop, m_dirtyLeft, bottom, right);
    }
}

void FlexGrid::noteCells(int top, int left, int bottom, int right)
{
    if (m_suspend == 0) {
        Q_EMIT cellsChanged(top, left, bottom, right);
        return;
    }
    // The first change starts the rectangle and later ones widen it. Changes at row 2, column 5
    // and at row 6, column 1 give rows 2 to 6 and columns 1 to 5, untouched cells included. The
    // m_dirty fields are meaningful only once m_pendingCells has been set.
    if (!m_pendingCells) {
        m_pendingCells = true;
        m_dirtyTop = top;
        m_dirtyLeft = left;
        m_dirtyBottom = bottom;
        m_dirtyRight = right;
        return;
    }
    m_dirtyTop = std::min(m_dirtyTop, top);
    m_dirtyLeft = std::min(m_dirtyLeft, left);
    m_dirtyBottom = std::max(m_dirtyBottom, bottom);
    m_dirtyRight = std::max(m_dirtyRight, right);
}

// For changes of size or header count, which are reported as a full reset; single rows use the
// insert and remove signals instead.
void FlexGrid::noteStructure()
{
    if (m_suspend > 0)
        m_pendingStructure = true;
    else
        Q_EMIT reset();
}

void FlexGrid::noteFormat()
{
    if (m_suspend > 0)
        m_pendingFormat = true;
    else
        Q_EMIT formatChanged();
}

} // namespace quorvel
