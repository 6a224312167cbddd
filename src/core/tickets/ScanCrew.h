#pragma once

#include "tickets/TicketSource.h"

#include <QSqlDatabase>
#include <QString>
#include <QThreadPool>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvel {

struct ScanContext;

// The helper threads of one job's split scans: up to `threads` threads of a
// QThreadPool, each opening one read-only connection to the source the
// first time it helps and keeping it until the crew goes (the end of the
// job), however many split scans the job runs — an export over ten million
// IDs runs hundreds, and on the central store every connection is a
// PostgreSQL connect. Each connection is opened and closed on its own
// thread, as the database layer wants.
class ScanCrew {
public:
    // pool: where the threads come from (nullptr: a pool of the crew's own).
    ScanCrew(TicketSource source, int threads, QThreadPool* pool = nullptr);
    ~ScanCrew(); // waits for the members, which close their connections
    ScanCrew(const ScanCrew&) = delete;
    ScanCrew& operator=(const ScanCrew&) = delete;

    // Runs work(index, connection, error) for every index in [0, count) on
    // up to `threads` members (no more than the crew has). Stops at the
    // first failure or when ctx is cancelled; false then, with error empty
    // for a cancel.
    bool run(const ScanContext& ctx, int count, int threads,
        const std::function<bool(int index, QSqlDatabase db, QString& error)>& work, QString& error);

    // Connections the members have opened (each once).
    int connectionsOpened() const;

private:
    struct Batch;
    void member(int number);
    void startMembers(int wanted);

    TicketSource m_source;
    int m_most = 1;
    std::unique_ptr<QThreadPool> m_ownPool;
    QThreadPool* m_pool = nullptr;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_started = 0; // members handed to the pool
    int m_running = 0; // members still in their loop
    int m_opened = 0;
    bool m_stopping = false;
    quint64 m_generation = 0; // of the batch below
    Batch* m_batch = nullptr; // open for members to join while set
};

} // namespace quorvel
