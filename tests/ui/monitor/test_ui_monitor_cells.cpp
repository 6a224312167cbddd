// The watch's own cell painter and grid lines against what Qt paints:
// whatever a cell holds and however a view is set up, the picture is Qt's.
#include "ui/grid/FilledGridView.h"
#include "ui/grid/FlexCellDelegate.h"

#include <QBrush>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

using quorvel::ui::FlexCellDelegate;

namespace {

// Draws one model through two views that are set up alike but for one thing, then compares the two
// images pixel for pixel. In the cell tests that one thing is the delegate, and a kCells entry
// becomes the model row of the same index, so a row number leads back to the case's name. In the
// grid test both views carry FlexCellDelegate and the view class differs, so a mismatch there
// points to the view's own drawing. The models hang on a QObject in the test body, which outlives
// the views that show them.
struct CellCase {
    const char* name;
    QString text;
    QBrush background;
    Qt::Alignment alignment;
};

// Every kind of cell a grid of the watch pane holds, and a few it never
// does (a patterned background, a cell with neither colour nor text).
const CellCase kCells[] = {
    { "empty, plain colour", {}, QBrush(QColor(0x3a, 0x4f, 0x9c)), Qt::AlignCenter },
    { "empty, another colour", {}, QBrush(QColor(Qt::darkGreen)), Qt::AlignLeft | Qt::AlignVCenter },
    { "empty, no background", {}, QBrush(), Qt::AlignCenter },
    { "empty, patterned background", {}, QBrush(Qt::red, Qt::Dense4Pattern), Qt::AlignCenter },
    { "call text on a colour", QStringLiteral("8001 → 8002 通话"), QBrush(QColor(0xc0, 0xff, 0xc0)),
        Qt::AlignLeft | Qt::AlignVCenter },
    { "text too long for its cell", QStringLiteral("8001 → 013912345678 振铃中，等待应答"),
        QBrush(QColor(Qt::yellow)), Qt::AlignLeft | Qt::AlignVCenter },
    { "text without a background", QStringLiteral("空闲"), QBrush(), Qt::AlignRight | Qt::AlignVCenter },
};

// Repeats each case across three columns, so a cell is also painted with neighbours of its own
// kind on its left and right. The model takes over its items, and the parent frees the model.
QStandardItemModel* cellsModel(QObject* parent)
{
    const int n = int(std::size(kCells));
    auto* model = new QStandardItemModel(n, 3, parent);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < 3; ++c) {
            auto* item = new QStandardItem(kCells[r].text);
            // A default QBrush has the style NoBrush; for it the role stays unset, so the delegate
            // meets a cell with no background data at all.
            if (kCells[r].background.style() != Qt::NoBrush)
                item->setData(kCells[r].background, Qt::BackgroundRole);
            item->setData(int(kCells[r].alignment), Qt::TextAlignmentRole);
            model->setItem(r, c, item);
        }
    }
    return model;
}

// Builds a fresh view for each picture, so no selection, scroll position or delegate carries over
// from the one before. An invalid index asks for a picture with nothing selected.
QImage paintedWith(QStandardItemModel* model, bool ownPainter, const QModelIndex& selected)
{
    QTableView view;
    view.setModel(model);
    // The view does not take ownership of a delegate set on it, so the delegate is made its child
    // to be freed with it.
    if (ownPainter)
        view.setItemDelegate(new FlexCellDelegate(&view));
    view.verticalHeader()->hide();
    view.horizontalHeader()->hide();
    for (int c = 0; c < model->columnCount(); ++c)
        view.setColumnWidth(c, 90);
    // Three columns of 90 make 270, and the 8 pixels more leave room for the frame around the
    // cells.
    view.resize(3 * 90 + 8, model->rowCount() * 30 + 8);
    if (selected.isValid()) {
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.setCurrentIndex(selected);
        view.selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect);
    } else {
        // With no selection and no focus, a highlight or focus mark cannot enter a picture that is
        // meant to show plain cells.
        view.setSelectionMode(QAbstractItemView::NoSelection);
        view.setFocusPolicy(Qt::NoFocus);
    }
    return view.grab().toImage();
}

} // namespace

TEST(FlexCellDelegate, PaintsEveryKindOfCellExactlyAsTheStyleDoes)
{
    QStandardItemModel model;
    QStandardItemModel* cells = cellsModel(&model);
    const QImage style = paintedWith(cells, false, {});
    const QImage own = paintedWith(cells, true, {});
    ASSERT_FALSE(style.isNull());
    // The strips below are cut to each image's own width, so the sizes have to agree first.
    ASSERT_EQ(style.size(), own.size());
    // Row by row, so that a difference names the kind of cell.
    for (int r = 0; r < cells->rowCount(); ++r) {
        const int top = r * 30;
        EXPECT_EQ(style.copy(0, top, style.width(), 30), own.copy(0, top, own.width(), 30)) << kCells[r].name;
    }
}

TEST(FlexCellDelegate, ASelectedOrCurrentCellIsTheStylesToo)
{
    QStandardItemModel model;
    QStandardItemModel* cells = cellsModel(&model);
    // These rows are a plain colour without text, neither colour nor text, and text on a colour;
    // the middle column is the one selected.
    for (const int row : { 0, 2, 4 }) {
        const QModelIndex at = cells->index(row, 1);
        EXPECT_EQ(paintedWith(cells, false, at), paintedWith(cells, true, at)) << kCells[row].name;
    }
}

namespace {

// How a view of the watch pane (or an unusual one) is set up.
struct GridCase {
    const char* name;
    QSize size;
    // When set, the header works out the widths itself and the fixed 40 pixels are not applied.
    bool stretch;  // columns share the width
    bool header;   // the column captions shown
    QPoint scroll; // scrolled by (columns, rows)
    bool hideSome; // a row and a column hidden
    bool rightToLeft;
};

// Sizes follow from six columns of 40 and eight rows of 18: 242x146 is the 240x144 of cells plus 2
// for the frame. 300x200 leaves bare view beside and below the cells, while 130x90 cuts them off.
const GridCase kGrids[] = {
    { "cells fill the view", { 6 * 40 + 2, 8 * 18 + 2 }, false, false, {}, false, false },
    { "columns stretched, room below the rows", { 500, 260 }, true, false, {}, false, false },
    { "captions shown", { 6 * 40 + 2, 8 * 18 + 30 }, false, true, {}, false, false },
    { "smaller than the cells, scrolled", { 130, 90 }, false, false, { 2, 3 }, false, false },
    { "a row and a column hidden", { 300, 200 }, false, false, {}, true, false },
    { "right to left", { 300, 200 }, false, true, {}, false, true },
};

// Mixes text and colour by two unrelated remainders, so all four combinations meet. In row 0,
// column 0 has text only, column 1 colour only, column 3 both and column 4 neither.
QStandardItemModel* gridModel(QObject* parent)
{
    auto* model = new QStandardItemModel(8, 6, parent);
    for (int r = 0; r < 8; ++r) {
        // Eight rows cover the six captions; rows 6 and 7 set columns 0 and 1 again to the same
        // text.
        model->setHeaderData(r % 6, Qt::Horizontal, QStringLiteral("列%1").arg(r % 6));
        for (int c = 0; c < 6; ++c) {
            auto* item
                = new QStandardItem((r + c) % 3 == 0 ? QStringLiteral("80%1%2").arg(r).arg(c) : QString());
            // The remainder by 360 keeps the hue in range: row 7, column 5 gives 280 + 125 = 405,
            // so hue 45.
            if ((r * 7 + c) % 4 != 0)
                item->setData(QBrush(QColor::fromHsv((r * 40 + c * 25) % 360, 120, 230)), Qt::BackgroundRole);
            model->setItem(r, c, item);
        }
    }
    return model;
}

// A template, so that both view classes go through the very same steps; a setting made for one
// alone would show up as a false difference.
template <typename View> std::unique_ptr<View> gridView(QStandardItemModel* model, const GridCase& c)
{
    auto view = std::make_unique<View>();
    view->setModel(model);
    view->setItemDelegate(new FlexCellDelegate(view.get()));
    view->verticalHeader()->hide();
    view->horizontalHeader()->setVisible(c.header);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(18);
    view->horizontalHeader()->setSectionResizeMode(c.stretch ? QHeaderView::Stretch : QHeaderView::Fixed);
    if (!c.stretch) {
        for (int col = 0; col < model->columnCount(); ++col)
            view->setColumnWidth(col, 40);
    }
    if (c.hideSome) {
        view->setRowHidden(2, true);
        view->setColumnHidden(4, true);
    }
    if (c.rightToLeft)
        view->setLayoutDirection(Qt::RightToLeft);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    view->resize(c.size);
    view->ensurePolished();
    view->horizontalScrollBar()->setValue(c.scroll.x() * 40);
    view->verticalScrollBar()->setValue(c.scroll.y());
    return view;
}

// The view drawn into an image that starts as one colour: only what the
// region paints is changed.
QImage rendered(QWidget& view, const QRegion& region)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // Both images start from the same colour, so a pixel that one view paints and the other leaves
    // alone counts as a difference.
    image.fill(Qt::magenta);
    view.render(&image, QPoint(), region);
    return image;
}

} // namespace

TEST(FilledGridView, DrawsTheGridLinesWhereQtDoes)
{
    for (const GridCase& c : kGrids) {
        SCOPED_TRACE(c.name);
        // Declared before the views and so destroyed after them; it serves only as the parent that
        // frees the model.
        QStandardItemModel owner;
        QStandardItemModel* model = gridModel(&owner);
        const auto qt = gridView<QTableView>(model, c);
        const auto own = gridView<quorvel::ui::FilledGridView>(model, c);
        // Without grid lines in Qt's view the comparison would say nothing about where they
        // belong.
        ASSERT_TRUE(qt->showGrid());
        const QImage whole = rendered(*qt, QRegion(qt->rect()));
        EXPECT_EQ(whole, rendered(*own, QRegion(own->rect())));

        // A changed cell repaints its own rectangle only; and the lines a
        // region of several pieces crosses.
        const QModelIndex changed = qt->indexAt(qt->viewport()->rect().center());
        // The centre has to hit a cell: in the 260 pixel high case it lies near 129, still inside
        // the last row, which spans 126 to 143.
        ASSERT_TRUE(changed.isValid());
        // Both views share the model, so this one change reaches the two of them.
        model->itemFromIndex(changed)->setData(QBrush(Qt::darkRed), Qt::BackgroundRole);
        // visualRect() counts from the viewport, but render() takes a region of the whole widget,
        // so the offset left by the frame and any captions is added.
        const QRect cell = qt->visualRect(changed).translated(qt->viewport()->pos());
        EXPECT_EQ(rendered(*qt, QRegion(cell)), rendered(*own, QRegion(cell)));
        // The first piece reaches from the cell into its neighbours on all sides, and the second
        // is a low strip near the view's top left corner.
        const QRegion pieces = QRegion(cell.adjusted(-30, -10, 25, 12)) + QRegion(QRect(3, 4, 50, 7));
        EXPECT_EQ(rendered(*qt, pieces), rendered(*own, pieces));
        EXPECT_NE(whole, rendered(*qt, QRegion(qt->rect()))); // the change showed
    }
}
