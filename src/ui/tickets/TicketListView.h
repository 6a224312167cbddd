#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

class QScrollBar;
class QTableView;

namespace quorvel::ui {

// The rows [top, top + size) of a source model, as a model of its own: a
// view over it keeps bookkeeping for the rows on screen only, however many
// the source holds. Rows are striped by their row in the source (odd rows
// of the list white, even rows RGB 221,235,247; the first data row is 1), so
// the stripes stay with the rows when the window moves.
class RowWindowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowWindowModel(QAbstractItemModel* source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    int top() const { return m_top; }
    int size() const { return m_size; }
    // The window's first row and number of rows (cut to the source).
    void setWindow(int top, int size);
    int sourceRows() const;

private:
    void sourceChanged(const QModelIndex& first, const QModelIndex& last);

    QPointer<QAbstractItemModel> m_source;
    int m_top = 0;
    int m_size = 0;
};

// msgTicket's view: a table over a window of the list as high as the
// viewport, and a scroll bar of its own over the whole list. A hidden row
// header still keeps a section per row of its model (8 bytes each, 80 MB
// at ten million tickets); over the window it keeps a few dozen. The wheel,
// the arrow and page keys, Home and End move through the whole list; the
// current row is a row of the list and stays current while it scrolls.
class TicketListView : public QWidget {
    Q_OBJECT
public:
    explicit TicketListView(QAbstractItemModel* source, QWidget* parent = nullptr);

    QTableView* view() const { return m_view; }
    QScrollBar* scrollBar() const { return m_bar; }
    RowWindowModel* window() const { return m_window; }
    // The current row of the list, or -1.
    int currentRow() const { return m_current; }
    // Makes row of the list current and scrolls it into view.
    void setCurrentRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void scrollTo(int top);
    void showCurrent();

    QAbstractItemModel* m_source;
    RowWindowModel* m_window;
    QTableView* m_view;
    QScrollBar* m_bar;
    int m_current = -1;
    bool m_moving = false;
};

} // namespace quorvel::ui
