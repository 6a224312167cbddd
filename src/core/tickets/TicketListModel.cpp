/*
 * Shows the tickets of a query as a table whose rows are fetched in blocks when a view asks for
 * them. runQuery() starts a worker job for the totals and the first block; queryLoaded() publishes
 * the row count and, for longer lists, starts a second job that finds where each block begins.
 * data() answers from m_cache or calls request(), which fetches the block or parks it in m_waiting
 * until its start is known. blockFetched() stores the rows and emits dataChanged, so the view asks
 * again. Job numbers decide whether a result still counts.
 */
#include "tickets/TicketListModel.h"

#include "tickets/TicketCells.h"

#include <limits>

namespace quorvel {

namespace {

struct LoadedResult {
    TicketTotals totals;
    std::vector<TicketRow> first;
};

// Parallel lists: entry n of each belongs to block n.
struct BlockStarts {
    std::vector<qint64> ids;
    QStringList sites;
};

} // namespace

TicketListModel::TicketListModel(const TicketSource& source, QStringList typeNames, QObject* parent)
    : QAbstractTableModel(parent)
    , m_worker(source)
    , m_typeNames(std::move(typeNames))
    , m_headers(ticketGridHeaders())
{
    connect(&m_worker, &TicketQueryWorker::progress, this, [this](quint64 job, qint64 done, qint64 total) {
        if (job == m_queryJob)
            Q_EMIT progress(done, total);
    });
}

TicketListModel::~TicketListModel() = default;

int TicketListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TicketListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 10;
}

QVariant TicketListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= 10)
        return QAbstractTableModel::headerData(section, o, role);
    if (role == Qt::DisplayRole)
        return m_headers.at(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

// If blocks held 100 rows, row 250 would be entry 50 of block 2. Null means the block is not
// cached or is shorter than that. The pointer holds only until store() or clear() changes the
// cache.
const TicketRow* TicketListModel::cachedRow(int row) const
{
    const auto it = m_cache.constFind(row / kBlockRows);
    if (it == m_cache.constEnd())
        return nullptr;
    const size_t i = size_t(row % kBlockRows);
    return i < it->size() ? &(*it)[i] : nullptr;
}

QVariant TicketListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= 10)
        return {};
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const TicketRow* r = cachedRow(index.row());
        if (!r) {
            request(index.row() / kBlockRows);
            return QString();
        }
        return ticketCell(*r, col, m_typeNames);
    }
    case Qt::TextAlignmentRole:
        if (col == 3 || col == 4)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (col == 8 || col == 9)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

// Uses the known starts first, then the end of the previous block, which must be full. After a
// last ID of 500 the next block starts at 501; where sites share IDs, that would skip another
// site's ticket 500, so the last row itself is given with the flag set.
ListStart TicketListModel::blockStart(int block) const
{
    if (block == 0)
        return { std::numeric_limits<qint64>::min(), QString(), false };
    if (size_t(block) < m_starts.size() && m_starts[size_t(block)] >= 0)
        return { m_starts[size_t(block)], m_startSites.value(block), false };
    const auto prev = m_cache.constFind(block - 1);
    if (prev != m_cache.constEnd() && int(prev->size()) == kBlockRows) {
        if (m_condition.sitesShareIds)
            return { prev->back().ID, prev->back().site, true };
        return { prev->back().ID + 1, QString(), false };
    }
    return {};
}

void TicketListModel::request(int block) const
{
    if (m_requested.contains(block) || m_cache.contains(block))
        return;
    const ListStart from = blockStart(block);
    // The start is not known yet. The block is asked for again when the starts arrive or when the
    // block before it has been fetched.
    if (from.id == -1) {
        m_waiting.insert(block);
        return;
    }
    m_requested.insert(block);
    m_waiting.remove(block);
    const TicketCondition c = m_condition;
    const qint64 maxId = m_totals.maxId;
    auto* self = const_cast<TicketListModel*>(this);
    const quint64 job = self->m_worker.start(
        [c, from, maxId](const ScanContext& ctx, QString& error) {
            std::vector<TicketRow> rows;
            fetchTicketRows(ctx.db, c, from, maxId, kBlockRows, rows, error, ctx.source);
            return rows;
        },
        [self](quint64 job, std::vector<TicketRow> rows, const QString& error, bool cancelled) {
            self->blockFetched(job, std::move(rows), !cancelled && error.isEmpty());
        });
    // The number exists only once start() has returned. blockFetched() ignores jobs it does not
    // find here, so the rows would be lost if the result were delivered earlier.
    m_blockJobs.insert(job, block);
}

// Blocks leave the cache in the order they were stored, as reading a row does not move its block
// in m_lru. An evicted block is fetched again when a view next needs it.
void TicketListModel::store(int block, std::vector<TicketRow> rows)
{
    m_cache.insert(block, std::move(rows));
    m_lru.push_back(block);
    while (int(m_cache.size()) > kCachedBlocks && !m_lru.empty()) {
        const int old = m_lru.front();
        m_lru.pop_front();
        if (old != block)
            m_cache.remove(old);
    }
}

void TicketListModel::runQuery(const TicketCondition& condition)
{
    clear();
    m_condition = condition;
    m_queryJob = m_worker.start(
        [condition](const ScanContext& ctx, QString& error) {
            LoadedResult r;
            queryFirstScreen(ctx, condition, kBlockRows, r.totals, r.first, error);
            return r;
        },
        [this](quint64 job, LoadedResult r, const QString& error, bool cancelled) {
            queryLoaded(job, std::move(r.totals), std::move(r.first), error, cancelled);
        });
}

// Besides emptying the table, this disowns running jobs: with the job numbers zeroed and
// m_blockJobs empty, a late result matches nothing and is ignored.
void TicketListModel::clear()
{
    m_worker.cancel();
    ++m_generation;
    beginResetModel();
    m_rows = 0;
    m_totals = TicketTotals {};
    m_cache.clear();
    m_lru.clear();
    m_starts.clear();
    m_startSites.clear();
    m_startsKnown = false;
    m_blockJobs.clear();
    m_requested.clear();
    m_waiting.clear();
    m_queryJob = 0;
    m_startsJob = 0;
    endResetModel();
}

// Rows already loaded stay. Zeroing m_queryJob makes queryLoaded() ignore the cancelled job, so
// queryCancelled is emitted once, from here. Clearing m_requested lets unfinished blocks be
// requested again.
void TicketListModel::cancel()
{
    const bool wasBusy = m_queryJob != 0;
    m_worker.cancel();
    m_queryJob = 0;
    m_startsJob = 0;
    m_blockJobs.clear();
    m_requested.clear();
    if (wasBusy)
        Q_EMIT queryCancelled();
}

void TicketListModel::queryLoaded(
    quint64 job, TicketTotals totals, std::vector<TicketRow> first, const QString& error, bool cancelled)
{
    if (job != m_queryJob)
        return;
    m_queryJob = 0;
    if (cancelled) {
        Q_EMIT queryCancelled();
        return;
    }
    if (!error.isEmpty()) {
        Q_EMIT queryFailed(error);
        return;
    }
    beginResetModel();
    m_totals = std::move(totals);
    // Qt counts rows in int, so a larger count is capped for the table, while queryFinished still
    // reports the full one.
    m_rows = int(std::min<qint64>(m_totals.count, std::numeric_limits<int>::max()));
    if (!first.empty())
        store(0, std::move(first));
    endResetModel();
    Q_EMIT queryFinished(m_totals.count, m_totals.total);
    if (m_totals.count <= kBlockRows)
        return;
    const TicketCondition c = m_condition;
    const TicketTotals snapshot = m_totals;
    m_startsJob = m_worker.start(
        [c, snapshot](const ScanContext& ctx, QString& e) {
            BlockStarts starts;
            queryBlockStarts(ctx, c, snapshot, kBlockRows, starts.ids, e, &starts.sites);
            return starts;
        },
        [this](quint64 job, BlockStarts starts, const QString& e, bool cancelled) {
            if (job != m_startsJob)
                return;
            m_startsJob = 0;
            if (cancelled || !e.isEmpty())
                return;
            m_starts = std::move(starts.ids);
            m_startSites = std::move(starts.sites);
            m_startsKnown = true;
            // Copied and emptied first, because request() can put a block back into m_waiting
            // while the loop runs.
            const QList<int> waiting = m_waiting.values();
            m_waiting.clear();
            for (int block : waiting)
                request(block);
        });
}

void TicketListModel::blockFetched(quint64 job, std::vector<TicketRow> rows, bool ok)
{
    const auto it = m_blockJobs.find(job);
    if (it == m_blockJobs.end())
        return;
    const int block = it.value();
    m_blockJobs.erase(it);
    m_requested.remove(block);
    if (!ok)
        return;
    const int first = block * kBlockRows;
    // Rows beyond the published count are not announced: with 250 rows and blocks of 100, block 2
    // starts at row 200 and announces at most 50. It is worked out before the rows are moved away.
    const int n = std::min<int>(int(rows.size()), m_rows - first);
    if (n <= 0)
        return;
    store(block, std::move(rows));
    Q_EMIT dataChanged(index(first, 0), index(first + n - 1, 9), { Qt::DisplayRole });
    Q_EMIT rowsFetched(first, n);
    // The next block can start now where this one ended.
    if (m_waiting.contains(block + 1))
        request(block + 1);
}

} // namespace quorvel
