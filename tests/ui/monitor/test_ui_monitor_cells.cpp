// The watch's own cell painter against what Qt's style paints: whatever a
// cell holds, the picture is the style's.
#include "ui/grid/FlexCellDelegate.h"

#include <QBrush>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

using quorvel::ui::FlexCellDelegate;

namespace {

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

QStandardItemModel* cellsModel(QObject* parent)
{
    const int n = int(std::size(kCells));
    auto* model = new QStandardItemModel(n, 3, parent);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < 3; ++c) {
            auto* item = new QStandardItem(kCells[r].text);
            if (kCells[r].background.style() != Qt::NoBrush)
                item->setData(kCells[r].background, Qt::BackgroundRole);
            item->setData(int(kCells[r].alignment), Qt::TextAlignmentRole);
            model->setItem(r, c, item);
        }
    }
    return model;
}

QImage paintedWith(QStandardItemModel* model, bool ownPainter, const QModelIndex& selected)
{
    QTableView view;
    view.setModel(model);
    if (ownPainter)
        view.setItemDelegate(new FlexCellDelegate(&view));
    view.verticalHeader()->hide();
    view.horizontalHeader()->hide();
    for (int c = 0; c < model->columnCount(); ++c)
        view.setColumnWidth(c, 90);
    view.resize(3 * 90 + 8, model->rowCount() * 30 + 8);
    if (selected.isValid()) {
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.setCurrentIndex(selected);
        view.selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect);
    } else {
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
    for (const int row : { 0, 2, 4 }) {
        const QModelIndex at = cells->index(row, 1);
        EXPECT_EQ(paintedWith(cells, false, at), paintedWith(cells, true, at)) << kCells[row].name;
    }
}
