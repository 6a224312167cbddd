/*
 * Draws a table's grid lines as filled rectangles one pixel thick. Qt's own lines are switched off
 * by the pen style, paintEvent() lets the base class paint the cells, and fillLines() then adds
 * the lines inside the repainted region. Positions are read from the headers at each paint, so no
 * state is kept between paints.
 */
#include "ui/grid/FilledGridView.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace quorvel::ui {

FilledGridView::FilledGridView(QWidget* parent)
    : QTableView(parent)
{
    // The cells keep the gap a grid leaves them (showGrid() is on); Qt draws
    // no line into it.
    setGridStyle(Qt::NoPen);
}

void FilledGridView::paintEvent(QPaintEvent* event)
{
    // The cells come first: their backgrounds would cover lines drawn earlier.
    QTableView::paintEvent(event);
    if (showGrid())
        fillLines(event->region());
}

// The lines QTableView::paintEvent strokes, at the same places: for each
// rectangle of the region (cut at the last row and column), a line under
// every row and at the end of every column it touches, across the rectangle.
void FilledGridView::fillLines(const QRegion& region)
{
    const QHeaderView* vertical = verticalHeader();
    const QHeaderView* horizontal = horizontalHeader();
    if (vertical->count() == 0 || horizontal->count() == 0 || !itemDelegate())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The style returns the colour as a signed integer; the cast restores its bits, and fromRgba()
    // keeps the alpha that QColor(QRgb) would drop.
    const QColor colour = QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const bool leftTopToo = style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, this);
    const bool rightToLeft = isRightToLeft();
    // Columns 500 long in all, scrolled by 100, end at x = 399. From right to left the value is
    // 400, a width: in a viewport of 600 the columns begin at 600 - 400 = 200.
    const int lastX = horizontal->length() - horizontal->offset() - (rightToLeft ? 0 : 1);
    const int lastY = vertical->length() - vertical->offset() - 1;

    QPainter painter(viewport());
    auto across
        = [&](int y, const QRect& area) { painter.fillRect(QRect(area.left(), y, area.width(), 1), colour); };
    auto down
        = [&](int x, const QRect& area) { painter.fillRect(QRect(x, area.top(), 1, area.height()), colour); };
    for (QRect area : region) {
        area.setBottom(qMin(area.bottom(), lastY));
        if (rightToLeft)
            area.setLeft(qMax(area.left(), viewport()->width() - lastX));
        else
            area.setRight(qMin(area.right(), lastX));
        // A rectangle wholly past the last row or column is turned inside out by the cut: top 300
        // with lastY 199 leaves nothing to draw.
        if (!area.isValid())
            continue;
        // visualIndexAt() gives -1 where no section lies; the range then runs to the first or last
        // column. From right to left the left edge has the higher index, hence the swap.
        int left = horizontal->visualIndexAt(area.left());
        int right = horizontal->visualIndexAt(area.right());
        if (rightToLeft)
            std::swap(left, right);
        if (left == -1)
            left = 0;
        if (right == -1)
            right = horizontal->count() - 1;
        int bottom = vertical->visualIndexAt(area.bottom());
        if (bottom == -1)
            bottom = vertical->count() - 1;
        const int top = vertical->visualIndexAt(area.top());
        if (top == -1 || top > bottom)
            continue;
        while (bottom > 0 && vertical->isSectionHidden(vertical->logicalIndex(bottom)))
            --bottom;
        // The loops run in visual order, as sections may have been moved, while sizes and hidden
        // states are asked by logical index.
        for (int v = top; v <= bottom; ++v) {
            const int row = vertical->logicalIndex(v);
            // A row at 40 with height 20 gets its line at y = 59, its last pixel.
            if (!vertical->isSectionHidden(row))
                across(rowViewportPosition(row) + rowHeight(row) - 1, area);
        }
        for (int h = left; h <= right; ++h) {
            const int col = horizontal->logicalIndex(h);
            // A column at 100, 80 wide, gets its line at x = 179, or at x = 100 from right to
            // left, where columns end on the left.
            if (!horizontal->isSectionHidden(col))
                down(columnViewportPosition(col) + (rightToLeft ? 0 : columnWidth(col) - 1), area);
        }
        // With the header hidden nothing borders the first row, so some styles ask for a line
        // above it. It is drawn only where the rectangle starts exactly at a row's edge; one
        // starting inside a row would get a line through its cells.
        if (leftTopToo && horizontal->isHidden()) {
            const int row = vertical->logicalIndex(top);
            if (!vertical->isSectionHidden(row) && rowViewportPosition(row) == area.top())
                across(area.top(), area);
        }
        if (leftTopToo && vertical->isHidden()) {
            const int col = horizontal->logicalIndex(left);
            if (!horizontal->isSectionHidden(col)) {
                const int x = columnViewportPosition(col) + (rightToLeft ? columnWidth(left) - 1 : 0);
                if (x == (rightToLeft ? area.right() : area.left()))
                    down(x, area);
            }
        }
    }
}

} // namespace quorvel::ui
