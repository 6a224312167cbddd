#pragma once

#include <QTableView>

namespace quorvel::ui {

// A table view whose grid lines are filled as rectangles one pixel wide
// instead of stroked with a pen. Qt strokes a table's grid lines pixel by
// pixel; the watch pane's grids, shown whole on the first window, have lines
// across the whole pane, and stroking them was a good part of the first
// frame. The lines are where Qt draws them and of its colour (the style's
// grid line colour): the picture is the same, pixel for pixel.
//
// The lines are always solid (QTableView::gridStyle() stays Qt::NoPen, so
// that Qt strokes nothing), and the view has no spans.
class FilledGridView : public QTableView {
    Q_OBJECT
public:
    explicit FilledGridView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillLines(const QRegion& region);
};

} // namespace quorvel::ui
