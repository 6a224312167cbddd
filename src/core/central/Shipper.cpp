#include "central/Shipper.h"

#include "db/Outbox.h"
#include "db/SqlAccess.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <vector>

namespace quorvel::central {

namespace {

// How long the shipper waits for bill.db's write lock. The program storing
// tickets holds it for a few milliseconds per ticket; the shipper tries
// again later rather than stand in its way.
constexpr int kLocalBusyTimeoutMs = 200;
constexpr int kResyncChunk = 2000;

QString errorText(const QSqlError& e)
{
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

// StartTime as the central table takes it ("YYYY-MM-DD HH:MM:SS", a real
// date and time); anything else becomes NULL rather than stop the whole
// outbox behind one row. (Checked by hand: QDateTime's parser would cost
// more than the rest of a batch.)
QVariant startTimeValue(const QVariant& v)
{
    const QVariant null(QMetaType::fromType<QString>());
    if (v.isNull())
        return null;
    const QString text = v.toString();
    if (text.size() != 19)
        return null;
    auto number = [&](int from, int width) {
        int n = 0;
        for (int i = from; i < from + width; ++i) {
            const QChar c = text.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
            n = n * 10 + (c.unicode() - '0');
        }
        return n;
    };
    const bool separators = text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && text.at(10) == QLatin1Char(' ') && text.at(13) == QLatin1Char(':')
        && text.at(16) == QLatin1Char(':');
    if (!separators || !QDate::isValid(number(0, 4), number(5, 2), number(8, 2))
        || !QTime::isValid(number(11, 2), number(14, 2), number(17, 2)))
        return null;
    return text;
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

} // namespace

Shipper::Shipper(QString dataDir, CentralStore& store, int batchSize)
    : m_dataDir(std::move(dataDir))
    , m_store(store)
    , m_batchSize(std::clamp(batchSize, 1, 2000))
    , m_name(QStringLiteral("ship-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{ }

Shipper::~Shipper()
{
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
    QSqlDatabase db = local();
    db.close();
    const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    db.setDatabaseName(uri + QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kLocalBusyTimeoutMs));
    if (!db.open()) {
        error = QStringLiteral("cannot open %1: %2").arg(path, errorText(db.lastError()));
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
    m_open = true;
    return true;
}

qint64 Shipper::backlog()
{
    if (!m_open)
        return -1;
    QSqlQuery q(local());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM CentralOutbox")) || !q.next())
        return -1;
    return q.value(0).toLongLong();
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
        error = errorText(q.lastError());
        return false;
    }
    q.addBindValue(upToSeq);
    if (!q.exec()) {
        error = errorText(q.lastError());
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
    if (m_pendingTrim) {
        if (!trimOutbox(*m_pendingTrim, step.error)) {
            step.status = Status::LocalError;
            return step;
        }
        m_pendingTrim.reset();
    }

    // The oldest entries and the rows they name, as they are now. When a
    // ticket appears more than once, its last entry decides.
    std::vector<CentralChange> changes;
    QHash<qint64, size_t> byId;
    qint64 lastSeq = 0;
    int entries = 0;
    {
        QSqlQuery q(local());
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral(
                "SELECT o.Seq, o.Op, o.BillID, b.ID, b.Caller, b.Acc, b.Recver, b.Dest, b.TShCls, "
                "b.StartTime, b.TimeLen, b.Inf, b.Feeratio, b.Total, b.Paid FROM CentralOutbox o "
                "LEFT JOIN Bill b ON b.ID = o.BillID ORDER BY o.Seq LIMIT ?"))) {
            step.status = Status::LocalError;
            step.error = errorText(q.lastError());
            return step;
        }
        q.addBindValue(m_batchSize);
        if (!q.exec()) {
            step.status = Status::LocalError;
            step.error = errorText(q.lastError());
            return step;
        }
        while (q.next()) {
            ++entries;
            lastSeq = q.value(0).toLongLong();
            const int op = q.value(1).toInt();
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
                t.StartTime = startTimeValue(q.value(9));
                t.TimeLen = integerValue(q.value(10));
                t.Inf = textValue(q.value(11));
                t.Feeratio = integerValue(q.value(12));
                t.Total = integerValue(q.value(13));
                t.Paid = q.value(14).toLongLong() != 0;
            } else {
                // Deleted since; its Delete entry follows.
                continue;
            }
            if (const auto it = byId.constFind(c.id); it != byId.constEnd()) {
                changes[*it] = c;
            } else {
                byId.insert(c.id, changes.size());
                changes.push_back(c);
            }
        }
    } // the read ends here, before anything is sent

    if (entries == 0) {
        step.status = Status::Idle;
        step.backlog = 0;
        return step;
    }
    if (!changes.empty() && !m_store.apply(changes, step.error)) {
        step.status = Status::RemoteError;
        step.backlog = backlog();
        return step;
    }
    step.status = Status::Shipped;
    step.shipped = entries;
    QString trimError;
    if (!trimOutbox(lastSeq, trimError))
        m_pendingTrim = lastSeq; // shipped all the same; removed before the next read
    step.backlog = backlog();
    if (m_pendingTrim && step.backlog >= 0)
        step.backlog = std::max<qint64>(0, step.backlog - entries);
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
            error = errorText(q.lastError());
            return -1;
        }
        q.addBindValue(after);
        q.addBindValue(kResyncChunk);
        if (!q.exec() || !q.next()) {
            error = errorText(q.lastError());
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
