#pragma once

#include "tickets/TicketFilter.h"
#include "tickets/TicketQueries.h"
#include "tickets/TicketQueryWorker.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <deque>
#include <vector>

namespace quorvel {

// msgTicket, the list of a ticket query, as a virtual model: the count and
// the money total come from the database, rows are fetched in blocks as the
// view asks for them (keyset by ID from each block's first ID, never an
// OFFSET) by a worker of its own, and only a bounded number of blocks is
// kept. A query of ten million tickets holds a few thousand rows and one ID
// per block.
class TicketListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBlockRows = 128;
    static constexpr int kCachedBlocks = 48;

    TicketListModel(const TicketSource& source, QStringList typeNames, QObject* parent = nullptr);
    TicketListModel(const QString& billPath, QStringList typeNames, QObject* parent = nullptr)
        : TicketListModel(TicketSource(billPath), std::move(typeNames), parent)
    { }
    ~TicketListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    // Runs the query of the condition; the list is empty until its count
    // and first rows are there (queryFinished).
    void runQuery(const TicketCondition& condition);
    // Cuts the list back to its header row and cancels what is fetched.
    void clear();
    void cancel();
    bool busy() const { return m_queryJob != 0; }

    qint64 count() const { return m_totals.count; }
    Money total() const { return m_totals.total; }
    // The highest ID the query saw: its reads stop there.
    qint64 snapshotId() const { return m_totals.maxId; }
    // The row, when its block is in the cache.
    const TicketRow* cachedRow(int row) const;
    // Blocks held now (bounded by kCachedBlocks).
    int cachedBlocks() const { return int(m_cache.size()); }
    bool blockStartsKnown() const { return m_startsKnown; }
    TicketQueryWorker& worker() { return m_worker; }

Q_SIGNALS:
    void queryFinished(qint64 count, Money total);
    void queryFailed(const QString& error);
    void queryCancelled();
    void progress(qint64 done, qint64 total);
    // Rows of the block starting at firstRow arrived.
    void rowsFetched(int firstRow, int count);

private:
    // What the worker's jobs hand back: the query's totals and first rows,
    // and the rows of one block.
    void queryLoaded(
        quint64 job, TicketTotals totals, std::vector<TicketRow> first, const QString& error, bool cancelled);
    void blockFetched(quint64 job, std::vector<TicketRow> rows, bool ok);
    void request(int block) const;
    ListStart blockStart(int block) const;
    void store(int block, std::vector<TicketRow> rows);

    TicketQueryWorker m_worker;
    QStringList m_typeNames;
    QStringList m_headers;
    TicketCondition m_condition;
    TicketTotals m_totals;
    int m_rows = 0;
    quint64 m_queryJob = 0;
    quint64 m_startsJob = 0;
    quint64 m_generation = 0;
    bool m_startsKnown = false;
    std::vector<qint64> m_starts;
    QStringList m_startSites; // where sites share numbers
    QHash<int, std::vector<TicketRow>> m_cache;
    std::deque<int> m_lru;
    mutable QHash<quint64, int> m_blockJobs; // job -> block
    mutable QSet<int> m_requested;
    mutable QSet<int> m_waiting; // blocks whose first ID is not known yet
};

} // namespace quorvel
