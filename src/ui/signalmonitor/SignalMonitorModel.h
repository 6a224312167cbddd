#pragma once

#include <QAbstractTableModel>
#include <deque>

namespace quorvel::ui {

// msgCont, the signal monitor's list: three columns ("时间戳", "接收数据",
// "发送数据"), newest first. It keeps one small record per row in a bounded
// double-ended queue, never a grid of cell texts.
//
// The limits count rows as the list shows them, the header row included:
// after a received line the row at index 5000 goes when there are more than
// 5000; after a sent line the row at index 1000 goes when there are more
// than 1000. Index 0 is the header, so model row r is list row r + 1.
class SignalMonitorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kReceivedLimit = 5000;
    static constexpr int kSentLimit = 1000;
    enum Column { TimeStampColumn = 0, ReceivedColumn = 1, SentColumn = 2 };

    explicit SignalMonitorModel(QObject* parent = nullptr);

    void addReceived(const QString& timeStamp, const QString& line);
    void addSent(const QString& timeStamp, const QString& line);
    // Removes every row below the header.
    void clear();
    // Rows as the list counts them: the header and every line.
    int listRowCount() const { return int(m_rows.size()) + 1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QString timeStamp;
        QString line;
        bool sent = false;
    };
    void insertTop(Row row, int limit);

    std::deque<Row> m_rows;
};

} // namespace quorvel::ui
