// Settlement and deletion of a large bill.db, two ways: as one transaction
// on the session's connection (the window thread waits for all of it, and
// no ticket is stored meanwhile), and through TicketChangeWorker on a thread
// of its own while the window thread keeps storing a ticket every 20 ms as
// the intake would: how long the change took, the longest the window
// thread's timer was held up, and the slowest store and the failed ones.
//
// The file given is copied first and never written (other programs may be
// reading it). Settlement takes the open tickets of every type; deletion
// then the widest filter (every ticket).
//
// Prints "name value unit" lines. Usage: bench-ticket-change --db FILE
#include "tickets/TicketChangeWorker.h"
#include "tickets/TicketFilter.h"
#include "tickets/TicketStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>

using namespace quorvel;

namespace {

using Change = TicketChangeWorker::Change;

void print(const QByteArray& name, double value, const char* unit)
{
    std::printf("%s %.2f %s\n", name.constData(), value, unit);
    std::fflush(stdout);
}

// The session's connection to bill.db: its busy timeout and durability.
QSqlDatabase openAsSession(const QString& path, const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=500"));
    if (db.open()) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    return db;
}

TicketCondition conditionOf(bool openOnly)
{
    TicketFilterControls f;
    f.target = TicketFilterControls::Target::NoLimit;
    f.settlement
        = openOnly ? TicketFilterControls::Settlement::NotSettled : TicketFilterControls::Settlement::All;
    return BuildTicketFilter(f);
}

TicketRecord arriving(int i)
{
    TicketRecord t;
    t.serial = QStringLiteral("%1").arg(i % 100, 2, 10, QLatin1Char('0'));
    t.content = QStringLiteral("bench %1").arg(i);
    t.Caller = QStringLiteral("8999");
    t.Recver = QStringLiteral("5550000");
    t.Dest = QStringLiteral("市话默认");
    t.StartTime = QDateTime(QDate(2024, 6, 1), QTime(12, 0, 0), Qt::UTC);
    t.TimeLen = 60;
    t.Inf = QStringLiteral("00:01:00");
    return t;
}

bool copyOf(const QString& from, const QString& to)
{
    for (const char* end : { "", "-wal", "-shm" })
        QFile::remove(to + QLatin1String(end));
    if (!QFile::copy(from, to)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(from));
        return false;
    }
    QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// One change in the window thread, as one transaction.
bool blocking(const QString& bill, Change change, const char* name)
{
    bool ok = false;
    {
        QSqlDatabase db = openAsSession(bill, QStringLiteral("session"));
        TicketStore store(db);
        const TicketCondition c = conditionOf(change == Change::Settle);
        QString error;
        QElapsedTimer t;
        t.start();
        const qint64 n = change == Change::Settle ? store.settleTickets(c.text, c.values, error)
                                                  : store.deleteTickets(c.text, c.values, error);
        const double ms = t.nsecsElapsed() / 1e6;
        ok = n >= 0;
        if (!ok)
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(error));
        print(QByteArray(name) + "_rows", double(n), "rows");
        print(QByteArray(name) + "_window_thread_held_ms", ms, "ms");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("session"));
    return ok;
}

// One change on the worker while the window thread stores every 20 ms.
bool onWorker(const QString& bill, Change change, const char* name)
{
    bool ok = false;
    {
        QSqlDatabase db = openAsSession(bill, QStringLiteral("session"));
        TicketStore store(db);
        TicketChangeWorker worker(bill);
        qint64 changed = -1;
        QString error;
        QObject::connect(&worker, &TicketChangeWorker::finished, [&](qint64 n, const QString& e) {
            changed = n;
            error = e;
        });
        int stores = 0;
        int failed = 0;
        double slowest = 0;
        double longestGap = 0;
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setInterval(20);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.nsecsElapsed() / 1e6);
            QElapsedTimer t;
            t.start();
            const TicketStore::Result r = store.storeTicket(arriving(stores));
            slowest = std::max(slowest, t.nsecsElapsed() / 1e6);
            ++stores;
            failed += r.ok ? 0 : 1;
            sinceTick.start();
        });
        QElapsedTimer t;
        t.start();
        sinceTick.start();
        tick.start();
        worker.start(change, conditionOf(change == Change::Settle));
        while (changed < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double ms = t.nsecsElapsed() / 1e6;
        tick.stop();
        ok = error.isEmpty();
        if (!ok)
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(error));
        const QByteArray n(name);
        print(n + "_rows", double(changed), "rows");
        print(n + "_worker_ms", ms, "ms");
        print(n + "_window_longest_gap_ms", longestGap, "ms");
        print(n + "_intake_stores", stores, "tickets");
        print(n + "_intake_slowest_store_ms", slowest, "ms");
        print(n + "_intake_failed_stores", failed, "tickets");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("session"));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--db"));
    if (at < 0 || at + 1 >= args.size() || !QFileInfo::exists(args.at(at + 1))) {
        std::fprintf(stderr, "usage: bench-ticket-change --db FILE (a bill.db; it is copied)\n");
        return 2;
    }
    const QString source = QFileInfo(args.at(at + 1)).absoluteFilePath();
    QTemporaryDir tmp;
    const QString bill = tmp.filePath(QStringLiteral("bill.db"));

    if (!copyOf(source, bill) || !blocking(bill, Change::Settle, "settle")
        || !blocking(bill, Change::Delete, "delete"))
        return 1;
    if (!copyOf(source, bill) || !onWorker(bill, Change::Settle, "settle")
        || !onWorker(bill, Change::Delete, "delete"))
        return 1;
    return 0;
}
