/*
 * Runs the ticket queries, settlement and deletion, summaries, CSV export, list model and query
 * worker against temporary databases and checks exact results. Most tests insert bills, set a
 * TicketFilterControls, turn it into a TicketCondition with BuildTicketFilter and hand that to the
 * code under test along with a Scan's context. The condition carries SQL text with placeholders
 * and the values to bind, so both have to travel together and in order. Queries are often repeated
 * with different thread counts, because splitting a scan must not change its rows, order or bytes.
 * The model and worker tests are asynchronous and wait for a signal or callback before they look
 * at results.
 */
#include "TicketPaneTestSupport.h"
#include "app/NameTables.h"
#include "app/TextCodec.h"
#include "grid/FlexGrid.h"
#include "tickets/ScanCrew.h"
#include "tickets/TicketCells.h"
#include "tickets/TicketCsv.h"
#include "tickets/TicketFilter.h"
#include "tickets/TicketListModel.h"
#include "tickets/TicketQueryWorker.h"
#include "tickets/TicketStore.h"
#include "tickets/TicketSummaryGrids.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <SmallDisk.h>
#include <WaitFor.h>
#include <gtest/gtest.h>
#include <optional>

using namespace quorvel;
using namespace quorvel::test;
using Target = TicketFilterControls::Target;
using Settlement = TicketFilterControls::Settlement;

namespace {

// The base for cases that narrow one control at a time. Default controls already select unsettled
// tickets of caller 8000, so both the number and the settlement limits have to be lifted; the time
// limit stays off and the ticket types stay ticked as they are by default.
TicketFilterControls widest()
{
    TicketFilterControls f;
    f.target = Target::NoLimit;
    f.settlement = Settlement::All;
    return f;
}

} // namespace

// --- BuildTicketFilter ----------------------------------------------------------

TEST(BuildTicketFilter, ReportLabelsAndFileNames)
{
    // Default controls have no time limit, which gives the fixed label; the dates and times count
    // once timeLimit is set.
    TicketFilterControls f;
    EXPECT_EQ(timeLimitLabel(f), QStringLiteral("(不限时段）"));
    f.timeLimit = true;
    f.startDate = QDate(2024, 3, 5);
    f.startTime = QTime(8, 0, 0);
    f.endDate = QDate(2024, 3, 6);
    f.endTime = QTime(17, 30, 5);
    EXPECT_EQ(timeLimitLabel(f), QStringLiteral("查询时段:2024/03/05 08:00:00 -> 2024/03/06 17:30:05"));
    EXPECT_EQ(printDateLabel(QDate(2024, 3, 5)), QStringLiteral("打印日期:03-05-2024"));
    EXPECT_EQ(exportFileName(QDate(2024, 3, 5), false), QStringLiteral("03-05-2024导出话单"));
    EXPECT_EQ(exportFileName(QDate(2024, 3, 5), true), QStringLiteral("03-05-2024导出话单统计"));
    // The line for no tickets is pinned apart from the counted one, since its punctuation differs:
    // there is no colon after 话费合计.
    EXPECT_EQ(totalsLine(0, Money {}), QStringLiteral("话单合计：0条    话费合计0.00元"));
    // Money counts 10000 units to the yuan and is shown rounded to two decimals: 123456 units are
    // 12.3456, printed as 12.35.
    EXPECT_EQ(totalsLine(3, Money::fromUnits(123456)), QStringLiteral("话单合计：3条    话费合计：12.35元"));
    // Report money groups thousands, so 12345678900 units become 1,234,567.89. A minus sign goes
    // after the currency sign, as the -5000 units below show.
    EXPECT_EQ(reportMoney(Money::fromUnits(12345678900)), QStringLiteral("￥1,234,567.89"));
    EXPECT_EQ(reportMoney(Money::fromUnits(-5000)), QStringLiteral("￥-0.50"));
}

// --- queries on a small fixture ---------------------------------------------------

class TicketQueryFixture : public ::testing::Test {
protected:
    // Inserts five tickets whose order the cases rely on. Rows 0 and 3 come from 8000, row 2 goes
    // to 8000, row 1 has an empty caller and row 4 a NULL one. The trailing true marks rows 2 and
    // 3 as settled. Changing a row here means rechecking the row lists, sums and grid texts in the
    // tests below.
    void SetUp() override
    {
        ids.push_back(addBill(dbs.bill(),
            { QStringLiteral("8000"), QStringLiteral("5551"), 5, QStringLiteral("2024-01-05 08:00:00"), 65,
                15000 }));
        ids.push_back(addBill(dbs.bill(),
            { QStringLiteral(""), QStringLiteral("5552"), 5, QStringLiteral("2024-01-05 09:00:00"), 30,
                22500 }));
        ids.push_back(addBill(dbs.bill(),
            { QStringLiteral("8001"), QStringLiteral("8000"), 7, QStringLiteral("2024-01-06 10:00:00"), 10,
                1000, true }));
        ids.push_back(addBill(dbs.bill(),
            { QStringLiteral("8000"), QStringLiteral("0101"), 0, QStringLiteral("2024-02-01 00:00:00"), 3725,
                100000, true }));
        ids.push_back(addBill(dbs.bill(),
            { QString(), QStringLiteral("5553"), 3, QStringLiteral("2024-02-02 12:00:00"), 5, 4949 }));
    }

    TicketDatabases dbs;
    // Database IDs in insertion order, so ids[r] is the ticket that a case calls row r.
    std::vector<qint64> ids;
};

// One filter and the tickets it must select. The set function receives default controls, so a case
// that does not start from widest() keeps the limits to caller 8000 and to unsettled tickets.
struct QueryCase {
    const char* name;
    std::function<void(TicketFilterControls&)> set;
    std::vector<int> rows; // fixture rows (0-based) selected
};

// Checks each condition along three paths that must agree: the list of IDs, the totals query and
// the sum of the type summary. Comparing vectors makes the order count as well as the membership.
TEST_F(TicketQueryFixture, EveryFilterSelectsItsTicketsInIdOrderWithMatchingTotals)
{
    const std::vector<QueryCase> cases = {
        { "Widest", [](TicketFilterControls& f) { f = widest(); }, { 0, 1, 2, 3, 4 } },
        { "InitialControlsUnsettledOf8000", [](TicketFilterControls&) {}, { 0 } },
        { "NoTypeTicked",
            [](TicketFilterControls& f) {
                f = widest();
                f.types.fill(false);
            },
            {} },
        { "EmptyCallerValueSelectsEmptyCallersOnly",
            [](TicketFilterControls& f) {
                f = widest();
                f.target = Target::Calling;
                // A null QString is looked up as empty text: it finds row 1, stored with an empty
                // caller, and leaves out row 4, whose caller is NULL.
                f.queryValue = QString();
            },
            { 1 } },
        { "CalledNumber",
            [](TicketFilterControls& f) {
                // Rows 0 and 3 have 8000 as their caller, so selecting row 2 alone shows that the
                // condition looks at the called number.
                f = widest();
                f.target = Target::Called;
                f.queryValue = QStringLiteral("8000");
            },
            { 2 } },
        { "StartAfterEndSelectsNothing",
            [](TicketFilterControls& f) {
                f = widest();
                f.timeLimit = true;
                // Both ends share one day, so the times alone put the end one second before the
                // start. The result is an empty selection, not an error or swapped ends.
                f.startDate = f.endDate = QDate(2024, 1, 5);
                f.startTime = QTime(8, 0, 0);
                f.endTime = QTime(7, 59, 59);
            },
            {} },
        { "BothEndsInclusive",
            [](TicketFilterControls& f) {
                f = widest();
                f.timeLimit = true;
                // Row 0 starts at exactly 08:00:00 and row 1 at exactly 09:00:00, so an exclusive
                // comparison at either end would lose a ticket.
                f.startDate = f.endDate = QDate(2024, 1, 5);
                f.startTime = QTime(8, 0, 0);
                f.endTime = QTime(9, 0, 0);
            },
            { 0, 1 } },
        { "SettledOnly",
            [](TicketFilterControls& f) {
                f = widest();
                f.settlement = Settlement::Settled;
            },
            { 2, 3 } },
        { "OneCallerOverAWindowAndTypes",
            [](TicketFilterControls& f) {
                f = widest();
                f.queryValue = QStringLiteral("8000");
                f.target = Target::Calling;
                f.timeLimit = true;
                f.startDate = QDate(2024, 1, 1);
                f.endDate = QDate(2024, 2, 28);
                // The window holds both tickets from 8000, rows 0 and 3. Ticking type 0 alone
                // drops row 0, which is of type 5, so the parts of the condition must be joined
                // with AND.
                f.types.fill(false);
                f.types[0] = true;
            },
            { 3 } },
    };
    // One thread is the undivided scan and three split it; both must give the same answers.
    for (int threads : { 1, 3 }) {
        Scan scan(dbs.path(), threads);
        for (const QueryCase& c : cases) {
            TicketFilterControls f;
            c.set(f);
            const TicketCondition cond = BuildTicketFilter(f);
            std::vector<qint64> want;
            qint64 money = 0;
            // The charges of the fixture rows in row order, repeated from SetUp to work out the
            // expected sum. For rows 0 and 1 that is 15000 + 22500 = 37500 units.
            const qint64 units[] = { 15000, 22500, 1000, 100000, 4949 };
            for (int r : c.rows) {
                want.push_back(ids[size_t(r)]);
                money += units[r];
            }
            EXPECT_EQ(idsOf(scan, cond), want) << c.name << " threads " << threads;
            TicketTotals totals;
            QString error;
            ASSERT_TRUE(queryTotals(scan.ctx, cond, totals, error)) << error.toStdString();
            EXPECT_EQ(totals.count, qint64(c.rows.size())) << c.name;
            EXPECT_EQ(totals.total.units, money) << c.name;

            // The type summary's total row is the totals line.
            SummaryRows types;
            // The nullptr stands for no restriction to one caller, so the summary covers the whole
            // condition and its counts and charges can be added up against the totals.
            ASSERT_TRUE(typeSummary(scan.ctx, cond, nullptr, types, error)) << error.toStdString();
            const SummaryRow sum = summaryTotal(types);
            EXPECT_EQ(totalsLine(sum.count, sum.money), totalsLine(totals.count, totals.total)) << c.name;
        }
    }
}

// The first screen of a query (its totals line and first rows) for each
// settlement state, of every caller, of one caller or called number, over a
// window or not: equal to a plain statement over the table. The states come
// in runs and interleave, a few tickets start later than their IDs say, and
// the IDs leave wide gaps, so the scans are cut into several pieces.
TEST(TicketFirstScreen, EachSettlementStateEqualsAPlainQuery)
{
    TicketDatabases dbs;
    {
        // Makes 600 tickets with IDs 1, 501, 1001 and so on, one an hour from 2024-01-01 00:00.
        // Every eleventh starts 40 hours late: i = 11 has ID 5501 but starts at hour 51, so ID
        // order and time order differ. Among the first 300, tickets are paid unless i is a
        // multiple of 7; after that, those with i a multiple of 5 are paid. Both settlement states
        // thus occur in long and short runs.
        QSqlQuery q(dbs.bill());
        ASSERT_TRUE(q.exec(QStringLiteral(
            "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 599) "
            "INSERT INTO Bill (ID, Caller, Acc, Recver, Dest, TShCls, StartTime, TimeLen, Inf, Feeratio, "
            "Total, Paid) SELECT 1 + i * 500, printf('%d', 8000 + i % 5), NULL, printf('555%d', i % 3), "
            "'市话默认', i % 10, datetime(1704067200 + (i + CASE WHEN i % 11 = 0 THEN 40 ELSE 0 END) * 3600, "
            "'unixepoch'), i % 300, '00:00:00', 5000, (i % 7 + 1) * 1000, "
            "CASE WHEN i < 300 THEN i % 7 <> 0 ELSE i % 5 = 0 END FROM c")))
            << q.lastError().text().toStdString();
    }
    // One combination of limits. The number matters when target is Calling or Called, and the two
    // flags switch on the fixed window and the fixed set of types used in the loop.
    struct Case {
        const char* name;
        Settlement settlement;
        Target target;
        const char* number;
        bool window;
        bool someTypes;
    };
    const Case cases[] = {
        { "unsettled", Settlement::NotSettled, Target::NoLimit, "", false, false },
        { "settled", Settlement::Settled, Target::NoLimit, "", false, false },
        { "all", Settlement::All, Target::NoLimit, "", false, false },
        { "unsettled of some types", Settlement::NotSettled, Target::NoLimit, "", false, true },
        { "unsettled of a caller", Settlement::NotSettled, Target::Calling, "8002", false, false },
        { "settled of a caller", Settlement::Settled, Target::Calling, "8002", false, false },
        { "all of a caller", Settlement::All, Target::Calling, "8002", false, false },
        { "unsettled of a called number", Settlement::NotSettled, Target::Called, "5551", false, false },
        { "unsettled over a window", Settlement::NotSettled, Target::NoLimit, "", true, false },
        { "settled over a window", Settlement::Settled, Target::NoLimit, "", true, false },
        { "all over a window", Settlement::All, Target::NoLimit, "", true, false },
        { "settled of some types over a window", Settlement::Settled, Target::NoLimit, "", true, true },
        { "unsettled of a caller over a window", Settlement::NotSettled, Target::Calling, "8001", true,
            false },
        { "a caller without tickets", Settlement::NotSettled, Target::Calling, "9999", false, false },
    };
    // The row limit for the first screen. The totals must still cover every matching ticket, not
    // just these 16.
    constexpr int kLimit = 16;
    for (int threads : { 1, 3 }) {
        Scan scan(dbs.path(), threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            TicketFilterControls f;
            f.settlement = c.settlement;
            f.target = c.target;
            f.queryValue = QString::fromLatin1(c.number);
            // The window ends at noon on its last day, so a comparison by date alone would count
            // too many tickets. The start time is left at its default.
            if (c.window) {
                f.timeLimit = true;
                f.startDate = QDate(2024, 1, 8);
                f.endDate = QDate(2024, 1, 20);
                f.endTime = QTime(12, 0, 0);
            }
            if (c.someTypes)
                f.types = { false, true, false, true, true, false, false, false, true, false };
            const TicketCondition cond = BuildTicketFilter(f);

            TicketTotals totals;
            std::vector<TicketRow> first;
            QString error;
            // One call fills both the totals and the first rows, so the two are checked against
            // separate plain statements below.
            ASSERT_TRUE(queryFirstScreen(scan.ctx, cond, kLimit, totals, first, error))
                << error.toStdString();
            std::vector<qint64> got;
            for (const TicketRow& r : first)
                got.push_back(r.ID);

            // The reference answer. NOT INDEXED keeps SQLite from using a secondary index, so the
            // comparison does not lean on the indexes that a faster scan may use. The ifnull is
            // needed because sum over no rows is NULL, while the totals report 0.
            QSqlQuery q(dbs.bill());
            ASSERT_TRUE(
                q.prepare(QStringLiteral("SELECT count(*), ifnull(sum(Total), 0) FROM Bill NOT INDEXED WHERE")
                    + cond.text));
            // The placeholders are positional, so values must be bound in the order in which the
            // condition lists them. The condition text follows WHERE directly and therefore has to
            // bring its own separator.
            for (const QVariant& v : cond.values)
                q.addBindValue(v);
            ASSERT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
            EXPECT_EQ(totals.count, q.value(0).toLongLong());
            EXPECT_EQ(totals.total.units, q.value(1).toLongLong());
            // Preparing a new statement drops the earlier bindings, so the same values are bound
            // again. ORDER BY ID with the limit sets the order the first screen must have, even
            // where start times run against the IDs.
            ASSERT_TRUE(q.prepare(QStringLiteral("SELECT ID FROM Bill NOT INDEXED WHERE") + cond.text
                + QStringLiteral(" ORDER BY ID LIMIT %1").arg(kLimit)));
            for (const QVariant& v : cond.values)
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            std::vector<qint64> want;
            while (q.next())
                want.push_back(q.value(0).toLongLong());
            EXPECT_EQ(got, want);
            // Every case but the empty one shows a full first screen.
            EXPECT_EQ(want.empty(), QLatin1String(c.number) == QLatin1String("9999"));
        }
    }
}

// What a condition selects on the fixture, not how its text reads; every
// value the controls hold is bound, never written into the text.
TEST_F(TicketQueryFixture, EveryConditionBindsItsValuesAndSelectsWhatTheControlsSay)
{
    // Pasted into a quoted SQL literal, this text would close the quote and make the condition
    // true for each ticket. Bound as a value, it is a caller that no ticket has.
    const QString injection = QStringLiteral("8' OR '1'='1");
    const std::vector<QueryCase> cases = {
        { "InitialControls", [](TicketFilterControls&) {}, { 0 } },
        { "AllTicketsLocalAndIncoming",
            [](TicketFilterControls& f) {
                f = widest();
                f.types.fill(false);
                // Types 5 and 7 cover rows 0 and 1 and row 2; rows 3 and 4 are of types 0 and 3
                // and drop out.
                f.types[5] = f.types[7] = true;
            },
            { 0, 1, 2 } },
        { "NoTypeTickedMatchesNothing",
            [](TicketFilterControls& f) {
                f.target = Target::NoLimit;
                f.types.fill(false);
            },
            {} },
        { "CalledWithTimeWindowSettled",
            [](TicketFilterControls& f) {
                f.target = Target::Called;
                f.queryValue = QStringLiteral("8000");
                f.timeLimit = true;
                f.startDate = f.endDate = QDate(2024, 1, 6);
                // Row 2 starts at exactly 10:00:00, so this window also depends on its lower end
                // being inclusive.
                f.startTime = QTime(10, 0, 0);
                f.endTime = QTime(23, 59, 59);
                f.settlement = Settlement::Settled;
            },
            { 2 } },
        { "CalledWithTimeWindowUnsettled",
            [](TicketFilterControls& f) {
                // The settlement control stays at its default, unsettled. Row 2 matches the number
                // and the day but is settled, so nothing is left.
                f.target = Target::Called;
                f.queryValue = QStringLiteral("8000");
                f.timeLimit = true;
                f.startDate = f.endDate = QDate(2024, 1, 6);
                f.endTime = QTime(23, 59, 59);
            },
            {} },
        { "TimeWindowAlone",
            [](TicketFilterControls& f) {
                f = widest();
                f.timeLimit = true;
                // Row 3 starts at 2024-02-01 00:00:00, so finding it relies on the default start
                // time being midnight.
                f.startDate = QDate(2024, 2, 1);
                f.endDate = QDate(2024, 2, 29);
            },
            { 3, 4 } },
        { "QuotesInTheValueStayAValue",
            [&](TicketFilterControls& f) {
                f = widest();
                f.target = Target::Calling;
                f.queryValue = injection;
            },
            {} },
    };
    Scan scan(dbs.path());
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        TicketFilterControls f;
        c.set(f);
        const TicketCondition cond = BuildTicketFilter(f);
        std::vector<qint64> want;
        for (int r : c.rows)
            want.push_back(ids[size_t(r)]);
        EXPECT_EQ(idsOf(scan, cond), want);
        // One placeholder for each value: with a count that differs, the statement could not be
        // bound correctly. The check works because no literal question mark is put into the text.
        EXPECT_EQ(cond.text.count(QLatin1Char('?')), cond.values.size()) << cond.text.toStdString();
        // With no number limit, or with an empty number, there is no text to look for: a search
        // for an empty string succeeds in any text.
        if (f.target != Target::NoLimit && !f.queryValue.isEmpty()) {
            EXPECT_TRUE(cond.values.contains(f.queryValue));
            EXPECT_FALSE(cond.text.contains(f.queryValue)) << cond.text.toStdString();
        }
    }
}

// The steps share one table and build on each other: the counts after each step assume the changes
// before it, and the deletion of everything has to come last. The store writes through the test's
// connection while the Scan is opened separately from the path, so the empty query also shows that
// the change is visible outside the writing connection.
TEST_F(TicketQueryFixture, SettlementAndDeletionChangeExactlyTheFilteredTickets)
{
    TicketStore store(dbs.bill());
    QString error;
    Scan scan(dbs.path());

    // No type ticked: nothing settled, nothing deleted.
    TicketFilterControls none = widest();
    // A condition that matches nothing must stay harmless in UPDATE and DELETE too. Both calls
    // return the number of tickets changed, here 0 without an error.
    none.types.fill(false);
    const TicketCondition nothing = BuildTicketFilter(none);
    EXPECT_EQ(store.settleTickets(nothing.text, nothing.values, error), 0);
    EXPECT_EQ(store.deleteTickets(nothing.text, nothing.values, error), 0);
    EXPECT_EQ(dbs.count("SELECT count(*) FROM Bill"), 5);
    EXPECT_EQ(dbs.count("SELECT count(*) FROM Bill WHERE Paid = 1"), 2);

    // Settling under 已结算话单 re-marks the paid ones.
    TicketFilterControls settled = widest();
    settled.settlement = Settlement::Settled;
    const TicketCondition paid = BuildTicketFilter(settled);
    // Tickets already paid are counted again because the condition matches them, so the result is
    // 2 although the number of paid tickets stays the same.
    EXPECT_EQ(store.settleTickets(paid.text, paid.values, error), 2);
    EXPECT_EQ(dbs.count("SELECT count(*) FROM Bill WHERE Paid = 1"), 2);

    // Settling 未结算话单 of 8000: the same query then finds nothing.
    const TicketCondition open8000 = BuildTicketFilter(TicketFilterControls {});
    // Default controls mean unsettled tickets of 8000, which is row 0 alone. Once it is paid it no
    // longer meets its own condition.
    EXPECT_EQ(store.settleTickets(open8000.text, open8000.values, error), 1);
    EXPECT_TRUE(idsOf(scan, open8000).empty());

    // Deleting the widest filter empties Bill.
    const TicketCondition all = BuildTicketFilter(widest());
    EXPECT_EQ(store.deleteTickets(all.text, all.values, error), 5);
    EXPECT_EQ(dbs.count("SELECT count(*) FROM Bill"), 0);
}

// Empty and NULL callers look the same in a grid cell but are separate groups in the database. The
// test follows both from the summary rows to the grid and back into a summary for one caller.
TEST_F(TicketQueryFixture, CallerSummaryKeepsEmptyAndNullCallersApart)
{
    Scan scan(dbs.path(), 2);
    SummaryRows callers;
    QString error;
    const TicketCondition all = BuildTicketFilter(widest());
    ASSERT_TRUE(callerSummary(scan.ctx, all, callers, error)) << error.toStdString();
    // Five tickets give four groups: NULL, empty text, 8000 with two tickets, and 8001.
    ASSERT_EQ(callers.size(), 4u);
    EXPECT_TRUE(callers[0].isNull); // NULL first, as GROUP BY gives it
    // In Qt a null QString equals an empty one, so the key cannot tell the two groups apart;
    // isNull does that.
    EXPECT_EQ(callers[1].key, QString());
    EXPECT_FALSE(callers[1].isNull);
    EXPECT_EQ(callers[2].key, QStringLiteral("8000"));
    EXPECT_EQ(callers[2].count, 2);
    // Rows 0 and 3 together last 3790 seconds, shown below as 01:03:10, and their 15000 + 100000
    // units are shown as 11.50.
    EXPECT_EQ(callers[2].seconds, 65 + 3725);
    EXPECT_EQ(callers[2].money.units, 115000);

    // Grid row 0 holds the headers, so callers[2] appears in grid row 3. The last column is blank
    // in the header and in the data.
    FlexGrid grid;
    TicketSummaryGrids::setupCallerGrid(grid);
    TicketSummaryGrids::fillCallerGrid(grid, callers);
    EXPECT_EQ(grid.rowTexts(0),
        (QStringList { QStringLiteral("主叫"), QStringLiteral("话单条数"), QStringLiteral("合计时长"),
            QStringLiteral("合计金额"), QString() }));
    EXPECT_EQ(grid.rowTexts(3),
        (QStringList { QStringLiteral("8000"), QStringLiteral("2"), QStringLiteral("01:03:10"),
            QStringLiteral("11.50"), QString() }));
    EXPECT_EQ(grid.text(1, 0), QString()); // the NULL caller's cell is empty

    // The empty caller cell selects the tickets whose caller is empty text.
    const QString empty;
    SummaryRows mine;
    // A pointer to an empty string restricts the summary to the empty caller, unlike nullptr,
    // which sets no restriction. Row 1 is the one ticket that remains.
    ASSERT_TRUE(typeSummary(scan.ctx, all, &empty, mine, error));
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].count, 1);
    // Where only NULL callers stand behind the empty cell, its summary is empty.
    dbs.exec(dbs.bill(), "UPDATE Bill SET Caller = NULL WHERE Caller = ''");
    // The same vector is passed again, so this also shows that a summary replaces earlier rows
    // instead of adding to them.
    ASSERT_TRUE(typeSummary(scan.ctx, all, &empty, mine, error));
    EXPECT_TRUE(mine.empty());
    FlexGrid types;
    TicketSummaryGrids::setupTypeGrid(types, 1);
    TicketSummaryGrids::fillTypeGrid(types, mine, BuildTicketTypeNames());
    // Without summary rows the grid keeps its header alone; no total row of zeros is added.
    EXPECT_EQ(types.rows(), 1);
}

TEST_F(TicketQueryFixture, TypeGridEndsWithTheTotalRowInTheToolTipColour)
{
    Scan scan(dbs.path());
    SummaryRows rows;
    QString error;
    ASSERT_TRUE(typeSummary(scan.ctx, BuildTicketFilter(widest()), nullptr, rows, error));
    FlexGrid grid;
    TicketSummaryGrids::setupTypeGrid(grid, 0);
    TicketSummaryGrids::fillTypeGrid(grid, rows, BuildTicketTypeNames());
    // The header, four distinct types (0, 3, 5 and 7, with two tickets sharing type 5) and the
    // total row. The types come in ascending order, so type 0 is in grid row 1.
    ASSERT_EQ(grid.rows(), 1 + 4 + 1);
    EXPECT_EQ(grid.text(1, 0), QStringLiteral("国际长途"));
    // The lengths add up to 65 + 30 + 10 + 3725 + 5 = 3835 seconds, or 01:03:55. The charges add
    // up to 143449 units, or 14.3449, which rounds down to 14.34.
    EXPECT_EQ(grid.rowTexts(5),
        (QStringList { QStringLiteral("总计"), QStringLiteral("5"), QStringLiteral("01:03:55"),
            QStringLiteral("14.34"), QString() }));
    // The total row's colour is checked in the blank last column, so it must reach across the full
    // row.
    EXPECT_EQ(grid.backColor(5, 4), FlexColor::rgb(255, 255, 225));
    EXPECT_EQ(grid.backColor(2, 0), FlexColor::rgb(221, 235, 247));
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_EQ(grid.currentCol(), 0);
}

// --- CSV ----------------------------------------------------------------------------

// The ticket export of every ticket (the widest filter), or of those to
// 5551234 through the one-query path of a number condition.
QByteArray exportedTickets(const QString& dir, int threads, bool byCalled)
{
    Scan scan(dir, threads);
    TicketFilterControls f = widest();
    if (byCalled) {
        f.target = Target::Called;
        f.queryValue = QStringLiteral("5551234");
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    qint64 rows = 0;
    QString error;
    // EXPECT is used because an ASSERT can return only from a void function. After a failure the
    // caller still gets the bytes written so far, and the comparison there fails as well.
    EXPECT_TRUE(writeTicketCsv(scan.ctx, BuildTicketFilter(f), BuildTicketTypeNames(), out, rows, error))
        << error.toStdString();
    return out.data();
}

// Pins the export down to its bytes: GBK text, CRLF line ends, a comma after the last field, an
// apostrophe before the called number, and quotes around a field with a comma. The expected bytes
// are given in hex so that they do not depend on the encoder under test.
TEST(TicketCsv, TicketExportMatchesTheHandWrittenFileByteForByte)
{
    TicketDatabases dbs;
    addBill(dbs.bill(),
        { QStringLiteral("8001"), QStringLiteral("013912345678"), 3, QStringLiteral("2024-03-05 12:00:05"),
            3725, 15000, false, QStringLiteral("本地手机") });
    BillRow odd { QStringLiteral("8002"), QStringLiteral("5551234"), 5, QStringLiteral("2024-03-05 13:00:00"),
        5, 1250, false, QStringLiteral("北京,朝阳") };
    odd.acc = QStringLiteral("12");
    addBill(dbs.bill(), odd);

    // The expected file, as a spreadsheet user would write it in GBK.
    QByteArray expected;
    // "流水号,主叫,帐号,'被叫,被叫地址,类型,通话时间,时长,费率,话费,"
    expected += QByteArray::fromHex("c1f7cbaebac52cd6f7bdd02cd5cabac52c27b1bbbdd02cb1bbbdd0b5d8d6b72c"
                                    "c0e0d0cd2ccda8bbb0cab1bce42ccab1b3a42cb7d1c2ca2cbbb0b7d12c0d0a");
    // The apostrophe keeps a spreadsheet from reading the called number as a number and dropping
    // its leading zero. The account was not set and gives an empty field.
    expected += "1,8001,,'013912345678,";
    expected += QByteArray::fromHex("b1beb5d8cad6bbfa2cb1beb5d8cad6bbfa2c"); // 本地手机,本地手机,
    // 3725 seconds are 01:02:05, and 15000 units are 1.50.
    expected += "2024-03-05 12:00:05,01:02:05,0.50,1.50,\r\n";
    expected += "2,8002,12,'5551234,\"";
    expected += QByteArray::fromHex("b1b1bea92cb3afd1f4"); // 北京,朝阳
    expected += "\",";
    expected += QByteArray::fromHex("cad0bbb02c"); // 市话,
    // 1250 units are 0.125, so the expected 0.13 also settles that a half is rounded up.
    expected += "2024-03-05 13:00:00,00:00:05,0.50,0.13,\r\n";

    for (int threads : { 1, 4 }) {
        // The flag is handed to exportedTickets, where true limits the export to called number
        // 5551234, and so to ticket 2.
        for (bool byCaller : { false, true }) {
            const QByteArray out = exportedTickets(dbs.path(), threads, byCaller);
            if (byCaller) {
                const qsizetype second = expected.indexOf("2,8002");
                // The expected file for the single ticket is the header line with its CRLF,
                // followed by the bytes from ticket 2 on.
                EXPECT_EQ(out, expected.left(expected.indexOf("\r\n") + 2) + expected.mid(second));
            } else {
                EXPECT_EQ(out, expected) << threads;
            }
        }
    }
    // The grid's own cells, encoded as a whole, give the same bytes.
    Scan scan(dbs.path());
    std::vector<TicketRow> rows;
    QString error;
    ASSERT_TRUE(fetchTicketRows(scan.ctx.db, BuildTicketFilter(widest()), 0, 100, 10, rows, error));
    // The header goes through csvLine with the same arguments as the rows, which is why its 被叫
    // carries an apostrophe too.
    QString text = csvLine(ticketGridHeaders(), ticketCsvColumns(), 3);
    for (const TicketRow& r : rows)
        text += csvLine(ticketCells(r, BuildTicketTypeNames()), ticketCsvColumns(), 3);
    // The text is encoded in one go here, while the export writes to a device. Equal bytes mean
    // that the two ways of building the file cannot drift apart unnoticed.
    EXPECT_EQ(toAnsi(text), expected);
}

namespace {

// Tickets whose texts would be formulas in a spreadsheet: 主叫 "=1+2",
// "+86…", 帐号 "@SUM(1)", "-5", a field with a comma and quotes, 被叫地址
// led by TAB and by CR, next to the program's numbers (a negative charge
// and duration) and a caller that is a plain number.
void addHostileBills(QSqlDatabase bill)
{
    // A text starting with an equals sign and containing quotes needs both an apostrophe and CSV
    // quoting in one field. The negative charge is a number and must stay bare.
    BillRow formula { QStringLiteral("=1+2"), QStringLiteral("=HYPERLINK(\"http://x\")"), 5,
        QStringLiteral("2024-03-05 12:00:00"), 5, -50000, false, QStringLiteral("\t市话") };
    formula.acc = QStringLiteral("@SUM(1)");
    addBill(bill, formula);
    // The called number 5551234 makes this the one ticket that the export by called number picks
    // up.
    BillRow plus { QStringLiteral("+8613800000000"), QStringLiteral("5551234"), 5,
        QStringLiteral("2024-03-05 12:01:00"), -5, 1250, false, QStringLiteral("\r北京") };
    plus.acc = QStringLiteral("-5");
    addBill(bill, plus);
    // The called number -5 looks like a negative number but is stored text, unlike the numeric
    // duration -5 of the ticket before.
    BillRow plain { QStringLiteral("8003"), QStringLiteral("-5"), 3, QStringLiteral("2024-03-05 12:02:00"),
        60, 10000, false, QStringLiteral("北京,朝阳") };
    plain.acc = QStringLiteral("a,\"b\"");
    addBill(bill, plain);
}

} // namespace

// The rule being pinned: a text that begins with =, +, -, @, TAB or CR gets a leading apostrophe,
// while numbers formatted by the program stay as they are. It must hold for split and unsplit
// scans and for the one-query path alike.
TEST(TicketCsv, TextsFromTheExchangeNeverBecomeFormulasInTheTicketExport)
{
    TicketDatabases dbs;
    addHostileBills(dbs.bill());

    QByteArray expected;
    // "流水号,主叫,帐号,'被叫,被叫地址,类型,通话时间,时长,费率,话费,"
    expected += QByteArray::fromHex("c1f7cbaebac52cd6f7bdd02cd5cabac52c27b1bbbdd02cb1bbbdd0b5d8d6b72c"
                                    "c0e0d0cd2ccda8bbb0cab1bce42ccab1b3a42cb7d1c2ca2cbbb0b7d12c0d0a");
    // The apostrophe goes inside the CSV quotes, and inner quotes are doubled. The called number
    // gets one apostrophe, not a second for looking like a formula. A leading TAB needs the
    // apostrophe but no quotes.
    expected += "1,'=1+2,'@SUM(1),\"'=HYPERLINK(\"\"http://x\"\")\",'\t";
    expected += QByteArray::fromHex("cad0bbb02ccad0bbb02c"); // 市话,市话,
    expected += "2024-03-05 12:00:00,00:00:05,0.50,-5.00,\r\n";
    // The carriage return forces quotes around the address, where the TAB above did not. The
    // account -5 is text and gets an apostrophe.
    expected += "2,'+8613800000000,'-5,'5551234,\"'\r";
    expected += QByteArray::fromHex("b1b1bea9"); // 北京
    expected += "\",";
    expected += QByteArray::fromHex("cad0bbb02c"); // 市话,
    // The duration -5 is printed as a plain number without an apostrophe; it is not turned into
    // hours, minutes and seconds.
    expected += "2024-03-05 12:01:00,-5,0.50,0.13,\r\n";
    // The account has a comma and quotes but no risky first character, so it is quoted and gets no
    // apostrophe. The caller 8003 needs neither.
    expected += "3,8003,\"a,\"\"b\"\"\",'-5,\"";
    expected += QByteArray::fromHex("b1b1bea92cb3afd1f4"); // 北京,朝阳
    expected += "\",";
    expected += QByteArray::fromHex("b1beb5d8cad6bbfa2c"); // 本地手机,
    expected += "2024-03-05 12:02:00,00:01:00,0.50,1.00,\r\n";

    const QByteArray header = expected.left(expected.indexOf("\r\n") + 2);
    // Runs from ticket 2 to the end of the file and is cut at the first CRLF below. The lone
    // carriage return inside the quoted address is not followed by a line feed, so it does not end
    // the record early.
    const QByteArray second = expected.mid(expected.indexOf("2,'+86"));
    for (int threads : { 1, 4 }) {
        for (bool byCalled : { false, true }) {
            const QByteArray out = exportedTickets(dbs.path(), threads, byCalled);
            EXPECT_EQ(out, byCalled ? header + second.left(second.indexOf("\r\n") + 2) : expected)
                << threads << byCalled;
        }
    }
    // The grid's own cells give the same bytes.
    Scan scan(dbs.path());
    std::vector<TicketRow> rows;
    QString error;
    ASSERT_TRUE(fetchTicketRows(scan.ctx.db, BuildTicketFilter(widest()), 0, 100, 10, rows, error));
    QString text = csvLine(ticketGridHeaders(), ticketCsvColumns(), 3);
    for (const TicketRow& r : rows)
        text += csvLine(ticketCells(r, BuildTicketTypeNames()), ticketCsvColumns(), 3);
    EXPECT_EQ(toAnsi(text), expected);
}

// The same apostrophe rule on the path from the summary grid to a file. The caller texts are
// protected, while the negative duration and charge stay plain numbers.
TEST(TicketCsv, TextsFromTheExchangeNeverBecomeFormulasInTheSummaryExport)
{
    TicketDatabases dbs;
    addHostileBills(dbs.bill());
    Scan scan(dbs.path());
    SummaryRows callers;
    QString error;
    ASSERT_TRUE(callerSummary(scan.ctx, BuildTicketFilter(widest()), callers, error));
    FlexGrid grid;
    TicketSummaryGrids::setupCallerGrid(grid);
    TicketSummaryGrids::fillCallerGrid(grid, callers);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(
        writeGridCsv(TicketSummaryGrids::gridTexts(grid), TicketSummaryGrids::csvColumns(), out, error));
    // The groups are sorted by caller text, not by insertion: + comes before 8, and 8 before =.
    // Each line ends in two commas because the blank fifth column is written as an empty field and
    // every field is followed by a comma.
    EXPECT_EQ(out.data(),
        toAnsi(QStringLiteral("主叫,话单条数,合计时长,合计金额,,\r\n"
                              "'+8613800000000,1,-5,0.13,,\r\n"
                              "8003,1,00:01:00,1.00,,\r\n"
                              "'=1+2,1,00:00:05,-5.00,,\r\n")));
}

// A grid that was set up but never filled still exports: the header line is written and the call
// succeeds.
TEST(TicketCsv, SummaryExportOfAnEmptyGridIsItsHeaderLine)
{
    FlexGrid grid;
    TicketSummaryGrids::setupCallerGrid(grid);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QString error;
    ASSERT_TRUE(
        writeGridCsv(TicketSummaryGrids::gridTexts(grid), TicketSummaryGrids::csvColumns(), out, error));
    EXPECT_EQ(out.data(), toAnsi(QStringLiteral("主叫,话单条数,合计时长,合计金额,,\r\n")));
}

// Saving must be all or nothing. The test fails the save with and without an earlier file of that
// name, then with a missing folder, and at last lets it succeed to show that the same path can
// still be written.
TEST(TicketCsv, AFailedExportLeavesNoFileAndAnEarlierOneAsItWas)
{
    TicketDatabases dbs;
    addManyBills(dbs.bill(), 5000);
    Scan scan(dbs.path(), 2);
    const TicketCondition all = BuildTicketFilter(widest());

    // A full disk part-way: the writer says so.
    FailingDevice full(4000);
    // This count is reused by the successful export at the end, where it must be 5000, so a new
    // export may not add to what the failed one left.
    qint64 rows = 0;
    QString error;
    EXPECT_FALSE(writeTicketCsv(scan.ctx, all, BuildTicketTypeNames(), full, rows, error));
    EXPECT_EQ(error, QStringLiteral("No space left on device"));

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("tickets.csv"));
    // Stands in for a writer that breaks off: some bytes have gone out before it reports failure,
    // so there is partial output that has to be discarded.
    auto failAfterSomeBytes = [&](QIODevice& dev, QString& e) {
        dev.write("half a line");
        e = QStringLiteral("No space left on device");
        return false;
    };
    bool refused = false;
    // A writer's failure returns false with the reason in error; refused is a separate outcome and
    // stays false here.
    EXPECT_FALSE(saveFileAtomically(path, failAfterSomeBytes, error, refused));
    EXPECT_FALSE(refused);
    // Hidden files are listed too, so a leftover temporary file would be noticed even if its name
    // starts with a dot.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier export\r\n");
    }
    EXPECT_FALSE(saveFileAtomically(path, failAfterSomeBytes, error, refused));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier export\r\n"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("tickets.csv") });

    // A folder that is gone is an error, not silence.
    error.clear();
    // The writer itself succeeds here, so the failure and its message have to come from the saving
    // code. The error is cleared first because the earlier failure left its text there.
    EXPECT_FALSE(saveFileAtomically(
        out.filePath(QStringLiteral("gone/tickets.csv")), [](QIODevice&, QString&) { return true; }, error,
        refused));
    EXPECT_FALSE(error.isEmpty());

    // A whole export under the chosen name, and nothing beside it.
    ASSERT_TRUE(saveFileAtomically(
        path,
        [&](QIODevice& dev, QString& e) {
            return writeTicketCsv(scan.ctx, all, BuildTicketTypeNames(), dev, rows, e);
        },
        error, refused))
        << error.toStdString();
    // The count covers tickets and leaves out the header line.
    EXPECT_EQ(rows, 5000);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("tickets.csv") });
}

// Here a real device error must be turned into the program's own message, whereas the
// FailingDevice above has its own text passed on unchanged.
TEST(TicketCsv, AnExportOntoAFullDeviceSaysTheDiskIsFull)
{
    TicketDatabases dbs;
    addManyBills(dbs.bill(), 5000);
    Scan scan(dbs.path(), 2);
    // /dev/full takes nothing: every write fails with ENOSPC.
    QFile tickets(QStringLiteral("/dev/full"));
    ASSERT_TRUE(tickets.open(QIODevice::WriteOnly));
    qint64 rows = 0;
    QString error;
    EXPECT_FALSE(
        writeTicketCsv(scan.ctx, BuildTicketFilter(widest()), BuildTicketTypeNames(), tickets, rows, error));
    EXPECT_EQ(error, QStringLiteral("磁盘已满"));

    FlexGrid grid;
    TicketSummaryGrids::setupCallerGrid(grid);
    QFile summary(QStringLiteral("/dev/full"));
    // The header line alone is small enough to sit in QFile's buffer. Opening the file unbuffered
    // sends the write to the device at once, so the error shows up while the writer is still
    // running.
    ASSERT_TRUE(summary.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    error.clear();
    EXPECT_FALSE(
        writeGridCsv(TicketSummaryGrids::gridTexts(grid), TicketSummaryGrids::csvColumns(), summary, error));
    EXPECT_EQ(error, QStringLiteral("磁盘已满"));
}

// Covers two moments of failure on a file system that is really full: during a write, when the
// export is larger than the disk, and at the commit, when the output is small enough to be
// buffered.
TEST(TicketCsv, AnExportThatFillsTheDiskSaysSoAndLeavesNoFile)
{
    SmallDisk disk;
    // The small disk depends on what the machine allows, so the test is skipped with the reason
    // when there is none.
    if (!disk.available())
        GTEST_SKIP() << "no small file system to fill: " << disk.why().toStdString();
    TicketDatabases dbs;
    addManyBills(dbs.bill(), 5000); // about 300 KB of CSV onto 64 KiB
    Scan scan(dbs.path(), 2);
    const QString path = disk.filePath(QStringLiteral("tickets.csv"));
    qint64 rows = 0;
    QString error;
    bool refused = false;
    // The disk runs out part-way through a write (where Qt alone would
    // say "Unknown error").
    EXPECT_FALSE(saveFileAtomically(
        path,
        [&](QIODevice& dev, QString& e) {
            return writeTicketCsv(
                scan.ctx, BuildTicketFilter(widest()), BuildTicketTypeNames(), dev, rows, e);
        },
        error, refused));
    EXPECT_FALSE(refused);
    EXPECT_EQ(error, QStringLiteral("磁盘已满"));
    // The listing must be empty: neither the target nor a partial temporary file may go on taking
    // up space.
    EXPECT_TRUE(disk.files().isEmpty()) << disk.files().join(u' ').toStdString();

    // A summary small enough to wait in the file's buffer fails only when
    // it is committed: an earlier export of that name stays as it was.
    const QString summary = disk.filePath(QStringLiteral("summary.csv"));
    {
        QFile earlier(summary);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export\r\n");
    }
    // The disk is filled after the earlier export was written, since that file needs room too.
    // From here on new data has nowhere to go.
    ASSERT_TRUE(disk.fill(QStringLiteral("filler")));
    FlexGrid grid;
    TicketSummaryGrids::setupCallerGrid(grid);
    const std::vector<QStringList> texts = TicketSummaryGrids::gridTexts(grid);
    error.clear();
    EXPECT_FALSE(saveFileAtomically(
        summary,
        [&](QIODevice& dev, QString& e) {
            return writeGridCsv(texts, TicketSummaryGrids::csvColumns(), dev, e);
        },
        error, refused));
    EXPECT_EQ(error, QStringLiteral("磁盘已满"));
    // The filler and the earlier summary are all that remains, so the failed commit has removed
    // its temporary file.
    EXPECT_EQ(disk.files(), (QStringList { QStringLiteral("filler"), QStringLiteral("summary.csv") }));
    QFile kept(summary);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier export\r\n"));
}

// --- the virtual list --------------------------------------------------------------

TEST(TicketListModel, HoldsABoundedCacheAndFetchesAnyRowByItsBlock)
{
    TicketDatabases dbs;
    addManyBills(dbs.bill(), 20000);
    TicketListModel model(dbs.path() + QStringLiteral("/bill.db"), BuildTicketTypeNames());
    // Watches the model's signals and indexes throughout the test and aborts at the first breach
    // of the item model rules.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The spy is connected before the query starts, so the finishing signal cannot be missed. Its
    // count goes on rising, which is why the second query waits for 2.
    QSignalSpy finished(&model, &TicketListModel::queryFinished);
    TicketFilterControls f = widest();
    f.types[9] = false; // every tenth ticket left out
    model.runQuery(BuildTicketFilter(f));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    // The generated tickets go through the types in turn, so leaving out type 9 removes 2000 of
    // 20000. The first cells are read without a further wait: the first rows must be there when
    // queryFinished arrives.
    EXPECT_EQ(model.rowCount(), 18000);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("1"));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("被叫"));

    // Jump deep into the list: the block is found by its first ID.
    ASSERT_TRUE(waitFor([&] { return model.blockStartsKnown(); }));
    const int deep = 17000; // the 17001st row left: ID 17001 + 17000 / 9
    // The returned value is ignored; the call is made to request the block that holds this row.
    model.data(model.index(deep, 0));
    ASSERT_TRUE(waitFor([&] { return model.cachedRow(deep) != nullptr; }));
    // Nine of every ten tickets remain, so one is skipped for each nine rows. For row 17000 that
    // is 17000 + 1888 = 18888, hence ID 18889 and caller 8000 + 18888 % 50 = 8038.
    const qint64 i = deep + deep / 9; // zero-based index of the generated ticket
    EXPECT_EQ(model.cachedRow(deep)->ID, i + 1);
    EXPECT_EQ(model.data(model.index(deep, 1)).toString(), QString::number(8000 + i % 50));
    EXPECT_EQ(model.data(model.index(deep, 9), Qt::TextAlignmentRole).toInt(),
        int(Qt::AlignRight | Qt::AlignVCenter));

    // Walking the whole list keeps only kCachedBlocks blocks.
    for (int row = 0; row < model.rowCount(); row += TicketListModel::kBlockRows)
        model.data(model.index(row, 0));
    // Waits until the requested fetches have been worked off, so the cache bound is checked after
    // the blocks have had their chance to arrive.
    ASSERT_TRUE(waitFor([&] { return model.worker().pending() == 0; }));
    EXPECT_LE(model.cachedBlocks(), TicketListModel::kCachedBlocks);

    // A time window in the middle: the list starts at its first ticket.
    TicketFilterControls window = widest();
    window.timeLimit = true;
    window.startDate = window.endDate = QDate(2024, 1, 8); // tickets 10080-11519, one a minute
    window.startTime = QTime(0, 0, 0);
    // The window includes its last second and covers minutes 0 to 9 of the day: ten tickets. Seven
    // days of 1440 minutes come before it, so the first ID is 10081.
    window.endTime = QTime(0, 9, 59);
    model.runQuery(BuildTicketFilter(window));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }));
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("10081"));
    EXPECT_EQ(model.data(model.index(9, 0)).toString(), QStringLiteral("10090"));

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

// Pins what the completion callback receives in three cases: a cancelled job gives neither result
// nor error, a successful one its result, and a failed one its error with a default result.
TEST(TicketQueryWorker, ACancelledJobEndsAsCancelled)
{
    TicketDatabases dbs;
    TicketQueryWorker worker(dbs.path() + QStringLiteral("/bill.db"), 2);
    struct End {
        // Starts at -1 so that the 0 expected later is known to have come from the callback and
        // not from an untouched field.
        int result = -1;
        QString error;
        bool cancelled = false;
    };
    std::vector<End> ends;
    auto record = [&](quint64, int result, const QString& error, bool cancelled) {
        ends.push_back({ result, error, cancelled });
    };
    // Atomic because the job sets it on the worker's side while the test polls it.
    std::atomic<bool> started { false };
    worker.start(
        [&started](const ScanContext& ctx, QString&) {
            started = true;
            // A long scan: busy until it is cancelled, for 60 s at the most.
            const QDeadlineTimer bound(60000);
            while (!ctx.cancelled() && !bound.hasExpired())
                QThread::yieldCurrentThread();
            // Returned after the cancellation, so the worker has to throw it away; the callback
            // must see 0.
            return 42;
        },
        record);
    // Cancelling before the job has begun would test a different path, so the test waits until the
    // job is running.
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    worker.cancel();
    ASSERT_TRUE(waitFor([&] { return ends.size() == 1; }));
    EXPECT_TRUE(ends[0].cancelled);
    EXPECT_EQ(ends[0].result, 0) << "a cancelled job hands back no result";
    EXPECT_EQ(ends[0].error, QString());

    // The next job runs as usual; a failing one hands back its error alone.
    worker.start([](const ScanContext&, QString&) { return 7; }, record);
    worker.start(
        [](const ScanContext&, QString& error) {
            // The error text marks the job as failed, and its 9 is replaced by the default result.
            error = QStringLiteral("no such table");
            return 9;
        },
        record);
    ASSERT_TRUE(waitFor([&] { return ends.size() == 3; }));
    EXPECT_FALSE(ends[1].cancelled);
    EXPECT_EQ(ends[1].result, 7);
    EXPECT_FALSE(ends[2].cancelled);
    EXPECT_EQ(ends[2].result, 0);
    EXPECT_EQ(ends[2].error, QStringLiteral("no such table"));
}

// Checks that an export inside a worker job gives the same bytes as a single-threaded one, and
// that its pieces reuse the helpers' connections instead of opening one each.
TEST(TicketQueryWorker, AJobsSplitScansShareOneConnectionPerHelperThread)
{
    TicketDatabases dbs;
    // Tickets a hundred numbers apart: the export's ID range is many pieces,
    // written a batch of pieces (one per thread) at a time.
    {
        // 3000 tickets with IDs from 1 to 299901, one a minute. The wide ID range is what makes
        // the export split into many pieces.
        QSqlQuery q(dbs.bill());
        ASSERT_TRUE(q.exec(QStringLiteral(
            "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 2999) "
            "INSERT INTO Bill (ID, Caller, Recver, Dest, TShCls, StartTime, TimeLen, Inf, Feeratio, Total, "
            "Paid) SELECT 1 + i * 100, printf('%d', 8000 + i % 50), '5551234', '市话默认', i % 10, "
            "datetime(1704067200 + i * 60, 'unixepoch'), i % 300, '00:00:00', 5000, i * 10, 0 FROM c")))
            << q.lastError().text().toStdString();
    }
    // The reference file is made by a single thread straight from the database, without the
    // worker.
    const QByteArray alone = exportedTickets(dbs.path(), 1, false);

    struct Export {
        QByteArray csv;
        int connections = 0;
    };
    TicketQueryWorker worker(dbs.path() + QStringLiteral("/bill.db"), 2);
    std::optional<Export> got;
    QString failure;
    worker.start(
        [](const ScanContext& ctx, QString& error) {
            Export out;
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            qint64 rows = 0;
            writeTicketCsv(ctx, BuildTicketFilter(widest()), BuildTicketTypeNames(), buffer, rows, error);
            out.csv = buffer.data();
            // The crew can be queried while the job has its context, so the count is taken here
            // and carried out with the result. A job without a crew reports -1, which fails the
            // lower bound below.
            out.connections = ctx.crew ? ctx.crew->connectionsOpened() : -1;
            return out;
        },
        [&](quint64, const Export& e, const QString& error, bool) {
            got = e;
            failure = error;
        });
    // The optional is set in the callback, so having a value means that the job has ended and the
    // failure text is final as well.
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }, 60000));
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(got->csv, alone);
    // Both helpers opened theirs once, for every batch of the export.
    EXPECT_GE(got->connections, 1);
    // Two helper threads allow two connections at most. Opening one for each piece or batch would
    // go past this at once.
    EXPECT_LE(got->connections, 2);
}

// Drives runParallel directly with a crew of two over 20 pieces of work. It must return true only
// when the pieces succeeded, and otherwise hand back the reason; a cancelled scan returns false
// with an empty error.
TEST(ScanCrew, ASplitScanEndsAtItsFirstFailureOrCancelWithTheReason)
{
    TicketDatabases dbs;
    addManyBills(dbs.bill(), 10);
    const QString bill = dbs.path() + QStringLiteral("/bill.db");
    QTemporaryDir elsewhere;
    struct Case {
        const char* name;
        QString source;   // what the helpers connect to
        int failAt;       // the index whose work fails (-1: none)
        bool cancelFirst; // the job is cancelled before the scan
        bool ok;
        QString error;
    };
    // The file does not exist in the fresh folder, so the helpers have nothing they could open.
    const QString noFile = elsewhere.filePath(QStringLiteral("bill.db"));
    // An asterisk as the expected error stands for any text that is not empty, since the wording
    // of a connection failure is not fixed here.
    const std::vector<Case> cases {
        { "every index done", bill, -1, false, true, QString() },
        { "a work fails", bill, 3, false, false, QStringLiteral("piece 3 failed") },
        { "cancelled", bill, -1, true, false, QString() },
        { "helpers cannot connect", noFile, -1, false, false, QStringLiteral("*") },
    };
    for (const Case& c : cases) {
        // A value of 1 makes this job count as cancelled before it starts, and 0 lets it run. It
        // is declared before the scan, whose context keeps a pointer to it, so it outlives that
        // use.
        std::atomic<quint64> cancelUpTo { c.cancelFirst ? 1u : 0u };
        Scan scan(dbs.path());
        // The source has to be replaced before the crew is built from it; otherwise the helpers
        // would connect to the usual database and the failure case would succeed.
        scan.ctx.source = TicketSource(c.source);
        scan.ctx.cancelUpTo = &cancelUpTo;
        scan.ctx.crew = std::make_shared<ScanCrew>(scan.ctx.source, 2);
        std::atomic<int> done { 0 };
        QString error;
        const bool ok = runParallel(
            scan.ctx, 20, 2,
            [&](int i, QSqlDatabase db, QString& e) {
                // Setting the error and returning false is how a piece reports failure. The text
                // names the piece, so the test can tell that this very reason reaches the caller.
                if (i == c.failAt) {
                    e = QStringLiteral("piece %1 failed").arg(i);
                    return false;
                }
                QSqlQuery q(db);
                if (!runSelect(q, QStringLiteral("SELECT count(*) FROM Bill"), {}, e))
                    return false;
                // Counted after the query has succeeded, and atomic because pieces run on several
                // threads at once.
                ++done;
                return true;
            },
            error);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (c.error == QStringLiteral("*")) {
            EXPECT_FALSE(error.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(error, c.error) << c.name;
        }
        // The count is checked for a full and for a cancelled scan. After a failure it is left
        // open, because other pieces may or may not have finished by then.
        if (c.ok) {
            EXPECT_EQ(done.load(), 20) << c.name;
        }
        if (c.cancelFirst) {
            EXPECT_EQ(done.load(), 0) << c.name;
        }
        EXPECT_LE(scan.ctx.crew->connectionsOpened(), 2) << c.name;
    }
}
