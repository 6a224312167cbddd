#pragma once

#include <QStyledItemDelegate>

namespace quorvel::ui {

// The cell painter of the grids that show every cell at once (the trunk,
// extension and call overview grids): most of their cells have no text,
// only the colour of a line's state. Such a cell is painted as its
// background, straight from the model. The style's item painter does the
// same through a style option filled from every role of the cell, which for
// the few hundred cells of the first window is a good part of its paint.
// A cell with text, a selected or focused one, or one whose background is
// not a plain colour goes to the style's painter as before.
class FlexCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace quorvel::ui
