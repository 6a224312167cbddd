// The kept totals of bill.db: every way tickets are stored, settled, changed
// and deleted keeps table BillTotals equal to a fresh count of Bill; the
// totals line and the type summary read it (whole months from the table,
// the days a window cuts from the index) and agree with a fresh count; an
// upgrade builds it, a restore and the running check repair it when it
// disagrees.
#include "DbTestSupport.h"
#include "ScriptedUiServices.h"
#include "TicketPaneTestSupport.h"
#include "WaitFor.h"

#include "backup/BackupEngine.h"
#include "backup/DatabaseKind.h"
#include "db/BillTotals.h"
#include "db/DataBaseRelated.h"
#include "db/Migrations.h"
#include "tickets/KeptTotals.h"
#include "tickets/KeptTotalsCheck.h"
#include "tickets/TicketStore.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using Settlement = TicketFilterControls::Settlement;

namespace {

// The groups where the kept totals differ from a fresh count (none when
// they agree), as text for the failure message.
QStringList disagreement(QSqlDatabase db)
{
    // A failed read comes back as a one-line list rather than an empty one, so callers that
    // compare with an empty QStringList() fail on it and show the database error instead of
    // passing for lack of data.
    QString error;
    const auto kept = db::readBillTotals(db, error);
    const auto recount = db::recountBillTotals(db, error);
    if (!kept || !recount)
        return { QStringLiteral("cannot read: ") + error };
    QStringList out;
    // Each differing group gives one line of type/paid/month and its differences. A group wrong in
    // tickets, seconds and money together is still one entry, which lets a test count wrong groups
    // by the size of the list.
    for (const auto& [k, d] : db::totalsDifference(*kept, *recount))
        out << QStringLiteral("%1/%2/%3: %4 tickets %5 s %6")
                   .arg(k.type)
                   .arg(k.paid)
                   .arg(k.month)
                   .arg(d.count)
                   .arg(d.seconds)
                   .arg(d.money);
    return out;
}

qint64 keptCount(QSqlDatabase db)
{
    // sum() over an empty table is NULL, so ifnull turns it into 0, the right answer once every
    // ticket is deleted. A failed query gives -1, which no real ticket count can equal, so the
    // comparison in the test fails.
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT ifnull(sum(Count), 0) FROM BillTotals")) && q.next()
        ? q.value(0).toLongLong()
        : -1;
}

// n tickets from 2024-01-01 about 100 minutes apart (into May): types
// cycling, every third settled, in one transaction.
void addSpreadTickets(QSqlDatabase db, int n, int from = 0)
{
    // Row i depends only on i, so the data is the same on every run and a caller can work out
    // where it lies. With n = 300 the last ticket is i = 299, which is 299 * 6007 s or about 20.8
    // days in, so all are in January 2024; with n = 2000 the last falls on 18 May. The two cycles
    // of 10 types and 3 settlement steps share no factor, so every type gets settled and unsettled
    // tickets. The space after each modulo sign keeps QString::arg from taking it for a place
    // marker such as %1.
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral(
        "WITH RECURSIVE c(i) AS (SELECT %2 UNION ALL SELECT i + 1 FROM c WHERE i < %2 + %1 - 1) "
        "INSERT INTO Bill (Caller, Recver, Dest, TShCls, StartTime, TimeLen, Inf, Feeratio, Total, Paid) "
        "SELECT printf('%d', 8000 + i % 20), '5551234', '市话默认', i % 10, "
        "datetime(1704067200 + i * 6007, 'unixepoch'), i % 300, '00:00:00', 5000, (i % 7) * 1000, i % 3 = 0 "
        "FROM c")
                           .arg(n)
                           .arg(from)))
        << q.lastError().text().toStdString();
}

TicketRecord ticket(int type, const QString& start, qint32 seconds, qint64 units)
{
    // Paid is left as TicketRecord sets it; callers vary only the type, start, seconds and charge,
    // which are what the kept totals group by or add up.
    TicketRecord t;
    t.serial = QStringLiteral("01");
    t.Caller = QStringLiteral("8001");
    t.Recver = QStringLiteral("5551234");
    t.Dest = QStringLiteral("市话默认");
    t.TShCls = type;
    t.StartTime = QDateTime::fromString(start, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // fromString reads the text as local time. Setting the spec afterwards keeps the clock digits
    // and only marks them as UTC, so the time zone of the machine running the test cannot push a
    // ticket into a neighbouring month.
    t.StartTime.setTimeSpec(Qt::UTC);
    t.TimeLen = seconds;
    t.Total = Money::fromUnits(units);
    return t;
}

TicketFilterControls widest()
{
    // Controls not set here keep their defaults. Tests start from this filter and narrow one thing
    // at a time, so a difference can be traced to that one limit.
    TicketFilterControls f;
    f.target = TicketFilterControls::Target::NoLimit;
    f.settlement = Settlement::All;
    return f;
}

TicketFilterControls window(const QDate& from, const QTime& fromTime, const QDate& to, const QTime& toTime)
{
    // Both ends carry a time of day as well as a date. A whole month therefore has to run from
    // 00:00:00 on its first day to 23:59:59 on its last; any other time cuts into the month.
    TicketFilterControls f = widest();
    f.timeLimit = true;
    f.startDate = from;
    f.startTime = fromTime;
    f.endDate = to;
    f.endTime = toTime;
    return f;
}

} // namespace

TEST(KeptTotals, EveryWayTicketsChangeKeepsThemEqualToARecount)
{
    TicketDatabases dbs;
    TicketStore store(dbs.bill());
    QString error;
    const auto all = [] { return BuildTicketFilter(widest()); };
    // The steps run in order on one database, each starting from what the one before left. Moving
    // or dropping a step changes what later ones find, for example whether February still holds
    // settled tickets to delete. A negative ticketsAfter means no fixed number is expected; the
    // kept count is then checked only against the rows really stored.
    struct Step {
        const char* name;
        std::function<void()> run;
        qint64 ticketsAfter;
    } steps[] = {
        { "tickets stored by the intake",
            [&] {
                // The 12 tickets spread over types 0 to 9 and January to March: i = 0 gives
                // 2024-01-10 with type 0, i = 11 gives 2024-03-11 with type 1. Ticket 0 has zero
                // seconds and zero charge, so its group must gain a ticket while its sums stay the
                // same.
                for (int i = 0; i < 12; ++i) {
                    TicketRecord t = ticket(i % 10,
                        QStringLiteral("2024-0%1-1%2 08:00:00").arg(1 + i % 3).arg(i % 10), 60 * i, 1000 * i);
                    t.serial = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
                    ASSERT_TRUE(store.storeTicket(t).ok);
                }
            },
            12 },
        { "many tickets in one transaction", [&] { addSpreadTickets(dbs.bill(), 1000); }, 1012 },
        { "the tickets of one type settled",
            [&] {
                // Settling changes no ticket count, only the paid part of the group, so each
                // ticket has to leave the unsettled group of type 3 and join the settled one. The
                // total therefore stays at 1012, and only the comparison by group can show a
                // ticket left on the wrong side.
                TicketFilterControls f = widest();
                f.types.fill(false);
                f.types[3] = true;
                f.settlement = Settlement::NotSettled;
                const TicketCondition c = BuildTicketFilter(f);
                EXPECT_GT(store.settleTickets(c.text, c.values, error), 0) << error.toStdString();
            },
            1012 },
        { "the settled tickets of February deleted",
            [&] {
                // 2024 is a leap year, so the window has to reach 29 February to take in the whole
                // month.
                TicketFilterControls f
                    = window(QDate(2024, 2, 1), QTime(0, 0), QDate(2024, 2, 29), QTime(23, 59, 59));
                f.settlement = Settlement::Settled;
                const TicketCondition c = BuildTicketFilter(f);
                EXPECT_GT(store.deleteTickets(c.text, c.values, error), 0) << error.toStdString();
            },
            -1 },
        { "type, start time, seconds and charge changed by hand",
            [&] {
                // This one update changes both the group a ticket belongs to (type and month) and
                // the amounts it brings. The old seconds and charge must come off the old group
                // and the new ones go to type 9 in 2023-12; using the new amounts on both sides
                // would leave the old group off by 1 second and 7 units per ticket.
                TicketDatabases::exec(dbs.bill(),
                    "UPDATE Bill SET TShCls = 9, StartTime = '2023-12-31 23:59:59', TimeLen = TimeLen + 1, "
                    "Total = Total + 7 WHERE ID % 5 = 0");
            },
            -1 },
        { "a ticket without type, start time, seconds or charge",
            [&] { TicketDatabases::exec(dbs.bill(), "INSERT INTO Bill (Caller) VALUES ('8009')"); }, -1 },
        { "every ticket deleted",
            [&] {
                // The store deletes what the widest filter matches, then the plain DELETE removes
                // whatever that filter may leave, such as the ticket without type or start time.
                // The expected 0 thus does not depend on how the filter treats NULL.
                const TicketCondition c = all();
                EXPECT_GT(store.deleteTickets(c.text, c.values, error), 0) << error.toStdString();
                TicketDatabases::exec(dbs.bill(), "DELETE FROM Bill");
            },
            0 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // A fatal failure inside a step ends the whole test, since the later steps would run on
        // data they were not written for.
        ASSERT_NO_FATAL_FAILURE(s.run());
        EXPECT_EQ(disagreement(dbs.bill()), QStringList());
        const qint64 stored = dbs.count("SELECT count(*) FROM Bill");
        if (s.ticketsAfter >= 0) {
            EXPECT_EQ(stored, s.ticketsAfter);
        }
        // The grand total is compared apart from the groups, with a count that does not go through
        // the recount function, so a recount that skipped rows in the same way as the table would
        // still be noticed.
        EXPECT_EQ(keptCount(dbs.bill()), stored);
    }
}

TEST(KeptTotals, TotalsAndTypeSummaryFromThemEqualAFreshCount)
{
    TicketDatabases dbs;
    ASSERT_NO_FATAL_FAILURE(addSpreadTickets(dbs.bill(), 2000));
    Scan scan(dbs.path());
    const QTime midnight(0, 0, 0);
    const QTime last(23, 59, 59);
    struct Case {
        const char* name;
        TicketFilterControls filter;
        bool fromTable; // the kept totals serve it (else the index alone)
    };
    TicketFilterControls notSettled = widest();
    notSettled.settlement = Settlement::NotSettled;
    TicketFilterControls someTypesSettled = widest();
    someTypesSettled.types = { false, true, false, true, true, false, false, false, false, true };
    someTypesSettled.settlement = Settlement::Settled;
    TicketFilterControls noType = widest();
    noType.types.fill(false);
    TicketFilterControls cutNotSettled
        = window(QDate(2024, 1, 20), QTime(13, 5, 0), QDate(2024, 4, 2), QTime(6, 0, 0));
    cutNotSettled.settlement = Settlement::NotSettled;
    // The windows differ in how much of a month they cut. From 10 January to 20 March the larger
    // part of both edge months is inside; from 20 January to 2 April the smaller part is. The
    // window of 3 to 26 February holds no whole month but leaves out only five days, and the table
    // is still expected to serve it. The window of 3 to 9 March keeps just seven days and is
    // expected to come from the index alone. Two cases match nothing, one through its types and
    // one through its reversed dates.
    const Case cases[] = {
        { "every ticket", widest(), true },
        { "not settled", notSettled, true },
        { "some types, settled", someTypesSettled, true },
        { "no type ticked", noType, true },
        { "whole months", window(QDate(2024, 2, 1), midnight, QDate(2024, 3, 31), last), true },
        { "cut early in its first month, late in its last",
            window(QDate(2024, 1, 10), QTime(10, 0, 0), QDate(2024, 3, 20), QTime(12, 30, 0)), true },
        { "cut late in its first month, early in its last", cutNotSettled, true },
        { "one month cut at both ends", window(QDate(2024, 2, 3), midnight, QDate(2024, 2, 26), last), true },
        { "inside one half of a month", window(QDate(2024, 3, 3), midnight, QDate(2024, 3, 9), last), false },
        { "beyond every ticket", window(QDate(2023, 6, 1), midnight, QDate(2025, 6, 30), last), true },
        { "ending before it starts", window(QDate(2024, 3, 9), midnight, QDate(2024, 1, 3), last), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs once without an ID limit and once with tickets above ID 1500 shut out.
        // The table has counted those later tickets too, so they must not show in the result, and
        // the limit must not change whether the table serves the case.
        for (const qint64 maxId : { std::numeric_limits<qint64>::max(), qint64(1500) }) {
            SCOPED_TRACE(maxId);
            TicketCondition cond = BuildTicketFilter(c.filter);
            cond.maxId = maxId;
            QString error;
            TypeSums sums;
            bool served = false;
            // Only served matters from this call; it pins which path the filter takes. The sums
            // are checked below through queryTotals and typeSummary, the functions that callers
            // use.
            ASSERT_TRUE(keptTypeSums(scan.ctx, cond, maxId, sums, served, error)) << error.toStdString();
            EXPECT_EQ(served, c.fromTable);

            // The fresh count, by type, straight from the rows.
            QSqlQuery q(dbs.bill());
            // The ID limit comes first because its question mark stands before those of the
            // condition. NOT INDEXED makes SQLite read the rows themselves, so this count shares
            // neither the kept table nor an index with the code it checks. The condition text is
            // joined straight onto AND and must therefore bring its own separator.
            QVariantList values { maxId };
            values += cond.values;
            ASSERT_TRUE(runSelect(q,
                QStringLiteral("SELECT TShCls, count(*), sum(TimeLen), sum(Total) FROM Bill NOT INDEXED "
                               "WHERE ID <= ? AND")
                    + cond.text + QStringLiteral(" GROUP BY TShCls ORDER BY TShCls"),
                values, error))
                << error.toStdString();
            // The rows are ordered by type because the type summary is compared with them position
            // by position below, so the order of its rows is tested as well.
            SummaryRows fresh;
            qint64 count = 0;
            qint64 units = 0;
            while (q.next()) {
                fresh.push_back({ q.value(0).toString(), false, q.value(1).toLongLong(),
                    q.value(2).toLongLong(), Money::fromUnits(q.value(3).toLongLong()) });
                count += q.value(1).toLongLong();
                units += q.value(3).toLongLong();
            }
            // Without this check a window that matched nothing by mistake would pass, as zero
            // equals zero on both sides. The two cases left out are meant to be empty.
            if (std::string(c.name) != "no type ticked" && std::string(c.name) != "ending before it starts") {
                EXPECT_GT(count, 0) << "the case must hold tickets";
            }

            TicketTotals totals;
            ASSERT_TRUE(queryTotals(scan.ctx, cond, totals, error)) << error.toStdString();
            EXPECT_EQ(totals.count, count);
            EXPECT_EQ(totals.total.units, units);
            SummaryRows byType;
            ASSERT_TRUE(typeSummary(scan.ctx, cond, nullptr, byType, error)) << error.toStdString();
            ASSERT_EQ(byType.size(), fresh.size());
            for (size_t i = 0; i < fresh.size(); ++i) {
                EXPECT_EQ(byType[i].key, fresh[i].key);
                EXPECT_EQ(byType[i].count, fresh[i].count);
                EXPECT_EQ(byType[i].seconds, fresh[i].seconds);
                EXPECT_EQ(byType[i].money.units, fresh[i].money.units);
            }
        }
    }
}

TEST(KeptTotals, AnUpgradeOfAVersion6FileBuildsThemFromItsTickets)
{
    DataDirFixture fx;
    fx.writeBoth();
    {
        // The tickets are written in an inner scope so that this object is gone before the file is
        // altered and then opened by the upgrade.
        TicketDatabases dbs(fx.dir());
        ASSERT_NO_FATAL_FAILURE(addSpreadTickets(dbs.bill(), 400));
    }
    // Version 6: no table, no triggers.
    execOnFile(fx.billPath(),
        { QStringLiteral("DROP TRIGGER trgBillTotalsInsert"),
            QStringLiteral("DROP TRIGGER trgBillTotalsDelete"),
            QStringLiteral("DROP TRIGGER trgBillTotalsUpdate"), QStringLiteral("DROP TABLE BillTotals"),
            QStringLiteral("PRAGMA user_version = 6") });
    // The version number is put back in the switch file as well, so that both files of the data
    // folder say 6 when they are opened.
    execOnFile(fx.switchPath(), { QStringLiteral("UPDATE Variant SET Value = '6' WHERE CsIndex = 3") });

    ScriptedUiServices ui;
    db::DataBaseRelated opened;
    ASSERT_EQ(opened.open(fx.dir(), ui), db::DataBaseRelated::OpenResult::Ok)
        << ui.texts().join(' ').toStdString();
    // The upgrade is expected to leave a copy of the old bill file beside it, named after the
    // version it came from.
    EXPECT_TRUE(QFile::exists(fx.billPath() + QStringLiteral(".v6.bak")));
    // The table and its triggers had been dropped after the 400 tickets were stored, so these
    // counts can only come from the upgrade going through the existing rows.
    EXPECT_EQ(keptCount(opened.billDb()), 400);
    EXPECT_EQ(disagreement(opened.billDb()), QStringList());
    // The triggers came with it.
    TicketStore store(opened.billDb());
    // The 400 tickets all lie in January 2024, so a ticket of July has no group yet. The insert
    // trigger has to create one, not just add to a row the upgrade made.
    ASSERT_TRUE(store.storeTicket(ticket(2, QStringLiteral("2024-07-01 10:00:00"), 30, 500)).ok);
    EXPECT_EQ(keptCount(opened.billDb()), 401);
    EXPECT_EQ(disagreement(opened.billDb()), QStringList());
}

// A copy whose totals went wrong, each way it can, restored: the live file's
// totals agree with its tickets again.
TEST(KeptTotals, ARestoredCopyGetsTotalsThatAgreeWithItsTickets)
{
    // The first case leaves the update trigger in place, so a restore also meets a set of triggers
    // that is only partly there. Of 200 tickets it deletes 50 and adds one without counting: the
    // table still says 200 while 151 are stored. The second case has both wrong amounts and a
    // group for January 1999, a month without tickets, so correcting the existing groups is not
    // enough; that one has to go.
    struct Case {
        const char* name;
        QStringList spoil; // run on the copy before it is restored
    } cases[] = {
        { "changed without its triggers",
            { QStringLiteral("DROP TRIGGER trgBillTotalsInsert"),
                QStringLiteral("DROP TRIGGER trgBillTotalsDelete"),
                QStringLiteral("DELETE FROM Bill WHERE ID % 4 = 0"),
                QStringLiteral("INSERT INTO Bill (Caller, TShCls, StartTime, TimeLen, Total) "
                               "VALUES ('8003', 4, '2024-08-08 08:08:08', 8, 80000)") } },
        { "its table edited by hand",
            { QStringLiteral("UPDATE BillTotals SET Count = Count + 3 WHERE rowid % 2 = 0"),
                QStringLiteral("INSERT INTO BillTotals VALUES (7, 0, '1999-01', 5, 5, 5)") } },
        { "an older copy, before the totals",
            { QStringLiteral("DROP TRIGGER trgBillTotalsInsert"),
                QStringLiteral("DROP TRIGGER trgBillTotalsDelete"),
                QStringLiteral("DROP TRIGGER trgBillTotalsUpdate"), QStringLiteral("DROP TABLE BillTotals"),
                QStringLiteral("PRAGMA user_version = 6") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataDirFixture fx;
        fx.writeBoth();
        const QString copy = QDir(fx.dir()).filePath(QStringLiteral("older-copy.db"));
        {
            TicketDatabases older(fx.dir());
            ASSERT_NO_FATAL_FAILURE(addSpreadTickets(older.bill(), 200));
            QSqlQuery q(older.bill());
            // VACUUM INTO writes a complete database to the new path, which must not hold one
            // already; the fresh folder of each case sees to that.
            ASSERT_TRUE(q.exec(QStringLiteral("VACUUM INTO '%1'").arg(copy)));
            // The live file moves on after the copy.
            ASSERT_NO_FATAL_FAILURE(addSpreadTickets(older.bill(), 50, 5000));
        }
        execOnFile(copy, c.spoil);

        backup::BackupEngine engine(fx.dir());
        const backup::BackupResult r = engine.restore(backup::DatabaseKind::Bill, copy);
        ASSERT_TRUE(r.ok()) << r.failureText().toStdString();
        TicketDatabases live(fx.dir());
        EXPECT_EQ(disagreement(live.bill()), QStringList());
        EXPECT_EQ(keptCount(live.bill()), live.count("SELECT count(*) FROM Bill"));
        // The triggers are all there again: a deletion stays counted.
        TicketDatabases::exec(live.bill(), "DELETE FROM Bill WHERE ID % 3 = 0");
        EXPECT_EQ(disagreement(live.bill()), QStringList());
    }
}

// The check beside the running program: what disagrees is found in one
// snapshot and repaired, tickets stored meanwhile included.
TEST(KeptTotals, TheRunningCheckRepairsWhatDisagrees)
{
    // groupsWrong is exact only when it is 0; otherwise it is the least number expected. The last
    // case already spoils two groups, the one removed from the table and the one for February that
    // the uncounted ticket belongs to.
    struct Case {
        const char* name;
        QStringList spoil;
        int groupsWrong;
    } cases[] = {
        { "nothing wrong", {}, 0 },
        { "a group off by some tickets",
            { QStringLiteral("UPDATE BillTotals SET Count = Count - 2, Total = 0 WHERE rowid = 3") }, 1 },
        { "a group of no tickets",
            { QStringLiteral("INSERT INTO BillTotals VALUES (2, 1, '2030-01', 1, 2, 3)") }, 1 },
        { "its triggers gone",
            { QStringLiteral("DROP TRIGGER trgBillTotalsInsert"),
                QStringLiteral("DELETE FROM BillTotals WHERE rowid = 1"),
                QStringLiteral("INSERT INTO Bill (Caller, TShCls, StartTime) VALUES ('8001', 1, '2024-02-02 "
                               "02:02:02')") },
            1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TicketDatabases dbs;
        ASSERT_NO_FATAL_FAILURE(addSpreadTickets(dbs.bill(), 300));
        QSqlQuery q(dbs.bill());
        for (const QString& s : c.spoil)
            ASSERT_TRUE(q.exec(s)) << s.toStdString();

        KeptTotalsCheck check(dbs.bill(), dbs.path() + QStringLiteral("/bill.db"));
        // Both start with values the check would not report on success, so the assertions below
        // cannot pass unless the signal has arrived: -1 keeps waitFor waiting, and the error text
        // must have been replaced by an empty one.
        int wrong = -1;
        QString error = QStringLiteral("not run");
        QObject::connect(&check, &KeptTotalsCheck::checked, [&](int w, const QString& e) {
            wrong = w;
            error = e;
        });
        check.run();
        // A ticket stored while the check runs is counted by the triggers.
        TicketStore store(dbs.bill());
        // The stored tickets all lie in January, so this one for March opens a group of its own. A
        // repair that wrote back the snapshot over newer changes would lose it, and the comparison
        // below would show that.
        ASSERT_TRUE(store.storeTicket(ticket(6, QStringLiteral("2024-03-03 03:03:03"), 33, 330)).ok);
        ASSERT_TRUE(waitFor([&] { return wrong >= 0; }));
        EXPECT_EQ(error, QString());
        // Where the triggers were gone the ticket stored meanwhile may be
        // one more group the snapshot saw wrong.
        if (c.groupsWrong == 0) {
            EXPECT_EQ(wrong, 0);
        } else {
            EXPECT_GE(wrong, c.groupsWrong);
        }
        EXPECT_EQ(disagreement(dbs.bill()), QStringList());
        // The deletion subtracts from the groups just repaired, so they must be a sound base for
        // the triggers to go on from, not merely look right once.
        TicketDatabases::exec(dbs.bill(), "DELETE FROM Bill WHERE ID % 7 = 0");
        EXPECT_EQ(disagreement(dbs.bill()), QStringList());
    }
}

// The running check's recount goes in pieces of the type index; together
// they count every row once, whatever its columns hold (Paid is never NULL).
TEST(KeptTotals, ThePiecedRecountEqualsTheWholeOneForAnyStoredValue)
{
    TicketDatabases dbs;
    ASSERT_NO_FATAL_FAILURE(addSpreadTickets(dbs.bill(), 300));
    // The values lie where a split by type or month could lose them: types that are NULL,
    // negative, above 9, between two integers or text, months far outside the others, start times
    // that are no dates, and Paid values other than 0 and 1. The 12 rows have different seconds
    // and charges, so a row missed or taken twice alters the sums as well as the count.
    TicketDatabases::exec(dbs.bill(),
        "INSERT INTO Bill (TShCls, StartTime, TimeLen, Total, Paid) VALUES "
        "(NULL, '2024-01-01 00:00:00', 1, 10, 0), (12, '2024-01-01 00:00:00', 2, 20, 1), "
        "('x', '2019-05-05 05:05:05', 3, 30, 0), (2.5, '2024-06-01 00:00:00', 4, 40, 1), "
        "(-3, '2024-06-01 00:00:00', 5, 50, 0), (3, '2024-06-01 00:00:00', 6, 60, 2), "
        "(3, '2024-06-01 00:00:00', 7, 70, -1), (4, NULL, 8, 80, 1), (4, 12345, 9, 90, 0), "
        "(4, 'abc', 10, 100, 1), (5, '1999-12-31 23:59:59', 11, 110, 0), (5, '2031-01-01 00:00:00', 12, 120, "
        "1)");
    QString error;
    const auto whole = db::recountBillTotals(dbs.bill(), error);
    ASSERT_TRUE(whole) << error.toStdString();
    const auto pieced = db::recountBillTotalsInPieces(dbs.bill(), {}, error);
    ASSERT_TRUE(pieced) << error.toStdString();
    // Equal sizes rule out an extra group on either side, even one whose amounts are all zero and
    // so might not appear as a difference.
    EXPECT_EQ(pieced->size(), whole->size());
    EXPECT_TRUE(db::totalsDifference(*whole, *pieced).empty());
}

// The program quits while the check recounts: the recount stops at the
// next piece, and nothing is written, a group that disagrees included.
TEST(KeptTotals, TheRunningCheckStopsBetweenPiecesAndWritesNothing)
{
    TicketDatabases dbs;
    ASSERT_NO_FATAL_FAILURE(addSpreadTickets(dbs.bill(), 300));
    // One group is made wrong on purpose. With totals that agreed there would be nothing to
    // repair, and the test could not tell a stopped check from a finished one.
    TicketDatabases::exec(dbs.bill(), "UPDATE BillTotals SET Count = Count + 5 WHERE rowid = 2");
    QString error;
    const auto before = db::readBillTotals(dbs.bill(), error);
    ASSERT_TRUE(before) << error.toStdString();
    const QStringList wrong = disagreement(dbs.bill());
    ASSERT_EQ(wrong.size(), 1);

    // Asked before every piece; told to stop at the third.
    int asked = 0;
    // The callback answers no, no, then yes. An empty result with an empty error marks a stop, as
    // distinct from a failed read, and asked staying at 3 shows that the recount did not go on to
    // another piece after the yes.
    const auto found = db::findBillTotalsDifference(dbs.bill(), error, [&] { return ++asked >= 3; });
    EXPECT_FALSE(found.has_value());
    EXPECT_EQ(error, QString());
    EXPECT_EQ(asked, 3);

    // The check under way when its object goes (the session ends): its
    // worker is cancelled and waited for, and no repair follows.
    {
        KeptTotalsCheck check(dbs.bill(), dbs.path() + QStringLiteral("/bill.db"));
        bool checked = false;
        QObject::connect(&check, &KeptTotalsCheck::checked, [&] { checked = true; });
        check.run();
        // run() has to return while the work is still under way; if it waited for the result,
        // leaving the scope would no longer test the stop.
        EXPECT_TRUE(check.running());
        EXPECT_FALSE(checked);
    }
    const auto after = db::readBillTotals(dbs.bill(), error);
    ASSERT_TRUE(after) << error.toStdString();
    // Two comparisons are needed: this one shows that the table is as it was before the check, and
    // the next that the same single group still disagrees with the tickets, so the error was
    // neither repaired nor made worse.
    EXPECT_TRUE(db::totalsDifference(*before, *after).empty());
    EXPECT_EQ(disagreement(dbs.bill()), wrong);
}
