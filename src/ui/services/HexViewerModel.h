#pragma once

#include <QAbstractTableModel>
#include <QByteArray>

namespace quorvel::ui {

// The upgrade window's hex viewer msgFileInfo: the header "地址", "0" … "F",
// then one row per 16 bytes of the padded firmware, its cells made when they
// are shown (16384 rows for the largest file).
class HexViewerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setImage(const QByteArray& image);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QByteArray m_image;
};

} // namespace quorvel::ui
