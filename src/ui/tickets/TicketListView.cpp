/*
 * Shows a long list through a table that holds about one screen of rows at a time. RowWindowModel
 * presents a slice of the source model, from m_top for up to m_size rows. TicketListView sizes the
 * slice from the viewport and moves it with its own scroll bar, whose value is the first source
 * row shown. The current row is kept in m_current as a source row, apart from the table's
 * selection, and showCurrent puts the selection back on it when the slice covers it.
 */
#include "ui/tickets/TicketListView.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

namespace quorvel::ui {

RowWindowModel::RowWindowModel(QAbstractItemModel* source, QObject* parent)
    : QAbstractTableModel(parent)
    , m_source(source)
{
    auto reset = [this] {
        beginResetModel();
        endResetModel();
    };
    connect(source, &QAbstractItemModel::modelReset, this, reset);
    connect(source, &QAbstractItemModel::layoutChanged, this, reset);
    connect(source, &QAbstractItemModel::rowsInserted, this, reset);
    connect(source, &QAbstractItemModel::rowsRemoved, this, reset);
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    connect(source, &QAbstractItemModel::dataChanged, this, &RowWindowModel::sourceChanged);
}

int RowWindowModel::sourceRows() const
{
    return m_source ? m_source->rowCount() : 0;
}

int RowWindowModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Near the end fewer rows are left than the window holds: 1000 rows, top 990 and size 21 give
    // 10. A top past the end gives 0.
    return std::clamp(sourceRows() - m_top, 0, m_size);
}

int RowWindowModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_source ? 0 : m_source->columnCount();
}

QVariant RowWindowModel::data(const QModelIndex& index, int role) const
{
    if (!m_source || !index.isValid())
        return {};
    const int row = m_top + index.row();
    if (role == Qt::BackgroundRole) {
        const QVariant own = m_source->data(m_source->index(row, index.column()), role);
        if (own.isValid())
            return own;
        // Striped by source row, not window row, so the stripes travel with the rows while
        // scrolling.
        return row % 2 == 0 ? QColor(Qt::white) : QColor(221, 235, 247);
    }
    return m_source->data(m_source->index(row, index.column()), role);
}

QVariant RowWindowModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (!m_source)
        return {};
    return m_source->headerData(o == Qt::Vertical ? m_top + section : section, o, role);
}

void RowWindowModel::setWindow(int top, int size)
{
    top = std::max(0, top);
    size = std::max(0, size);
    if (top == m_top && size == m_size)
        return;
    // Going from top 0 to 40 in a list of 50 with size 21, the count falls from 21 to 10: rows 10
    // to 20 are reported removed and rows 0 to 9 changed.
    const int before = rowCount();
    m_top = top;
    m_size = size;
    const int after = rowCount();
    // The same rows of the window show other rows of the list: only the
    // number of rows is news to the view's structure.
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        endRemoveRows();
    }
    if (after > 0)
        Q_EMIT dataChanged(index(0, 0), index(after - 1, columnCount() - 1));
}

void RowWindowModel::sourceChanged(const QModelIndex& first, const QModelIndex& last)
{
    // Cuts the changed range to the window and shifts it to window rows. With top 100 and 20 rows,
    // source rows 90 to 105 become 0 to 5; a change wholly outside leaves from above to and is
    // dropped.
    const int from = std::max(first.row(), m_top) - m_top;
    const int to = std::min(last.row(), m_top + rowCount() - 1) - m_top;
    if (from <= to)
        Q_EMIT dataChanged(index(from, first.column()), index(to, last.column()));
}

TicketListView::TicketListView(QAbstractItemModel* source, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
{
    // Built before the source is connected below, so its slots run first: the window model resets,
    // then relayout selects the current row again. The other way round, the reset would wipe that
    // selection.
    m_window = new RowWindowModel(source, this);
    m_view = new QTableView(this);
    m_view->setModel(m_window);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window moves, never the table inside it.
    m_view->setAutoScroll(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->setWordWrap(false);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_bar = new QScrollBar(Qt::Vertical, this);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_view, 1);
    lay->addWidget(m_bar);
    connect(m_bar, &QScrollBar::valueChanged, this, &TicketListView::scrollTo);
    // showCurrent clears the table's selection while the current row is outside the window.
    // Without the m_moving check that would set m_current to -1 and forget the row.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) {
            if (!m_moving)
                m_current = current.isValid() ? m_window->top() + current.row() : -1;
        });
    auto restart = [this] {
        m_current = -1;
        relayout();
    };
    connect(source, &QAbstractItemModel::modelReset, this, restart);
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] { relayout(); });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { relayout(); });
    relayout();
}

void TicketListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// The window holds the rows the viewport shows (the last one maybe cut);
// the scroll bar runs over the whole list.
void TicketListView::relayout()
{
    const int rowHeight = std::max(1, m_view->verticalHeader()->defaultSectionSize());
    // A viewport of 410 pixels with rows of 20 gives a page of 21, the last one cut, and 20 full
    // rows. For 1000 rows the bar then runs to 980, where rows 980 to 999 stand whole.
    const int page = std::max(1, m_view->viewport()->height() / rowHeight + 1);
    const int rows = m_window->sourceRows();
    const int fullRows = std::max(1, page - 1);
    m_bar->setPageStep(fullRows);
    m_bar->setSingleStep(1);
    m_bar->setRange(0, std::max(0, rows - fullRows));
    m_window->setWindow(std::min(m_bar->value(), m_bar->maximum()), page);
    showCurrent();
}

void TicketListView::scrollTo(int top)
{
    m_window->setWindow(top, m_window->size());
    showCurrent();
}

void TicketListView::showCurrent()
{
    m_moving = true;
    const int row = m_current - m_window->top();
    if (m_current >= 0 && row >= 0 && row < m_window->rowCount()) {
        const int column = std::max(0, m_view->currentIndex().column());
        m_view->setCurrentIndex(m_window->index(row, column));
    } else {
        m_view->selectionModel()->clear();
    }
    m_view->verticalScrollBar()->setValue(0);
    m_moving = false;
}

void TicketListView::setCurrentRow(int row)
{
    const int rows = m_window->sourceRows();
    if (rows == 0)
        return;
    // Set before the bar moves, because setValue leads to scrollTo, which shows m_current. The bar
    // moves no further than needed: with 20 full rows and value 100, row 125 gives 106. If the bar
    // stays put no signal comes, hence the showCurrent at the end.
    m_current = std::clamp(row, 0, rows - 1);
    const int fullRows = m_bar->pageStep();
    if (m_current < m_bar->value())
        m_bar->setValue(m_current);
    else if (m_current >= m_bar->value() + fullRows)
        m_bar->setValue(m_current - fullRows + 1);
    showCurrent();
}

bool TicketListView::eventFilter(QObject* watched, QEvent* event)
{
    // The table's viewport gets its size from the layout, after this widget.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        relayout();
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Three rows for a delta of 120. A positive delta means up, so it is subtracted, and the
        // bar keeps the value in range.
        const int steps = wheel->angleDelta().y() / 120 * 3;
        m_bar->setValue(m_bar->value() - steps);
        return true;
    }
    // The table knows only the window's rows, so its own key handling would stop at the window's
    // edge. setCurrentRow does the clamping for the cases below.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int current = std::max(0, m_current);
        const int page = m_bar->pageStep();
        switch (key) {
        case Qt::Key_Up:
            setCurrentRow(current - 1);
            return true;
        case Qt::Key_Down:
            // Without a current row, current reads as 0, so Down takes row 0 itself instead of
            // skipping to 1.
            setCurrentRow(m_current < 0 ? 0 : current + 1);
            return true;
        case Qt::Key_PageUp:
            setCurrentRow(current - page);
            return true;
        case Qt::Key_PageDown:
            setCurrentRow(current + page);
            return true;
        case Qt::Key_Home:
            setCurrentRow(0);
            return true;
        case Qt::Key_End:
            setCurrentRow(m_window->sourceRows() - 1);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvel::ui
