/*
 * Adapts a grid to Qt's table model, either live or through a periodically refreshed copy. In live
 * mode the grid's paired before and after signals become the model's begin and end calls, and
 * cells are read straight from the grid. In batched mode the same slots merely start a timer, and
 * refresh() later compares the copy with the grid and announces the differences. Both modes share
 * the cached row, column and header counts, which translate between grid rows and model rows and
 * must agree with what the views were last told.
 */
#include "ui/grid/FlexGridModel.h"

#include "grid/FlexGrid.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace quorvel::ui {

namespace {

// General falls in with Left, and every case is centred vertically.
Qt::Alignment toQt(FlexAlign a)
{
    switch (a) {
    case FlexAlign::Centre:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case FlexAlign::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case FlexAlign::Left:
    case FlexAlign::General:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
QColor toQt(FlexColor c)
{
    return QColor::fromRgba(c.argb);
}

} // namespace

FlexGridModel::FlexGridModel(FlexGrid* grid, HeaderMode mode, QObject* parent)
    : QAbstractTableModel(parent)
    , m_grid(grid)
    , m_mode(mode)
{
    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, &FlexGridModel::refresh);
    // The copy has to exist before syncCounts(), because in batched mode the row count is the size
    // of the copy.
    if (grid) {
        m_refreshMs = grid->viewRefreshMs();
        if (batched())
            takeCopy();
    }
    syncCounts();
    syncFont();
    if (!grid)
        return;
    connect(grid, &FlexGrid::rowsAboutToBeInserted, this, &FlexGridModel::onRowsAboutToBeInserted);
    connect(grid, &FlexGrid::rowsInserted, this, &FlexGridModel::onRowsInserted);
    connect(grid, &FlexGrid::rowsAboutToBeRemoved, this, &FlexGridModel::onRowsAboutToBeRemoved);
    connect(grid, &FlexGrid::rowsRemoved, this, &FlexGridModel::onRowsRemoved);
    connect(grid, &FlexGrid::cellsChanged, this, &FlexGridModel::onCellsChanged);
    connect(grid, &FlexGrid::reset, this, &FlexGridModel::onReset);
    connect(grid, &FlexGrid::formatChanged, this, &FlexGridModel::onFormatChanged);
    // A grid that goes away first leaves an empty model, never a dangling one.
    connect(grid, &QObject::destroyed, this, [this] {
        // Nothing here reads the grid, which is already being destroyed. With m_grid null,
        // syncCounts() sets all three counts to zero inside the reset, and stopping the timer
        // drops a pending refresh.
        beginResetModel();
        m_grid = nullptr;
        m_shown.clear();
        m_refresh.stop();
        syncCounts();
        endResetModel();
    });
}

// Replaces the whole copy without telling the views. After construction it must run inside a model
// reset and be followed by syncCounts(), as refresh() does.
void FlexGridModel::takeCopy()
{
    m_shown.clear();
    if (!m_grid)
        return;
    m_shown.reserve(size_t(m_grid->rows()));
    for (int r = 0; r < m_grid->rows(); ++r) {
        ShownRow row { m_grid->rowId(r), {} };
        row.cells.reserve(size_t(m_grid->cols()));
        for (int c = 0; c < m_grid->cols(); ++c)
            row.cells.push_back(m_grid->cell(r, c));
        m_shown.push_back(std::move(row));
    }
    m_shownFixedRows = m_grid->fixedRows();
}

// The grid's font counts only when it has both a name and a positive size; otherwise data()
// returns no font and the view's own applies.
void FlexGridModel::syncFont()
{
    m_hasFont = m_grid && !m_grid->fontName().isEmpty() && m_grid->fontPointSize() > 0;
    if (m_hasFont) {
        m_font = QFont(m_grid->fontName());
        m_font.setPointSizeF(m_grid->fontPointSize());
    }
}

// In batched mode a position outside the copy yields a shared empty cell, so the returned
// reference is valid either way. In live mode the position goes to the grid unchecked.
const FlexCell& FlexGridModel::shownCell(int gridRow, int col) const
{
    if (!batched())
        return m_grid->cell(gridRow, col);
    static const FlexCell empty;
    if (gridRow < 0 || gridRow >= int(m_shown.size()) || col < 0
        || col >= int(m_shown[size_t(gridRow)].cells.size()))
        return empty;
    return m_shown[size_t(gridRow)].cells[size_t(col)];
}

// A running timer is not restarted, so a steady stream of changes cannot postpone the refresh.
// With an interval of 200 ms, changes at 0, 50 and 190 ms lead to one refresh at about 200 ms.
void FlexGridModel::noteChanged()
{
    if (!m_refresh.isActive())
        m_refresh.start(m_refreshMs);
}

void FlexGridModel::refresh()
{
    // A direct call also takes over the waiting batch, so the timer does not fire again for
    // changes handled here.
    m_refresh.stop();
    if (!m_grid || !batched())
        return;
    const int header = (m_mode == HeaderMode::FirstFixedRowAsHeader && m_grid->fixedRows() > 0) ? 1 : 0;
    // Row signals cannot express these differences: other columns, another number of fixed rows,
    // or a different row serving as header. The last is found by comparing the id of row 0, since
    // the passes below start after the header.
    const bool shapeChanged = m_needReset || m_grid->cols() != m_cols || header != m_header
        || m_grid->fixedRows() != m_shownFixedRows
        || (header == 1 && (m_shown.empty() || m_shown[0].id != m_grid->rowId(0)));
    m_needReset = false;
    if (shapeChanged) {
        beginResetModel();
        takeCopy();
        syncCounts();
        endResetModel();
        return;
    }

    // The rows that left, from the bottom up, in runs.
    std::unordered_set<quint64> live;
    live.reserve(size_t(m_grid->rows()));
    for (int r = m_header; r < m_grid->rows(); ++r)
        live.insert(m_grid->rowId(r));
    // Going upwards keeps the indexes still to be visited valid after an erase. With one header
    // row, shown ids 10, 11, 12, 13 and grid ids 10, 13, 14, the run 12 and 11 is found at
    // positions 2 to 1 and removed as model rows 0 to 1.
    for (int i = int(m_shown.size()) - 1; i >= m_header;) {
        if (live.count(m_shown[size_t(i)].id)) {
            --i;
            continue;
        }
        int first = i;
        while (first - 1 >= m_header && !live.count(m_shown[size_t(first - 1)].id))
            --first;
        beginRemoveRows({}, first - m_header, i - m_header);
        m_shown.erase(m_shown.begin() + first, m_shown.begin() + i + 1);
        // The count moves between the begin and end calls, so a view asking for rowCount() from
        // endRemoveRows() gets the new number.
        m_rows = int(m_shown.size());
        endRemoveRows();
        i = first - 1;
    }

    // The rows that came, from the top down: what is left shown is the
    // grid's rows in order with the new ones missing.
    size_t k = size_t(m_header);
    // Here k walks the copy and g the grid, and matching ids advance both. Continuing the example,
    // the copy holds 10, 13: id 13 matches at 1, then 14 is missing and goes in as model row 1.
    // This relies on unique ids and on surviving rows keeping their relative order.
    for (int g = m_header; g < m_grid->rows();) {
        if (k < m_shown.size() && m_shown[k].id == m_grid->rowId(g)) {
            ++k;
            ++g;
            continue;
        }
        const int first = g;
        while (g < m_grid->rows() && !(k < m_shown.size() && m_shown[k].id == m_grid->rowId(g)))
            ++g;
        beginInsertRows({}, first - m_header, g - 1 - m_header);
        std::vector<ShownRow> rows;
        for (int r = first; r < g; ++r) {
            ShownRow row { m_grid->rowId(r), {} };
            for (int c = 0; c < m_cols; ++c)
                row.cells.push_back(m_grid->cell(r, c));
            rows.push_back(std::move(row));
        }
        m_shown.insert(m_shown.begin() + std::ptrdiff_t(k), std::make_move_iterator(rows.begin()),
            std::make_move_iterator(rows.end()));
        k += rows.size();
        m_rows = int(m_shown.size());
        endInsertRows();
    }

    // The cells that differ now, in one notice.
    int top = -1, bottom = -1;
    bool headerChanged = false;
    // Copy and grid now line up row by row, so r indexes both, header included. Rows inserted
    // above normally compare equal already. The notice spans the first to the last changed row:
    // changes in model rows 2 and 9 are announced as 2 to 9, unchanged rows between them included.
    for (int r = 0; r < int(m_shown.size()); ++r) {
        ShownRow& row = m_shown[size_t(r)];
        bool changed = false;
        for (int c = 0; c < m_cols; ++c) {
            const FlexCell& now = m_grid->cell(r, c);
            if (!(row.cells[size_t(c)] == now)) {
                row.cells[size_t(c)] = now;
                changed = true;
            }
        }
        if (!changed)
            continue;
        if (r < m_header) {
            headerChanged = true;
            continue;
        }
        if (top < 0)
            top = r;
        bottom = r;
    }
    if (headerChanged && m_cols > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
    if (top >= 0 && m_cols > 0)
        Q_EMIT dataChanged(index(top - m_header, 0), index(bottom - m_header, m_cols - 1));
}

// After construction this is called only between begin and end reset calls. Batched mode counts
// the copied rows, as the grid may already have more or fewer than the views know.
void FlexGridModel::syncCounts()
{
    if (!m_grid) {
        m_rows = m_cols = m_header = 0;
        return;
    }
    m_header = (m_mode == HeaderMode::FirstFixedRowAsHeader && m_grid->fixedRows() > 0) ? 1 : 0;
    m_rows = batched() ? int(m_shown.size()) : m_grid->rows();
    m_cols = m_grid->cols();
}

// With one header row and m_rows at 5, model rows 0 to 3 map to grid rows 1 to 4, and anything
// else gives -1. The header row itself has no model row, so modelRow(0) is -1 then.
int FlexGridModel::gridRow(int row) const
{
    return (row >= 0 && row < m_rows - m_header) ? row + m_header : -1;
}

int FlexGridModel::modelRow(int gridRow) const
{
    return (gridRow >= m_header && gridRow < m_rows) ? gridRow - m_header : -1;
}

int FlexGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows - m_header;
}

int FlexGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

// The cell comes through shownCell(), so batched mode shows the copied text, while colours,
// alignment and tool tip are worked out by the grid at the time of the call.
QVariant FlexGridModel::data(const QModelIndex& index, int role) const
{
    if (!m_grid || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int r = index.row() + m_header;
    const int c = index.column();
    const FlexCell& cell = shownCell(r, c);
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::BackgroundRole:
        return QBrush(toQt(m_grid->backColorFor(r, c, cell)));
    case Qt::ForegroundRole:
        return QBrush(toQt(m_grid->foreColorFor(cell)));
    case Qt::TextAlignmentRole:
        return int(toQt(m_grid->alignmentFor(r, c, cell.text)));
    case Qt::ToolTipRole:
        return m_grid->toolTip().isEmpty() ? QVariant() : QVariant(m_grid->toolTip());
    case Qt::FontRole:
        return m_hasFont ? QVariant(m_font) : QVariant();
    default:
        return {};
    }
}

QVariant FlexGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_grid || orientation != Qt::Horizontal || section < 0 || section >= m_cols)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (m_header == 0) {
        // No header row of the grid's own: blank captions rather than numbers.
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    }
    const QString& text = shownCell(0, section).text;
    switch (role) {
    case Qt::DisplayRole:
        return text;
    case Qt::TextAlignmentRole:
        return int(toQt(m_grid->alignmentFor(0, section, text)));
    case Qt::ToolTipRole:
        return m_grid->toolTip().isEmpty() ? QVariant() : QVariant(m_grid->toolTip());
    default:
        return {};
    }
}

Qt::ItemFlags FlexGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// A change that starts above the first model row can replace the header, so it becomes a full
// reset, left open until onRowsInserted() closes it. Otherwise the range shifts by the header:
// with one header row, first 3 and count 2 announce model rows 2 to 3.
void FlexGridModel::onRowsAboutToBeInserted(int first, int count)
{
    if (batched()) {
        noteChanged();
        return;
    }
    if (first < m_header) {
        m_resetting = true;
        beginResetModel();
        return;
    }
    beginInsertRows({}, first - m_header, first - m_header + count - 1);
}

void FlexGridModel::onRowsInserted(int first, int count)
{
    if (batched()) {
        noteChanged();
        return;
    }
    // m_resetting remembers which begin call was made, so that the matching end call follows.
    if (m_resetting) {
        m_resetting = false;
        syncCounts();
        endResetModel();
        return;
    }
    m_rows += count;
    endInsertRows();
}

// Mirrors the insertion pair: begin is called while the grid still has the rows, and
// onRowsRemoved() lowers the count and ends it.
void FlexGridModel::onRowsAboutToBeRemoved(int first, int count)
{
    if (batched()) {
        noteChanged();
        return;
    }
    if (first < m_header) {
        m_resetting = true;
        beginResetModel();
        return;
    }
    beginRemoveRows({}, first - m_header, first - m_header + count - 1);
}

void FlexGridModel::onRowsRemoved(int first, int count)
{
    if (batched()) {
        noteChanged();
        return;
    }
    if (m_resetting) {
        m_resetting = false;
        syncCounts();
        endResetModel();
        return;
    }
    m_rows -= count;
    endRemoveRows();
}

// The range is clipped to the known shape and split at the header. With one header row and five
// grid rows, a change of rows 0 to 2 announces the header and then model rows 0 to 1.
void FlexGridModel::onCellsChanged(int top, int left, int bottom, int right)
{
    if (batched()) {
        noteChanged();
        return;
    }
    left = std::max(left, 0);
    right = std::min(right, m_cols - 1);
    if (right < left)
        return;
    if (top < m_header)
        Q_EMIT headerDataChanged(Qt::Horizontal, left, right);
    const int first = std::max(top, m_header) - m_header;
    const int last = std::min(bottom, m_rows - 1) - m_header;
    if (last >= first)
        Q_EMIT dataChanged(index(first, left), index(last, right));
}

void FlexGridModel::onReset()
{
    if (batched()) {
        // The flag makes refresh() take its reset path even if columns and fixed rows turn out the
        // same.
        m_needReset = true;
        noteChanged();
        return;
    }
    beginResetModel();
    syncCounts();
    endResetModel();
}

// Runs at once even in batched mode, and announces only the shape the views already know. The font
// is renewed first, so cells repainted because of these signals pick it up.
void FlexGridModel::onFormatChanged()
{
    syncFont();
    if (m_cols > 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
        if (m_rows - m_header > 0)
            Q_EMIT dataChanged(index(0, 0), index(m_rows - m_header - 1, m_cols - 1));
    }
    Q_EMIT formatChanged();
}

} // namespace quorvel::ui
