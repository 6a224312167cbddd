/*
 * Holds the monitored lines, newest at model row 0, and serves them to a table view as three text
 * columns. Both add methods go through insertTop, which puts the line in front and then takes out
 * at most one row, at a position set by the line's direction. A record stores its text once, and
 * data places it in the received or the sent column by the sent flag.
 */
#include "ui/signalmonitor/SignalMonitorModel.h"

namespace quorvel::ui {

SignalMonitorModel::SignalMonitorModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

void SignalMonitorModel::addReceived(const QString& timeStamp, const QString& line)
{
    insertTop({ timeStamp, line, false }, kReceivedLimit);
}

void SignalMonitorModel::addSent(const QString& timeStamp, const QString& line)
{
    insertTop({ timeStamp, line, true }, kSentLimit);
}

void SignalMonitorModel::insertTop(Row row, int limit)
{
    beginInsertRows({}, 0, 0);
    m_rows.push_front(std::move(row));
    endInsertRows();
    // One insertion adds one row, so one removal is enough to hold the limit. A received line that
    // makes 5000 lines (5001 list rows) drops model row 4999, the last. A sent line arriving when
    // 3000 are held drops model row 999, not the oldest, and the total stays 3000.
    if (listRowCount() > limit) {
        // List row `limit` is model row limit - 1.
        const int r = limit - 1;
        beginRemoveRows({}, r, r);
        m_rows.erase(m_rows.begin() + r);
        endRemoveRows();
    }
}

void SignalMonitorModel::clear()
{
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int SignalMonitorModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SignalMonitorModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant SignalMonitorModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& r = m_rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case TimeStampColumn:
            return r.timeStamp;
        case ReceivedColumn:
            return r.sent ? QString() : r.line;
        case SentColumn:
            return r.sent ? r.line : QString();
        }
    }
    if (role == Qt::TextAlignmentRole)
        return int((index.column() == TimeStampColumn ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

QVariant SignalMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        static const char* const titles[] = { "时间戳", "接收数据", "发送数据" };
        if (section >= 0 && section < 3)
            return QString::fromUtf8(titles[section]);
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

} // namespace quorvel::ui
