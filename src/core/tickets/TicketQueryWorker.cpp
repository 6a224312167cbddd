/*
 * Passes each job as a queued call to a runner object on a second thread, whose event queue keeps
 * the jobs in number order; another queued call brings the outcome back. Both sides share an
 * atomic mark, and a job numbered at or below it counts as cancelled. The runner keeps its
 * connection from job to job, while the scan crew is built anew for each.
 */
#include "tickets/TicketQueryWorker.h"

#include "tickets/ScanCrew.h"

#include <QThread>
#include <algorithm>
#include <memory>

namespace quorvel {

// Lives on the worker's thread and holds its connection.
class TicketQueryWorker::Runner : public QObject {
public:
    explicit Runner(TicketSource source)
        : m_source(std::move(source))
    { }

    ReadConnection& connection()
    {
        // Opened here and not in the constructor, because a Qt SQL connection may only be used on
        // the thread that created it. A failed open is tried again at the next job.
        if (!m_conn || !m_conn->isOpen())
            m_conn = std::make_unique<ReadConnection>(m_source);
        return *m_conn;
    }

private:
    TicketSource m_source;
    std::unique_ptr<ReadConnection> m_conn;
};

TicketQueryWorker::TicketQueryWorker(TicketSource source, int threads, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_threads(threads > 0 ? threads : std::clamp(QThread::idealThreadCount(), 1, 8))
    , m_cancelUpTo(std::make_shared<std::atomic<quint64>>(0))
{
    m_pool.setMaxThreadCount(m_threads);
    m_pool.setObjectName(QStringLiteral("ticket-scan"));
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ticket-query"));
    m_runner = new Runner(m_source);
    m_runner->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_runner, &QObject::deleteLater);
    m_thread->start();
}

TicketQueryWorker::~TicketQueryWorker()
{
    // The cancel lets a running job end at its next check; the wait must finish before the members
    // go, since the job still uses m_source and m_pool.
    cancel();
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

quint64 TicketQueryWorker::run(std::function<void(const ScanContext&, QString&)> work,
    std::function<void(quint64, const QString&, bool)> done)
{
    const quint64 id = ++m_next;
    ++m_pending;
    QMetaObject::invokeMethod(
        m_runner,
        [this, id, work = std::move(work), done = std::move(done), cancelUpTo = m_cancelUpTo]() mutable {
            ScanContext ctx;
            ctx.source = m_source;
            ctx.threads = m_threads;
            ctx.cancelUpTo = cancelUpTo.get();
            ctx.job = id;
            ctx.progress = [this, id](qint64 done, qint64 total) { Q_EMIT progress(id, done, total); };
            ctx.crew = std::make_shared<ScanCrew>(m_source, m_threads, &m_pool);
            QString error;
            if (!ctx.cancelled()) {
                ReadConnection& conn = m_runner->connection();
                if (conn.isOpen()) {
                    ctx.db = conn.db();
                    work(ctx, error);
                } else {
                    error = conn.error();
                }
            }
            ctx.crew.reset(); // its connections close with the job
            // Read once so that flag and error agree: a cancel wins, and done then gets an empty
            // error.
            const bool cancelled = ctx.cancelled();
            if (cancelled)
                error.clear();
            --m_pending;
            // Back to the worker's own thread; dropped if the worker is gone.
            QMetaObject::invokeMethod(
                this, [id, done = std::move(done), error, cancelled] { done(id, error, cancelled); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return id;
}

void TicketQueryWorker::cancel()
{
    // With jobs 1 to 3 started the mark becomes 3, so those are cancelled, while job 4 lies above
    // it and runs.
    m_cancelUpTo->store(m_next);
}

} // namespace quorvel
