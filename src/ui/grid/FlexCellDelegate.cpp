/*
 * Paints a grid cell as a bare background rectangle when there is nothing else to show, and hands
 * other cells to the base delegate.
 */
#include "ui/grid/FlexCellDelegate.h"

#include <QBrush>
#include <QPainter>

namespace quorvel::ui {

void FlexCellDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool plain = !(option.state & (QStyle::State_Selected | QStyle::State_HasFocus))
        && index.data(Qt::DisplayRole).toString().isEmpty() && !index.data(Qt::DecorationRole).isValid()
        && !index.data(Qt::CheckStateRole).isValid();
    if (!plain) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // With no valid background, or a NoBrush one, nothing is drawn, so whatever the view painted
    // beneath stays visible.
    const QVariant background = index.data(Qt::BackgroundRole);
    if (!background.isValid())
        return;
    const QBrush brush = background.value<QBrush>();
    if (brush.style() == Qt::NoBrush)
        return;
    if (brush.style() != Qt::SolidPattern) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->fillRect(option.rect, brush);
}

} // namespace quorvel::ui
