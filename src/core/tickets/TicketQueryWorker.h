#pragma once

#include "tickets/TicketScan.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QThread;

namespace quorvel {

// Runs the ticket pane's heavy reads (queries, summaries, exports, report
// data) one after another on a thread of its own, with a read-only
// connection to bill.db opened there, so the window never waits for them
// while tickets keep arriving on the main thread (or on a read-only
// connection to the central store). A job is typed: its result comes back
// as it is to the function given with it, which runs on the thread that owns
// the worker.
//
// A job's split scans share one ScanCrew: the helper threads (from the
// worker's pool) and their connections last as long as the job.
//
// A job is cancelled by cancel(): the flag is checked between fetched rows
// and pieces of a scan, and the job then ends with cancelled set.
class TicketQueryWorker : public QObject {
    Q_OBJECT
public:
    // threads: connections a split scan may use (0: one per core, up to 8).
    explicit TicketQueryWorker(TicketSource source, int threads = 0, QObject* parent = nullptr);
    explicit TicketQueryWorker(const QString& billPath, int threads = 0, QObject* parent = nullptr)
        : TicketQueryWorker(TicketSource(billPath), threads, parent)
    { }
    ~TicketQueryWorker() override; // cancels what runs and waits for it

    // Queues a job; returns its number (never 0). work(ctx, error) runs on
    // the worker's thread and returns a T (setting error when it fails);
    // then onDone(job, result, error, cancelled) runs on the thread that owns
    // the worker: with work's result, or with T() after a failure or a
    // cancel. Nothing runs once the worker is gone.
    template <typename Work, typename OnDone> quint64 start(Work work, OnDone onDone)
    {
        using T = std::invoke_result_t<Work&, const ScanContext&, QString&>;
        auto result = std::make_shared<T>();
        return run([work = std::move(work), result](
                       const ScanContext& ctx, QString& error) mutable { *result = work(ctx, error); },
            [onDone = std::move(onDone), result](quint64 job, const QString& error, bool cancelled) mutable {
                onDone(job, cancelled || !error.isEmpty() ? T() : std::move(*result), error, cancelled);
            });
    }
    // Cancels every job queued or running now.
    void cancel();
    // Jobs queued or running.
    int pending() const { return m_pending.load(); }
    const QString& billPath() const { return m_source.billPath(); }
    const TicketSource& source() const { return m_source; }
    int threads() const { return m_threads; }

Q_SIGNALS:
    // done of total steps of the running job (rows, pieces).
    void progress(quint64 job, qint64 done, qint64 total);

private:
    // Queues work; done(job, error, cancelled) runs afterwards on the
    // worker's own thread (where it lives, not where it runs jobs).
    quint64 run(std::function<void(const ScanContext&, QString&)> work,
        std::function<void(quint64 job, const QString& error, bool cancelled)> done);

    class Runner;
    TicketSource m_source;
    int m_threads = 1;
    QThread* m_thread = nullptr;
    QThreadPool m_pool; // the helper threads of split scans
    Runner* m_runner = nullptr;
    quint64 m_next = 0;
    std::atomic<int> m_pending { 0 };
    // Jobs numbered up to this are cancelled.
    std::shared_ptr<std::atomic<quint64>> m_cancelUpTo;
};

} // namespace quorvel
