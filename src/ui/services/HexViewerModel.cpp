#include "ui/services/HexViewerModel.h"

#include "services/TransferImages.h"

namespace quorvel::ui {

void HexViewerModel::setImage(const QByteArray& image)
{
    beginResetModel();
    m_image = image;
    endResetModel();
}

int HexViewerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : transfer::viewerRowCount(m_image);
}

int HexViewerModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 17;
}

QVariant HexViewerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    return transfer::viewerRow(m_image, index.row()).value(index.column());
}

QVariant HexViewerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    return transfer::viewerHeader().value(section);
}

} // namespace quorvel::ui
