#include "ui/grid/FlexGridModel.h"

#include "grid/FlexGrid.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>

namespace quorvel::ui {

namespace {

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
    syncCounts();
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
        beginResetModel();
        m_grid = nullptr;
        syncCounts();
        endResetModel();
    });
}

void FlexGridModel::syncCounts()
{
    if (!m_grid) {
        m_rows = m_cols = m_header = 0;
        return;
    }
    m_header = (m_mode == HeaderMode::FirstFixedRowAsHeader && m_grid->fixedRows() > 0) ? 1 : 0;
    m_rows = m_grid->rows();
    m_cols = m_grid->cols();
}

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

QVariant FlexGridModel::data(const QModelIndex& index, int role) const
{
    if (!m_grid || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int r = index.row() + m_header;
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return m_grid->text(r, c);
    case Qt::BackgroundRole:
        return QBrush(toQt(m_grid->effectiveBackColor(r, c)));
    case Qt::ForegroundRole:
        return QBrush(toQt(m_grid->effectiveForeColor(r, c)));
    case Qt::TextAlignmentRole:
        return int(toQt(m_grid->effectiveAlignment(r, c)));
    case Qt::ToolTipRole:
        return m_grid->toolTip().isEmpty() ? QVariant() : QVariant(m_grid->toolTip());
    case Qt::FontRole:
        if (m_grid->fontName().isEmpty() || m_grid->fontPointSize() <= 0)
            return {};
        {
            QFont f(m_grid->fontName());
            f.setPointSizeF(m_grid->fontPointSize());
            return f;
        }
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
    switch (role) {
    case Qt::DisplayRole:
        return m_grid->text(0, section);
    case Qt::TextAlignmentRole:
        return int(toQt(m_grid->effectiveAlignment(0, section)));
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

void FlexGridModel::onRowsAboutToBeInserted(int first, int count)
{
    if (first < m_header) {
        m_resetting = true;
        beginResetModel();
        return;
    }
    beginInsertRows({}, first - m_header, first - m_header + count - 1);
}

void FlexGridModel::onRowsInserted(int first, int count)
{
    if (m_resetting) {
        m_resetting = false;
        syncCounts();
        endResetModel();
        return;
    }
    m_rows += count;
    endInsertRows();
}

void FlexGridModel::onRowsAboutToBeRemoved(int first, int count)
{
    if (first < m_header) {
        m_resetting = true;
        beginResetModel();
        return;
    }
    beginRemoveRows({}, first - m_header, first - m_header + count - 1);
}

void FlexGridModel::onRowsRemoved(int first, int count)
{
    if (m_resetting) {
        m_resetting = false;
        syncCounts();
        endResetModel();
        return;
    }
    m_rows -= count;
    endRemoveRows();
}

void FlexGridModel::onCellsChanged(int top, int left, int bottom, int right)
{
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
    beginResetModel();
    syncCounts();
    endResetModel();
}

void FlexGridModel::onFormatChanged()
{
    if (m_cols > 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
        if (m_rows - m_header > 0)
            Q_EMIT dataChanged(index(0, 0), index(m_rows - m_header - 1, m_cols - 1));
    }
    Q_EMIT formatChanged();
}

} // namespace quorvel::ui
