#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <vector>

namespace quorvel {

// A colour as 0xAARRGGBB. Alpha 0 means "not set": the cell takes the grid's
// own colour. Core stays free of QtGui, so this is not a QColor.
struct FlexColor {
    quint32 argb = 0;

    constexpr bool isSet() const { return (argb >> 24) != 0; }
    constexpr int red() const { return int((argb >> 16) & 0xFF); }
    constexpr int green() const { return int((argb >> 8) & 0xFF); }
    constexpr int blue() const { return int(argb & 0xFF); }

    static constexpr FlexColor rgb(int r, int g, int b)
    {
        return FlexColor { 0xFF000000u | (quint32(r & 0xFF) << 16) | (quint32(g & 0xFF) << 8)
            | quint32(b & 0xFF) };
    }
    // A colour stored the Windows way, &H00BBGGRR& (as the system's settings keep them).
    static constexpr FlexColor fromBgr(quint32 bgr)
    {
        return rgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    }
    static constexpr FlexColor none() { return FlexColor {}; }

    friend constexpr bool operator==(FlexColor a, FlexColor b) { return a.argb == b.argb; }
};

// How a cell's text sits in it. General is the flex grid's own rule: numbers
// to the right, other text to the left.
enum class FlexAlign { General, Left, Centre, Right };

struct FlexCell {
    QString text;
    FlexColor back; // not set: the grid's back colour (fixed or normal)
    FlexColor fore; // not set: the grid's fore colour

    friend bool operator==(const FlexCell&, const FlexCell&) = default;
};

// The core model of a flex grid: rows x cols of cells with text and colours,
// the leading fixed rows and columns (headers), column widths in twips, a
// uniform row height, alignment per column, a current cell, and redraw that
// can be suspended while a handler fills it.
//
// Report handlers write it by the system's rules; the UI shows it through an
// adapter (FlexGridModel) that follows the signals below. While redraw is
// suspended no fine-grained signal is sent; resuming sends one summary: reset()
// when rows or columns came or went, else one cellsChanged() over the changed
// area, else nothing.
//
// Out-of-range positions are refused: setters return false and change
// nothing, getters give an empty cell. Nothing here throws.
class FlexGrid : public QObject {
    Q_OBJECT
public:
    explicit FlexGrid(int rows = 0, int cols = 0, QObject* parent = nullptr);
    ~FlexGrid() override;

    // ---- shape
    int rows() const { return int(m_cells.size()); }
    int cols() const { return m_cols; }
    void setRows(int rows); // new rows are empty; fixedRows is lowered if needed
    void setCols(int cols);
    int fixedRows() const { return m_fixedRows; }
    int fixedCols() const { return m_fixedCols; }
    void setFixedRows(int n); // clamped to 0..rows
    void setFixedCols(int n); // clamped to 0..cols
    bool contains(int row, int col) const { return row >= 0 && row < rows() && col >= 0 && col < m_cols; }

    // Inserts a row before index (index == rows() appends); cells are taken
    // from texts in column order, missing ones empty, extra ones dropped.
    // Returns false (and changes nothing) for an index outside 0..rows.
    bool insertRow(int index, const QStringList& texts = {});
    bool insertRow(int index, const std::vector<FlexCell>& cells);
    bool removeRow(int index);
    // The newest-first list: inserts a row directly under the fixed rows and,
    // when more than maxBodyRows rows would then sit below them, drops the
    // oldest (bottom) ones first. Sends row signals, not a reset, so views keep
    // their place.
    void insertBelowHeader(const QStringList& texts, int maxBodyRows);
    // Cuts the grid back to its fixed (header) rows.
    void clearBelowHeader();
    // Empties every text, keeping shape and colours.
    void clearTexts();

    // ---- cells
    const FlexCell& cell(int row, int col) const;
    QString text(int row, int col) const { return cell(row, col).text; }
    FlexColor backColor(int row, int col) const { return cell(row, col).back; }
    FlexColor foreColor(int row, int col) const { return cell(row, col).fore; }
    // The colour a viewer paints: the cell's own, else the grid's.
    FlexColor effectiveBackColor(int row, int col) const;
    FlexColor effectiveForeColor(int row, int col) const;
    bool setCell(int row, int col, const FlexCell& cell);
    bool setText(int row, int col, const QString& text);
    bool setBackColor(int row, int col, FlexColor color);
    bool setForeColor(int row, int col, FlexColor color);
    // Text and back colour at once: what a status report paints.
    bool paint(int row, int col, const QString& text, FlexColor back);
    QStringList rowTexts(int row) const;

    // ---- grid-wide colours
    FlexColor gridBackColor() const { return m_back; }
    FlexColor gridBackColorFixed() const { return m_backFixed; }
    FlexColor gridForeColor() const { return m_fore; }
    void setGridBackColor(FlexColor c);
    void setGridBackColorFixed(FlexColor c);
    void setGridForeColor(FlexColor c);

    // ---- format
    int colWidth(int col) const; // twips; 0 = the viewer's default
    void setColWidth(int col, int twips);
    int rowHeight() const { return m_rowHeight; } // twips, every row; 0 = default
    void setRowHeight(int twips);
    // Height of the fixed (header) rows, tall enough for captions broken onto
    // several lines; 0 = as every other row.
    int fixedRowHeight() const { return m_fixedRowHeight; }
    void setFixedRowHeight(int twips);
    // The height a viewer gives the row: the fixed height for header rows
    // when one is set, else the uniform row height (0 = the viewer's default).
    int rowHeightOf(int row) const;
    FlexAlign colAlignment(int col) const;
    void setColAlignment(int col, FlexAlign a);
    void setAllColAlignment(FlexAlign a);
    // Alignment of the fixed rows' cells in a column; General = as the column.
    FlexAlign fixedAlignment(int col) const;
    void setFixedAlignment(int col, FlexAlign a);
    void setAllFixedAlignment(FlexAlign a);
    // Left, Centre or Right for this cell (General resolved by its text).
    FlexAlign effectiveAlignment(int row, int col) const;
    // The same rules for a cell as it was at (row, col): for a viewer that
    // shows a copy of the cells taken at its last repaint.
    FlexColor backColorFor(int row, int col, const FlexCell& cell) const;
    FlexColor foreColorFor(const FlexCell& cell) const;
    FlexAlign alignmentFor(int row, int col, const QString& text) const;

    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& tip);
    QString fontName() const { return m_fontName; }
    double fontPointSize() const { return m_fontPointSize; }
    void setFont(const QString& name, double pointSize);

    // ---- row identity
    // A number that stays with a row from its insertion to its removal,
    // never reused: a viewer that repaints in batches tells by it which
    // rows came and went in between. 0 for a row that does not exist.
    quint64 rowId(int row) const { return (row >= 0 && row < rows()) ? m_rowIds[size_t(row)] : 0; }

    // ---- views
    // How often at most the views of this grid repaint, in ms; 0 (the
    // default) follows every change at once. A grid written at the rate of
    // the link (the newest tickets) sets a few hundred ms: its views then
    // show the grid as it was at their last repaint and catch up in one
    // batch of row and cell changes.
    int viewRefreshMs() const { return m_viewRefreshMs; }
    void setViewRefreshMs(int ms) { m_viewRefreshMs = std::max(ms, 0); }

    // ---- current cell (Row, Col)
    int currentRow() const { return m_row; }
    int currentCol() const { return m_col; }
    bool setCurrent(int row, int col);
    // TopRow and ColSel: scrolls the views so that row is the first data row
    // shown, and selects the current row from the current column to col
    // (a find that shows what it found). Neither changes a cell.
    void setTopRow(int row);
    int topRow() const { return m_topRow; }
    void setColSel(int col);
    int colSel() const { return m_colSel; }

    // ---- redraw
    // Nested: redraw comes back when every suspend has been resumed.
    void suspendRedraw();
    void resumeRedraw();
    bool redrawSuspended() const { return m_suspend > 0; }

    class RedrawSuspender {
    public:
        explicit RedrawSuspender(FlexGrid& grid)
            : m_grid(grid)
        {
            m_grid.suspendRedraw();
        }
        ~RedrawSuspender() { m_grid.resumeRedraw(); }
        RedrawSuspender(const RedrawSuspender&) = delete;
        RedrawSuspender& operator=(const RedrawSuspender&) = delete;

    private:
        FlexGrid& m_grid;
    };

Q_SIGNALS:
    // Sent before and after rows come or go (not while redraw is suspended),
    // so an item model can bracket the change.
    void rowsAboutToBeInserted(int first, int count);
    void rowsInserted(int first, int count);
    void rowsAboutToBeRemoved(int first, int count);
    void rowsRemoved(int first, int count);
    // Texts or colours of the rectangle top..bottom x left..right changed.
    void cellsChanged(int top, int left, int bottom, int right);
    // Anything may have changed (shape, every cell); read it all again.
    void reset();
    // Widths, heights, alignment, fonts, tool tip or grid colours changed.
    void formatChanged();
    void currentChanged(int row, int col);
    void topRowChanged(int row);
    // The current row is selected from the current column to col.
    void colSelChanged(int col);

private:
    using Row = std::vector<FlexCell>;

    void noteCells(int top, int left, int bottom, int right);
    void noteStructure();
    void noteFormat();

    quint64 newRowId() { return m_nextRowId++; }

    std::vector<Row> m_cells;
    std::vector<quint64> m_rowIds; // parallel to m_cells
    quint64 m_nextRowId = 1;
    int m_viewRefreshMs = 0;
    int m_topRow = 0;
    int m_colSel = -1;
    int m_cols = 0;
    int m_fixedRows = 0;
    int m_fixedCols = 0;
    std::vector<int> m_colWidths;
    std::vector<FlexAlign> m_colAlign;
    std::vector<FlexAlign> m_fixedAlign;
    int m_rowHeight = 0;
    int m_fixedRowHeight = 0;
    FlexColor m_back = FlexColor::rgb(255, 255, 255);
    FlexColor m_backFixed = FlexColor::rgb(240, 240, 240);
    FlexColor m_fore = FlexColor::rgb(0, 0, 0);
    QString m_toolTip;
    QString m_fontName;
    double m_fontPointSize = 0;
    int m_row = 0;
    int m_col = 0;

    // While redraw is suspended: what changed, for the one summary at resume.
    int m_suspend = 0;
    bool m_pendingStructure = false;
    bool m_pendingFormat = false;
    bool m_pendingCells = false;
    int m_dirtyTop = 0, m_dirtyLeft = 0, m_dirtyBottom = 0, m_dirtyRight = 0;
};

} // namespace quorvel
