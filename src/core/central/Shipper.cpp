#include "central/Shipper.h"

#include "db/Outbox.h"
#include "db/SqlAccess.h"
#include "db/SqlErrorText.h"
#include "db/SqlValues.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::central {

namespace {

// How long the shipper waits for bill.db's write lock. The program storing
// tickets holds it for a few milliseconds per ticket; the shipper tries
// again later rather than stand in its way.
constexpr int kLocalBusyTimeoutMs = 200;
constexpr int kResyncChunk = 2000;

// A time (StartTime, RaisedAt, ...) as the central tables take it
// ("YYYY-MM-DD HH:MM:SS", a real date and time); anything else becomes NULL
// rather than stop the whole outbox behind one row.
QVariant timestampValue(const QVariant& v)
{
    const QVariant null(QMetaType::fromType<QString>());
    if (v.isNull())
        return null;
    const QString text = v.toString();
    return db::parseStoredDateTime(text) ? QVariant(text) : null;
}

QVariant integerValue(const QVariant& v)
{
    if (v.isNull())
        return QVariant(QMetaType::fromType<qlonglong>());
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(QMetaType::fromType<qlonglong>());
}

QVariant textValue(const QVariant& v)
{
    return v.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.toString());
}

// One read of the outbox.
struct OutboxRead {
    bool ok = false;
    QString error;
    qint64 after = 0; // the entries follow this Seq
    int entries = 0;
    qint64 lastSeq = 0;
    CentralBatch batch;
};

// The oldest entries after the Seq after (at most limit) and the rows they
// name, as they are now, in a single statement. When a ticket or an alert
// appears more than once, its last entry decides.
OutboxRead readOutbox(QSqlDatabase db, qint64 after, int limit, bool hasAlerts)
{
    OutboxRead read;
    read.after = after;
    CentralBatch& batch = read.batch;
    std::vector<CentralChange>& changes = batch.tickets;
    QHash<qint64, size_t> byId;
    QHash<qint64, size_t> alertById;
    qint64& lastSeq = read.lastSeq;
    int& entries = read.entries;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        const int alertOp = static_cast<int>(db::OutboxOp::Alert);
        // A bill.db older than the alerts has no Alert entries either.
        const QString alertColumns = hasAlerts
            ? QStringLiteral("a.ID, a.BillID, a.Rule, a.RaisedAt, a.Text, a.Acknowledged, a.AcknowledgedAt, "
                             "a.AcknowledgedBy")
            : QStringLiteral("NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL");
        const QString alertJoin = hasAlerts
            ? QStringLiteral(" LEFT JOIN Alert a ON o.Op = %1 AND a.ID = o.BillID").arg(alertOp)
            : QString();
        if (!q.prepare(QStringLiteral(
                "SELECT o.Seq, o.Op, o.BillID, b.ID, b.Caller, b.Acc, b.Recver, b.Dest, b.TShCls, "
                "b.StartTime, b.TimeLen, b.Inf, b.Feeratio, b.Total, b.Paid, %1 FROM CentralOutbox o "
                "LEFT JOIN Bill b ON o.Op <> %2 AND b.ID = o.BillID%3 WHERE o.Seq > ? ORDER BY o.Seq "
                "LIMIT ?")
                           .arg(alertColumns)
                           .arg(alertOp)
                           .arg(alertJoin))) {
            read.error = db::sqlErrorText(q.lastError());
            return read;
        }
        q.addBindValue(after);
        q.addBindValue(limit);
        if (!q.exec()) {
            read.error = db::sqlErrorText(q.lastError());
            return read;
        }
        while (q.next()) {
            ++entries;
            lastSeq = q.value(0).toLongLong();
            const int op = q.value(1).toInt();
            if (op == alertOp) {
                if (q.value(15).isNull())
                    continue; // no such alert (any more): nothing to send
                CentralAlert a;
                a.id = q.value(15).toLongLong();
                a.ticketId = q.value(16).toLongLong();
                a.rule = q.value(17).toString();
                a.raisedAt = timestampValue(q.value(18));
                a.text = q.value(19).toString();
                a.acknowledged = q.value(20).toLongLong() != 0;
                a.acknowledgedAt = timestampValue(q.value(21));
                a.acknowledgedBy = textValue(q.value(22));
                if (const auto it = alertById.constFind(a.id); it != alertById.constEnd()) {
                    batch.alerts[*it] = std::move(a);
                } else {
                    alertById.insert(a.id, batch.alerts.size());
                    batch.alerts.push_back(std::move(a));
                }
                continue;
            }
            CentralChange c;
            c.id = q.value(2).toLongLong();
            const bool present = !q.value(3).isNull();
            if (op == static_cast<int>(db::OutboxOp::Delete)) {
                c.remove = true;
            } else if (present) {
                CentralTicket& t = c.row;
                t.ID = c.id;
                t.Caller = textValue(q.value(4));
                t.Acc = textValue(q.value(5));
                t.Recver = textValue(q.value(6));
                t.Dest = textValue(q.value(7));
                t.TShCls = integerValue(q.value(8));
                t.StartTime = timestampValue(q.value(9));
                t.TimeLen = integerValue(q.value(10));
                t.Inf = textValue(q.value(11));
                t.Feeratio = integerValue(q.value(12));
                t.Total = integerValue(q.value(13));
                t.Paid = q.value(14).toLongLong() != 0;
                c.fresh = op == static_cast<int>(db::OutboxOp::Insert);
            } else {
                // Deleted since; its Delete entry follows.
                continue;
            }
            if (const auto it = byId.constFind(c.id); it != byId.constEnd()) {
                c.fresh = c.fresh || changes[*it].fresh; // stored within this batch
                changes[*it] = std::move(c);
            } else {
                byId.insert(c.id, changes.size());
                changes.push_back(std::move(c));
            }
        }
    }
    read.ok = true;
    return read;
}

} // namespace

// Reads the next batch on a thread and a read-only connection to bill.db of
// its own while the shipper writes the current one to the central store, so
// that the two overlap; the batch comes prepared for the store. One read
// asked at a time; the answer waits for take().
class Shipper::Reader {
public:
    Reader(QString databaseName, QString site, bool hasAlerts, int limit)
        : m_databaseName(std::move(databaseName))
        , m_site(std::move(site))
        , m_hasAlerts(hasAlerts)
        , m_limit(limit)
        , m_thread([this] { run(); })
    { }
    ~Reader()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Starts reading the entries after the Seq after.
    void request(qint64 after)
    {
        {
            std::lock_guard lock(m_mutex);
            m_asked = after;
            m_answer.reset();
        }
        m_wake.notify_all();
    }
    // The read of the entries after the Seq after, waiting for it when it
    // was asked; nothing when another one was asked (or none).
    std::optional<OutboxRead> take(qint64 after)
    {
        std::unique_lock lock(m_mutex);
        if (m_asked != after)
            return std::nullopt;
        m_wake.wait(lock, [&] { return m_answer.has_value(); });
        std::optional<OutboxRead> out = std::move(m_answer);
        m_answer.reset();
        m_asked.reset();
        return out;
    }

private:
    void run()
    {
        const QString name
            = QStringLiteral("ship-read-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_databaseName + QStringLiteral("?mode=ro"));
            db.setConnectOptions(
                QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kLocalBusyTimeoutMs));
            const bool open = db.open();
            const QString openError = open ? QString() : db::sqlErrorText(db.lastError());
            std::unique_lock lock(m_mutex);
            for (;;) {
                m_wake.wait(lock, [&] { return m_stop || (m_asked && !m_answer && !m_busy); });
                if (m_stop)
                    break;
                const qint64 after = *m_asked;
                m_busy = true;
                lock.unlock();
                OutboxRead read;
                if (open) {
                    read = readOutbox(db, after, m_limit, m_hasAlerts);
                    if (read.ok)
                        CentralStore::prepare(read.batch, m_site);
                } else {
                    read.after = after;
                    read.error = openError;
                }
                lock.lock();
                m_busy = false;
                if (m_asked == after)
                    m_answer = std::move(read);
                m_wake.notify_all();
            }
            lock.unlock();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    const QString m_databaseName;
    const QString m_site;
    const bool m_hasAlerts;
    const int m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<qint64> m_asked;
    std::optional<OutboxRead> m_answer;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread; // last: started once the rest is there
};

Shipper::Shipper(QString dataDir, CentralStore& store, int batchSize)
    : m_dataDir(std::move(dataDir))
    , m_store(store)
    , m_batchSize(std::clamp(batchSize, 1, 2000))
    , m_name(QStringLiteral("ship-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{ }

Shipper::~Shipper()
{
    m_reader.reset();
    if (m_open && m_pendingTrim) {
        QString error;
        trimOutbox(*m_pendingTrim, error); // else shipped once more by the next start: the same rows
    }
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Shipper::local() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Shipper::openLocal(QString& error)
{
    const QString path = QDir(m_dataDir).filePath(QStringLiteral("bill.db"));
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("no ticket database %1").arg(path);
        return false;
    }
    if (!QSqlDatabase::contains(m_name))
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_reader.reset();
    QSqlDatabase db = local();
    db.close();
    const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    db.setDatabaseName(uri + QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kLocalBusyTimeoutMs));
    if (!db.open()) {
        error = QStringLiteral("cannot open %1: %2").arg(path, db::sqlErrorText(db.lastError()));
        return false;
    }
    QSqlQuery q(db);
    // A removal from the outbox that a power cut undoes only ships its
    // entries once more: no need to wait for the disk here.
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'CentralOutbox'"))
        || !q.next()) {
        error = QStringLiteral("%1 has no outbox for the central store (table CentralOutbox); start "
                               "Quorvel once so that it upgrades the file")
                    .arg(path);
        q.finish();
        db.close();
        return false;
    }
    q.finish();
    m_hasAlerts
        = q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'Alert'"))
        && q.next();
    q.finish();
    m_reader = std::make_unique<Reader>(uri, m_store.settings().site, m_hasAlerts, m_batchSize);
    m_position = 0;
    m_open = true;
    return true;
}

qint64 Shipper::backlog()
{
    return m_open ? countAfter(m_position) : -1;
}

qint64 Shipper::countAfter(qint64 seq)
{
    // Seq comes without gaps (AUTOINCREMENT, whose counter a rolled-back
    // entry gives back) and entries leave the outbox only from the front,
    // here: the entries after seq are the newest Seq less seq. One look at
    // the end of the key rather than a count, which at a backlog of a
    // million entries would cost more than shipping a batch.
    QSqlQuery q(local());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT MAX(Seq) FROM CentralOutbox")) || !q.next())
        return -1;
    return std::max<qint64>(0, q.value(0).toLongLong() - seq);
}

bool Shipper::trimOutbox(qint64 upToSeq, QString& error)
{
    QSqlDatabase db = local();
    db::Transaction tx(db);
    if (!tx.active()) {
        error = QStringLiteral("bill.db busy: ") + tx.lastError();
        return false;
    }
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("DELETE FROM CentralOutbox WHERE Seq <= ?"))) {
        error = db::sqlErrorText(q.lastError());
        return false;
    }
    q.addBindValue(upToSeq);
    if (!q.exec()) {
        error = db::sqlErrorText(q.lastError());
        return false;
    }
    q.finish();
    if (!tx.commit()) {
        error = tx.lastError();
        return false;
    }
    return true;
}

Shipper::Step Shipper::shipBatch()
{
    Step step;
    if (!m_open) {
        step.status = Status::LocalError;
        step.error = QStringLiteral("bill.db is not open");
        return step;
    }
    // The batch the reader has read while the last one was being written,
    // else read now. Either read has ended before anything is sent.
    std::optional<OutboxRead> ahead = m_reader ? m_reader->take(m_position) : std::nullopt;
    OutboxRead read = ahead ? std::move(*ahead) : readOutbox(local(), m_position, m_batchSize, m_hasAlerts);
    if (!read.ok) {
        step.status = Status::LocalError;
        step.error = read.error;
        return step;
    }
    const int entries = read.entries;
    const qint64 lastSeq = read.lastSeq;
    const CentralBatch& batch = read.batch;
    if (entries == 0) {
        if (m_pendingTrim) {
            if (!trimOutbox(*m_pendingTrim, step.error)) {
                step.status = Status::LocalError;
                return step;
            }
            m_pendingTrim.reset();
        }
        step.status = Status::Idle;
        step.backlog = 0;
        return step;
    }
    // The next batch is read (on the reader's own connection) while this
    // one is written; it is used only if this one reaches the central store.
    if (m_reader)
        m_reader->request(lastSeq);
    // While the server takes this batch's rows: the outbox loses the
    // entries of the batch before (it has reached the central store), and
    // the entries after this one are counted.
    auto meanwhile = [&] {
        QString trimError;
        if (m_pendingTrim && trimOutbox(*m_pendingTrim, trimError))
            m_pendingTrim.reset(); // else left for the next batch
        step.backlog = countAfter(lastSeq);
    };
    if ((!batch.tickets.empty() || !batch.alerts.empty()) && !m_store.apply(batch, step.error, meanwhile)) {
        step.status = Status::RemoteError;
        step.backlog = backlog();
        return step;
    }
    if (batch.tickets.empty() && batch.alerts.empty())
        meanwhile();
    m_position = lastSeq;
    m_pendingTrim = lastSeq;
    // Nothing after this batch: no next write to trim during, so now (an
    // outbox that says "nothing left" is empty then).
    QString trimError;
    if (step.backlog == 0 && trimOutbox(lastSeq, trimError))
        m_pendingTrim.reset();
    step.status = Status::Shipped;
    step.shipped = entries;
    return step;
}

qint64 Shipper::resync(QString& error)
{
    if (!m_open) {
        error = QStringLiteral("bill.db is not open");
        return -1;
    }
    QSqlDatabase db = local();
    qint64 after = 0;
    qint64 queued = 0;
    for (;;) {
        db::Transaction tx(db);
        if (!tx.active()) {
            error = tx.lastError();
            return -1;
        }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral("SELECT MAX(ID), COUNT(*) FROM (SELECT ID FROM Bill WHERE ID > ? "
                                      "ORDER BY ID LIMIT ?)"))) {
            error = db::sqlErrorText(q.lastError());
            return -1;
        }
        q.addBindValue(after);
        q.addBindValue(kResyncChunk);
        if (!q.exec() || !q.next()) {
            error = db::sqlErrorText(q.lastError());
            return -1;
        }
        const qint64 last = q.value(0).toLongLong();
        const qint64 n = q.value(1).toLongLong();
        q.finish();
        if (n == 0)
            return queued;
        if (db::recordOutboxWhere(
                db, db::OutboxOp::Insert, QStringLiteral("ID > ? AND ID <= ?"), { after, last }, &error)
            < 0)
            return -1;
        if (!tx.commit()) {
            error = tx.lastError();
            return -1;
        }
        queued += n;
        after = last;
    }
}

} // namespace quorvel::central
