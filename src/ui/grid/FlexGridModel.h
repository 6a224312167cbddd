#pragma once

#include "grid/FlexGrid.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QPointer>
#include <QTimer>
#include <vector>

namespace quorvel::ui {

// Shows a core FlexGrid in a QTableView. Follows the grid's signals with the
// matching model signals, so the view repaints only what a report changed.
//
// A grid written at the link's rate (FlexGrid::viewRefreshMs() > 0, the
// newest tickets) is followed in batches instead: the model shows a copy of
// the grid's rows taken at its last refresh, notes that something changed,
// and at most every viewRefreshMs catches up in one go: the rows that left
// (by their FlexGrid::rowId), the rows that came, then one dataChanged over
// the rows whose cells differ. Row signals, not a reset, so the views keep
// the operator's scroll position and selection; a change of shape (columns,
// fixed rows, the grid's own reset) is one model reset at the refresh.
//
// Two ways to show the fixed rows: as ordinary rows at the top (painted with
// the grid's fixed colour), or the first fixed row as the view's horizontal
// header, which stays in place while the rows scroll.
class FlexGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class HeaderMode { FixedRowsAsRows, FirstFixedRowAsHeader };

    explicit FlexGridModel(
        FlexGrid* grid, HeaderMode mode = HeaderMode::FixedRowsAsRows, QObject* parent = nullptr);

    FlexGrid* grid() const { return m_grid; }
    HeaderMode headerMode() const { return m_mode; }
    // The grid row shown as model row `row` (and back); -1 when none.
    int gridRow(int row) const;
    int modelRow(int gridRow) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Twips to pixels at the usual 96 dpi (15 twips a pixel).
    static int twipsToPixels(int twips) { return (twips + 7) / 15; }

    // Whether the model follows its grid in batches (see above), and
    // whether a batch is waiting for its refresh.
    bool batched() const { return m_refreshMs > 0; }
    bool refreshPending() const { return m_refresh.isActive(); }
    // Catches up with the grid now (the refresh timer calls it).
    void refresh();

Q_SIGNALS:
    // Column widths, row height, fonts or tool tip changed: views re-apply them.
    void formatChanged();

private:
    void syncCounts();
    void onRowsAboutToBeInserted(int first, int count);
    void onRowsInserted(int first, int count);
    void onRowsAboutToBeRemoved(int first, int count);
    void onRowsRemoved(int first, int count);
    void onCellsChanged(int top, int left, int bottom, int right);
    void onReset();
    void onFormatChanged();
    void noteChanged();
    void takeCopy();
    void syncFont();
    const FlexCell& shownCell(int gridRow, int col) const;

    QPointer<FlexGrid> m_grid;
    HeaderMode m_mode;
    // The shape the attached views know; moves only between begin/end calls,
    // so a grid changed while its redraw is suspended never surprises a view.
    int m_rows = 0;
    int m_cols = 0;
    int m_header = 0; // grid rows shown as the horizontal header (0 or 1)
    bool m_resetting = false;

    // Batched following: the rows as last shown, header rows included.
    struct ShownRow {
        quint64 id = 0;
        std::vector<FlexCell> cells;
    };
    int m_refreshMs = 0;
    QTimer m_refresh;
    std::vector<ShownRow> m_shown;
    int m_shownFixedRows = 0;
    bool m_needReset = false;

    QFont m_font;
    bool m_hasFont = false;
};

} // namespace quorvel::ui
