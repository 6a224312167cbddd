#include "tickets/ScanCrew.h"

#include "tickets/TicketScan.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace quorvel {

// One split scan: the members that join it take indexes until none is left.
struct ScanCrew::Batch {
    const ScanContext* ctx = nullptr;
    int count = 0;
    int threads = 1;
    const std::function<bool(int, QSqlDatabase, QString&)>* work = nullptr;
    std::atomic<int> next { 0 };
    std::atomic<bool> failed { false };
    int active = 0; // members working on it (under m_lock)
    QString error;  // the first failure's (under m_lock)

    bool done() const { return active == 0 && (failed || next >= count || ctx->cancelled()); }
};

ScanCrew::ScanCrew(TicketSource source, int threads, QThreadPool* pool)
    : m_source(std::move(source))
    , m_most(std::max(1, threads))
{
    if (!pool) {
        m_ownPool = std::make_unique<QThreadPool>();
        m_ownPool->setMaxThreadCount(m_most);
        pool = m_ownPool.get();
    }
    m_pool = pool;
}

ScanCrew::~ScanCrew()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_stopping = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_running == 0; });
}

int ScanCrew::connectionsOpened() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_opened;
}

void ScanCrew::startMembers(int wanted)
{
    while (m_started < std::min(wanted, m_most)) {
        const int number = m_started++;
        ++m_running;
        m_pool->start([this, number] { member(number); });
    }
}

void ScanCrew::member(int number)
{
    std::unique_ptr<ReadConnection> conn; // opened on first help, on this thread
    quint64 seen = 0;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || (m_batch && m_generation != seen); });
        if (m_stopping)
            break;
        seen = m_generation;
        Batch& b = *m_batch;
        if (number >= b.threads)
            continue;
        ++b.active;
        lock.unlock();
        QString e;
        bool ok = true;
        bool opened = false;
        if (!conn) {
            conn = std::make_unique<ReadConnection>(m_source);
            opened = conn->isOpen();
        }
        if (!conn->isOpen()) {
            ok = false;
            e = conn->error();
            conn.reset(); // tried again for the next scan
        } else {
            while (!b.failed && !b.ctx->cancelled()) {
                const int i = b.next.fetch_add(1);
                if (i >= b.count)
                    break;
                if (!(*b.work)(i, conn->db(), e)) {
                    ok = false;
                    break;
                }
            }
        }
        lock.lock();
        if (opened)
            ++m_opened;
        if (!ok && !b.failed.exchange(true))
            b.error = e;
        --b.active;
        m_changed.notify_all();
    }
    lock.unlock();
    conn.reset(); // closed on the thread that opened it
    lock.lock();
    --m_running;
    m_changed.notify_all(); // under the lock: the crew may go right after
}

bool ScanCrew::run(const ScanContext& ctx, int count, int threads,
    const std::function<bool(int, QSqlDatabase, QString&)>& work, QString& error)
{
    error.clear();
    Batch b;
    b.ctx = &ctx;
    b.count = count;
    b.threads = std::clamp(threads, 1, std::min(m_most, std::max(1, count)));
    b.work = &work;
    std::unique_lock<std::mutex> lock(m_lock);
    startMembers(b.threads);
    m_batch = &b;
    ++m_generation;
    m_changed.notify_all();
    // A cancel is seen within a tick even while no member has joined yet.
    while (!m_changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return b.done(); })) { }
    m_batch = nullptr; // no member joins it now
    lock.unlock();
    if (b.failed) {
        error = b.error;
        return false;
    }
    return !ctx.cancelled();
}

} // namespace quorvel
