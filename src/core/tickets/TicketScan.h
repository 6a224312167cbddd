#pragma once

#include "tickets/TicketSource.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class ScanCrew;

// A read-only connection to the ticket source (bill.db, or the central
// store) for the thread that creates it, under a name of its own; removed
// again when the object goes. WAL lets it read a consistent snapshot of
// bill.db while tickets keep being stored on the main thread.
class ReadConnection {
public:
    explicit ReadConnection(const TicketSource& source);
    explicit ReadConnection(const QString& billPath)
        : ReadConnection(TicketSource(billPath))
    { }
    ~ReadConnection();
    ReadConnection(const ReadConnection&) = delete;
    ReadConnection& operator=(const ReadConnection&) = delete;

    bool isOpen() const { return m_open; }
    const QString& error() const { return m_error; }
    QSqlDatabase db() const;

private:
    QString m_name;
    QString m_error;
    bool m_open = false;
};

// What a scan of Bill is given: its own connection, the source (for helper
// connections and the terms its engine needs), a cancel flag checked between rows and chunks, and where
// progress goes (done, total; called on the scanning thread). The crew, when
// set, holds the helper threads and their connections for the whole job.
struct ScanContext {
    TicketSource source;
    QSqlDatabase db;
    // The scan is cancelled once *cancelUpTo reaches job.
    const std::atomic<quint64>* cancelUpTo = nullptr;
    quint64 job = 1;
    std::function<void(qint64 done, qint64 total)> progress;
    int threads = 1; // connections a split scan may use
    std::shared_ptr<ScanCrew> crew;

    bool cancelled() const { return cancelUpTo && cancelUpTo->load(std::memory_order_relaxed) >= job; }
    void report(qint64 done, qint64 total) const
    {
        if (progress)
            progress(done, total);
    }
};

// A piece of Bill by ID, both ends inclusive.
struct IdRange {
    qint64 first = 0;
    qint64 last = -1;
};

// The ID range Bill holds now (first > last when it is empty).
bool billIdRange(QSqlDatabase db, IdRange& range, QString& error);
// range cut into `pieces` consecutive parts of about equal width.
std::vector<IdRange> splitRange(const IdRange& range, int pieces);

// Runs work(index, connection) for every index in [0, count), on up to
// `threads` threads each holding its own read-only connection (one thread:
// the caller's connection, on the caller's thread): ctx.crew's, or without
// one a crew for this call alone. Stops at the first failure or when the
// scan is cancelled; returns false then, with error empty for a cancel.
bool runParallel(const ScanContext& ctx, int count, int threads,
    const std::function<bool(int index, QSqlDatabase db, QString& error)>& work, QString& error);

// Prepares and runs sql with values bound in order; false with error set.
bool runSelect(QSqlQuery& q, const QString& sql, const QVariantList& values, QString& error);

} // namespace quorvel
