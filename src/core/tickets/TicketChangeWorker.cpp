#include "tickets/TicketChangeWorker.h"

#include "tickets/TicketScan.h"
#include "tickets/TicketStore.h"
#include "tickets/WriteTurns.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <algorithm>

namespace quorvel {

namespace {

// The writer waits this long for a lock held outside the program before
// a piece fails and is tried again (out of its turn, so that the intake
// is not held up by the wait); a change waits this long in all.
constexpr int kBusyTimeoutMs = 100;
constexpr int kBusyGiveUpMs = 30000;

constexpr qint64 kFirstPieceIds = 1024;
constexpr qint64 kFewestPieceIds = 256;
constexpr qint64 kMostPieceIds = qint64(1) << 22;

bool isBusy(const QString& error)
{
    return error.contains(QStringLiteral("locked"), Qt::CaseInsensitive)
        || error.contains(QStringLiteral("busy"), Qt::CaseInsensitive);
}

// The condition limited to one piece of IDs. Without a number the rows are
// read by ID: "+( )" keeps the engine from walking the type index over the
// whole table for every piece; a number's own index holds IDs in order and
// serves a piece as well.
QString pieceCondition(const TicketCondition& c)
{
    if (c.hasNumber)
        return QStringLiteral(" ID BETWEEN ? AND ? AND") + c.text;
    return QStringLiteral(" ID BETWEEN ? AND ? AND +(") + c.text + QStringLiteral(")");
}

} // namespace

TicketChangeWorker::TicketChangeWorker(QString billPath, QObject* parent)
    : QObject(parent)
    , m_billPath(std::move(billPath))
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("ticket-change"));
}

TicketChangeWorker::~TicketChangeWorker()
{
    m_stopping = true;
    m_pool.waitForDone();
}

bool TicketChangeWorker::start(Change change, const TicketCondition& c)
{
    if (m_busy)
        return false;
    m_busy = true;
    m_pool.start([this, change, c] { run(change, c); });
    return true;
}

qint64 TicketChangeWorker::changeInPieces(
    QSqlDatabase db, Change change, const TicketCondition& c, QString& error)
{
    // An acknowledged ticket and a settled one survive a power cut alike.
    QSqlQuery pragma(db);
    if (!pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"))) {
        error = pragma.lastError().text();
        return 0;
    }
    IdRange range;
    if (!billIdRange(db, range, error))
        return 0;
    range.last = std::min(range.last, c.maxId);
    const std::shared_ptr<WriteTurns> turns = WriteTurns::forDatabase(db);
    TicketStore store(db);
    const QString condition = pieceCondition(c);
    const qint64 total = std::max<qint64>(0, range.last - range.first + 1);
    qint64 changed = 0;
    qint64 width = kFirstPieceIds;
    QElapsedTimer busyFor;
    for (qint64 from = range.first; from <= range.last && !m_stopping;) {
        const qint64 to = std::min(range.last, from + width - 1);
        QVariantList values { from, to };
        values += c.values;
        QString e;
        QElapsedTimer took;
        qint64 n = 0;
        {
            const WriteTurns::Turn turn(turns.get(), WriteTurns::Kind::Long);
            took.start();
            n = change == Change::Settle ? store.settleTickets(condition, values, e)
                                         : store.deleteTickets(condition, values, e);
        }
        const qint64 ms = took.elapsed();
        if (n < 0) {
            if (isBusy(e) && (!busyFor.isValid() || busyFor.elapsed() < kBusyGiveUpMs)) {
                // Locked outside the program (a backup, the shipper): the
                // same piece again, out of the turn.
                if (!busyFor.isValid())
                    busyFor.start();
                QThread::msleep(kBusyTimeoutMs);
                continue;
            }
            error = e;
            break;
        }
        busyFor.invalidate();
        changed += n;
        from = to + 1;
        // Toward the target time, at most doubled or halved a piece.
        const double scale = std::clamp(double(kPieceTargetMs) / double(std::max<qint64>(ms, 1)), 0.5, 2.0);
        width = std::clamp(qint64(double(width) * scale), kFewestPieceIds, kMostPieceIds);
        Q_EMIT progress(from - range.first, total);
    }
    return changed;
}

void TicketChangeWorker::run(Change change, const TicketCondition& c)
{
    const QString name = QStringLiteral("bill-change-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    qint64 changed = 0;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(
            QUrl::fromLocalFile(QFileInfo(m_billPath).absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QStringLiteral("?mode=rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open())
            error = db.lastError().text();
        else
            changed = changeInPieces(db, change, c, error);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty() && changed > 0)
        error += QStringLiteral("（此前已处理%1条话单，可再执行一次完成其余）").arg(changed);
    QMetaObject::invokeMethod(
        this,
        [this, changed, error] {
            m_busy = false;
            Q_EMIT finished(changed, error);
        },
        Qt::QueuedConnection);
}

} // namespace quorvel
