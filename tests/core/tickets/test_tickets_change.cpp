// Settlement and deletion on their own thread and connection, in pieces,
// beside the ticket intake storing on the session's connection.
#include "TicketPaneTestSupport.h"
#include "db/Outbox.h"
#include "tickets/TicketChangeWorker.h"
#include "tickets/TicketFilter.h"
#include "tickets/TicketStore.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <WaitFor.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>

using namespace quorvel;
using namespace quorvel::test;
using Target = TicketFilterControls::Target;
using Settlement = TicketFilterControls::Settlement;
using Change = TicketChangeWorker::Change;

namespace {

// More tickets than one piece holds, so a change takes several.
constexpr int kTickets = 20000;

// Limits nothing by target or settlement state, and cases then narrow one field of it at a time.
// As the second test relies on, its filter matches every ticket in Bill.
TicketFilterControls widest()
{
    TicketFilterControls f;
    f.target = Target::NoLimit;
    f.settlement = Settlement::All;
    return f;
}

// A snapshot keyed by ID, taken before and after a change, so that each ticket can be compared
// with its own earlier state and not just counted.
std::map<qint64, int> paidById(QSqlDatabase db)
{
    std::map<qint64, int> out;
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT ID, Paid FROM Bill")));
    while (q.next())
        out[q.value(0).toLongLong()] = q.value(1).toInt();
    return out;
}

// Works out the expected tickets by running the same condition in a plain SELECT. The text follows
// WHERE directly, so it has to bring its own leading space or bracket.
std::set<qint64> idsMatching(QSqlDatabase db, const TicketCondition& c)
{
    std::set<qint64> out;
    QSqlQuery q(db);
    EXPECT_TRUE(q.prepare(QStringLiteral("SELECT ID FROM Bill WHERE") + c.text));
    // Binding is by position, so the values must stand in the order of the placeholders in the
    // text.
    for (const QVariant& v : c.values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    while (q.next())
        out.insert(q.value(0).toLongLong());
    return out;
}

// Being a set, it folds several rows for one ticket into one; it answers which tickets were told,
// not how often.
std::set<qint64> outboxIds(QSqlDatabase db, db::OutboxOp op)
{
    std::set<qint64> out;
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT BillID FROM CentralOutbox WHERE Op = %1").arg(int(op))));
    while (q.next())
        out.insert(q.value(0).toLongLong());
    return out;
}

// Serials run in two decimal digits and wrap, so tickets 7 and 107 both carry "07", while the
// content differs for each. Caller 8999 is the mark by which the counts at the end tell arrivals
// from the tickets that were there before.
TicketRecord arrivingTicket(int i)
{
    TicketRecord t;
    t.serial = QStringLiteral("%1").arg(i % 100, 2, 10, QLatin1Char('0'));
    t.content = QStringLiteral("arriving %1").arg(i);
    t.Caller = QStringLiteral("8999");
    t.Recver = QStringLiteral("5550000");
    t.Dest = QStringLiteral("市话默认");
    t.TShCls = 5;
    t.StartTime = QDateTime(QDate(2024, 6, 1), QTime(12, 0, 0), Qt::UTC);
    t.TimeLen = 60;
    t.Inf = QStringLiteral("00:01:00");
    return t;
}

} // namespace

// Each case reads the expected tickets with a SELECT first, runs the worker over the same file,
// and then compares three things with that set: the reported count, the rows of Bill and the rows
// of the outbox.
TEST(TicketChangeWorker, ChangesExactlyWhatTheFilterSelectsAndTellsTheOutboxOfEachTicket)
{
    struct Case {
        const char* name;
        Change change;
        TicketFilterControls controls;
    };
    TicketFilterControls open = widest();
    open.settlement = Settlement::NotSettled;
    TicketFilterControls caller = widest();
    caller.target = Target::Calling;
    caller.queryValue = QStringLiteral("8007");
    TicketFilterControls window = widest();
    window.timeLimit = true;
    window.startDate = QDate(2024, 1, 3);
    window.endDate = QDate(2024, 1, 5);
    TicketFilterControls someTypes = widest();
    someTypes.types.fill(false);
    someTypes.types[2] = someTypes.types[7] = true;
    someTypes.settlement = Settlement::Settled;
    // With no type selected the condition matches nothing, yet the change must still end normally,
    // reporting 0 tickets and leaving no outbox row.
    TicketFilterControls none = widest();
    none.types.fill(false);
    const std::vector<Case> cases {
        { "settle every open ticket", Change::Settle, open },
        { "settle one caller's", Change::Settle, caller },
        { "settle nothing (no type)", Change::Settle, none },
        { "delete a time window", Change::Delete, window },
        { "delete two settled types", Change::Delete, someTypes },
        { "delete every ticket", Change::Delete, widest() },
    };
    for (const Case& c : cases) {
        // New databases for each case, since deleted tickets and outbox rows of an earlier case
        // would spoil the comparison.
        TicketDatabases dbs;
        addManyBills(dbs.bill(), kTickets);
        const TicketCondition cond = BuildTicketFilter(c.controls);
        // Must be read before the worker starts: once settled, a ticket no longer matches the
        // filter for open ones, and a deleted one is gone.
        const std::set<qint64> chosen = idsMatching(dbs.bill(), cond);
        const std::map<qint64, int> before = paidById(dbs.bill());

        TicketChangeWorker worker(dbs.path() + QStringLiteral("/bill.db"));
        QSignalSpy finished(&worker, &TicketChangeWorker::finished);
        ASSERT_TRUE(worker.start(c.change, cond)) << c.name;
        // The refused call must leave the running change undisturbed; its single finished signal
        // is checked next.
        EXPECT_FALSE(worker.start(c.change, cond)) << c.name << ": one change at a time";
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 120000)) << c.name;
        // The second argument is the reason of a failure, empty on success; the first is the
        // number of tickets changed.
        EXPECT_EQ(finished[0][1].toString(), QString()) << c.name;
        EXPECT_EQ(finished[0][0].toLongLong(), qint64(chosen.size())) << c.name;
        EXPECT_FALSE(worker.busy());

        const std::map<qint64, int> after = paidById(dbs.bill());
        if (c.change == Change::Settle) {
            // A settlement removes no row. Chosen tickets must end at 1, including those already
            // at 1, and the others must keep the value they had before.
            ASSERT_EQ(after.size(), before.size()) << c.name;
            for (const auto& [id, paid] : after)
                EXPECT_EQ(paid, chosen.count(id) ? 1 : before.at(id)) << c.name << " ticket " << id;
        } else {
            // The size and the loop belong together: if as many tickets went as were chosen, and
            // no chosen one is left, then no other ticket was deleted.
            EXPECT_EQ(after.size(), before.size() - chosen.size()) << c.name;
            for (const auto& [id, paid] : after)
                EXPECT_EQ(chosen.count(id), 0u) << c.name << " ticket " << id << " is still there";
        }
        EXPECT_EQ(
            outboxIds(dbs.bill(), c.change == Change::Settle ? db::OutboxOp::Update : db::OutboxOp::Delete),
            chosen)
            << c.name;
    }
}

// The worker settles on its own connection while this thread stores on the session's. The two are
// made to overlap by a handshake: the first progress signal stops the worker until one ticket is
// stored, and storing begins only after that signal was seen.
TEST(TicketChangeWorker, TicketsStoredDuringASettlementAreStoredAndLeftAsTheyCame)
{
    TicketDatabases dbs;
    addManyBills(dbs.bill(), 100000);
    const qint64 before = dbs.count("SELECT count(*) FROM Bill");
    TicketFilterControls all = widest();
    const TicketCondition cond = BuildTicketFilter(all);

    TicketChangeWorker worker(dbs.path() + QStringLiteral("/bill.db"));
    QSignalSpy finished(&worker, &TicketChangeWorker::finished);
    // The first piece's end holds the change until a ticket is stored, so
    // that the intake certainly stores while the change is under way.
    std::atomic<bool> midway { false };
    // Guards storedOne, which this thread sets and the worker's thread waits for.
    std::mutex storedLock;
    std::condition_variable storedChanged;
    bool storedOne = false;
    // The direct connection runs the lambda on the thread that emits progress, so waiting in it
    // holds the change itself. A queued call would run on another thread and hold nothing.
    QObject::connect(
        &worker, &TicketChangeWorker::progress, &worker,
        [&](qint64, qint64) {
            // Only the first call waits; exchange() returns true to the later ones, which let the
            // change run on.
            if (midway.exchange(true))
                return;
            std::unique_lock<std::mutex> lock(storedLock);
            // The condition is tested before sleeping, so a ticket stored earlier is not missed.
            // The time limit keeps a failed store from holding the worker for good.
            storedChanged.wait_for(lock, std::chrono::seconds(60), [&] { return storedOne; });
        },
        Qt::DirectConnection);
    ASSERT_TRUE(worker.start(Change::Settle, cond));
    ASSERT_TRUE(waitFor([&] { return midway.load(); }, 60000));

    // The session's connection stores as the intake does, for as long as
    // the change runs (bounded): every store succeeds, none waits out the
    // busy timeout for the change's transactions.
    TicketStore store(dbs.bill());
    int stored = 0;
    int storedWhileBusy = 0;
    // The first pass runs regardless, because its store is what releases the worker. After that
    // the loop goes on while the change is busy or its end has not been reported, up to 2000
    // tickets.
    for (int i = 0; i < 2000 && (i == 0 || worker.busy() || finished.isEmpty()); ++i) {
        // Read before the store, so a store that began during the change counts even if the change
        // ends meanwhile.
        const bool busy = worker.busy();
        const TicketStore::Result r = store.storeTicket(arrivingTicket(i));
        ASSERT_TRUE(r.ok) << "store " << i << ": " << r.error.toStdString();
        ++stored;
        if (busy)
            ++storedWhileBusy;
        {
            // Set under the lock so that the change cannot fall between the waiter's test and its
            // sleep and go unnoticed.
            const std::lock_guard<std::mutex> lock(storedLock);
            storedOne = true;
        }
        storedChanged.notify_all();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 120000));
    EXPECT_EQ(finished[0][1].toString(), QString());
    // Only the tickets present at the start are counted, although the filter would match the
    // arriving ones too.
    EXPECT_EQ(finished[0][0].toLongLong(), before);
    // Without an overlap the counts below would hold just as well and prove nothing about storing
    // during a change.
    EXPECT_GT(storedWhileBusy, 0);

    // The tickets there before are settled; those that came are stored as
    // they came, unsettled.
    EXPECT_EQ(dbs.count("SELECT count(*) FROM Bill"), before + stored);
    EXPECT_EQ(dbs.count("SELECT count(*) FROM Bill WHERE Caller = '8999' AND Paid = 0"), stored);
    EXPECT_EQ(dbs.count("SELECT count(*) FROM Bill WHERE Caller <> '8999' AND Paid = 1"), before);
}

// The failure is not reported by start(), which accepts the change, but by finished, with a count
// of 0 and a reason.
TEST(TicketChangeWorker, AChangeOfAMissingFileEndsWithItsReasonAndChangesNothing)
{
    QTemporaryDir dir;
    TicketChangeWorker worker(dir.filePath(QStringLiteral("bill.db")));
    QSignalSpy finished(&worker, &TicketChangeWorker::finished);
    ASSERT_TRUE(worker.start(Change::Delete, BuildTicketFilter(widest())));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished[0][0].toLongLong(), 0);
    EXPECT_FALSE(finished[0][1].toString().isEmpty());
    // SQLite creates a missing database when it is opened the usual way, so this checks that the
    // worker leaves no empty file behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("bill.db"))));
}
