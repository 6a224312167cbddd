// The ticket pane's reads on the central store: tickets of two sites put
// into a PostgreSQL cluster of the test's own; the same queries, summaries
// and reports as on bill.db, for one site and for all; the session and the
// pane write nothing there.
#include "CentralTestSupport.h"
#include "DbTestSupport.h"
#include "ScriptedUiServices.h"

#include "app/NameTables.h"
#include "central/CentralStore.h"
#include "db/DataBaseRelated.h"
#include "tickets/TicketCells.h"
#include "tickets/TicketListModel.h"
#include "tickets/TicketQueries.h"
#include "tickets/TicketQueryState.h"
#include "tickets/TicketReportRows.h"
#include "tickets/TicketScan.h"
#include "ui/tickets/TicketPane.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Checks reads of the central store against an in-memory model of what it holds. tickets() is that
// model: the suite's setup writes it into the cluster once per site, and expected counts, sums and
// rows are worked out from it in plain C++. HeadOffice::source() describes the connection, which
// the tests open through CentralScan, TicketPane or TicketListModel. All tests share the one
// filled store, so none may change it: a write that got through would also upset the counts in the
// others. The site is chosen in the filter controls, not in the connection.
struct Ticket {
    QString site;
    qint64 id;
    QString caller;
    int type;
    QString start;
    int seconds;
    qint64 total; // ten-thousandths
    bool paid;
};

// Both sites number their tickets from 1: the same IDs stand for different
// tickets.
const std::vector<Ticket> kTickets = {
    { "north", 1, "8001", 3, "2024-03-06 08:00:00", 60, 15000, false },
    { "north", 2, "8001", 5, "2024-03-06 09:30:00", 125, 2500, true },
    { "north", 3, "8002", 3, "2024-03-07 10:00:00", 30, 12345, false },
    { "north", 4, "8003", 0, "2024-03-08 11:00:00", 5, 0, false },
    { "south", 1, "8001", 3, "2024-03-06 08:05:00", 90, 7777, false },
    { "south", 2, "8100", 5, "2024-03-07 12:00:00", 600, 100001, false },
    { "south", 3, "8100", 3, "2024-03-09 13:00:00", 15, 3000, true },
};

// With them, a year later, more than two blocks of the list whose numbers
// both sites use.
constexpr int kSharedFirst = 101;
// Gives the IDs 101 to 250 at both sites, 300 tickets in all. The list test asserts that this is
// more than two blocks, so a larger kBlockRows needs a larger count here.
constexpr int kSharedCount = 150;

// Built on the first call and kept for the whole run: the 7 tickets above and 300 generated ones,
// 307 in all. South is put in before north for each number, so the order here is not the sorted
// order of (ID, site) and a test that needs that order must sort.
const std::vector<Ticket>& tickets()
{
    static const std::vector<Ticket> all = [] {
        std::vector<Ticket> v = kTickets;
        for (int i = 0; i < kSharedCount; ++i) {
            for (const char* site : { "south", "north" }) {
                // One minute apart, from 00:00:00 to 02:29:00 on the first day of 2025. UTC keeps
                // the text the same whatever the machine's time zone is.
                const QString start = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC)
                                          .addSecs(i * 60)
                                          .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                // Even steps are paid, so 75 of each site's 150 are settled. Type 1 and the
                // callers 8200 to 8206 do not occur in kTickets, so filters on type 3 or on caller
                // 8001 still give only the few tickets written out above.
                v.push_back({ site, kSharedFirst + i, QString::number(8200 + i % 7), 1, start, 20 + i,
                    100 * i, i % 2 == 0 });
            }
        }
        return v;
    }();
    return all;
}

// Sums whole ten-thousandths, so the result can be compared exactly, without rounding.
qint64 totalOf(const std::function<bool(const Ticket&)>& keeps)
{
    qint64 units = 0;
    for (const Ticket& t : tickets())
        units += keeps(t) ? t.total : 0;
    return units;
}

class HeadOffice : public PgSuite<HeadOffice> {
protected:
    // Hides the base's function of the same name, so the base's setup has to be called here, and
    // first: it comes before cluster() and pg() are used.
    static void SetUpTestSuite()
    {
        PgSuite::SetUpTestSuite();
        if (!cluster())
            return;
        // A change carries no site. Each site therefore gets a store of its own, whose settings
        // name the site its rows belong to; sending both sites through one store would make north
        // 1 and south 1 the same ticket.
        for (const QString& site : { QStringLiteral("north"), QStringLiteral("south") }) {
            central::CentralStore store(clusterSettings(pg(), site), pg().password());
            QString error;
            std::vector<central::CentralChange> changes;
            for (const Ticket& t : tickets()) {
                if (t.site != site)
                    continue;
                central::CentralChange c;
                // The ticket's number goes both into the change and into its row, and the two have
                // to agree.
                c.id = t.id;
                c.row.ID = t.id;
                c.row.Caller = t.caller;
                c.row.Recver = QStringLiteral("0571%1").arg(t.id);
                c.row.Dest = QStringLiteral("杭州");
                c.row.TShCls = t.type;
                c.row.StartTime = t.start;
                c.row.TimeLen = t.seconds;
                c.row.Inf = QStringLiteral("00:00:10");
                // In ten-thousandths like Total: the cell test further down expects this rate as
                // 0.30.
                c.row.Feeratio = qint64(3000);
                c.row.Total = t.total;
                c.row.Paid = t.paid;
                changes.push_back(c);
            }
            // Connecting comes first, and apply() is not tried when it fails. Either failure is
            // reported with its text and ends the filling, so the second site is not attempted
            // after the first has failed.
            if (!store.connect(error) || !store.apply(changes, error)) {
                unavailable(QStringLiteral("cannot fill the central store: ") + error);
                return;
            }
        }
    }
    // Names no site: one source serves queries for north, for south and for both, as the filter
    // decides.
    static TicketSource source()
    {
        CentralConnection c;
        c.host = pg().host();
        c.port = pg().port();
        c.database = pg().database();
        c.user = pg().user();
        c.password = pg().password();
        c.sslMode = QStringLiteral("disable");
        return TicketSource::central(c);
    }
};

// A scan of the central store as the pane's worker runs it.
struct CentralScan {
    // conn has to be declared before ctx. Members are destroyed in reverse order, so ctx lets go
    // of the database before the connection it came from is closed.
    explicit CentralScan(const TicketSource& source, int threads)
        : conn(source)
    {
        // An ASSERT cannot be used in a constructor, as it returns from the function. A connection
        // that does not open is recorded here, and the test goes on to fail at its first query.
        EXPECT_TRUE(conn.isOpen()) << conn.error().toStdString();
        ctx.source = source;
        ctx.db = conn.db();
        ctx.threads = threads;
    }
    ReadConnection conn;
    ScanContext ctx;
};

// Starts from a filter that leaves nothing out except by site; an empty site means every site. The
// tests then narrow single fields, so each case differs from this one only in what it names.
TicketFilterControls widest(const QString& site)
{
    TicketFilterControls f;
    f.target = TicketFilterControls::Target::NoLimit;
    f.settlement = TicketFilterControls::Settlement::All;
    f.site = site;
    return f;
}

TEST_F(HeadOffice, QueriesAndSummariesGiveEachSiteItsOwnTicketsAndAllOfThemTogether)
{
    // controls goes through the real filter and SQL, keeps is the same condition in C++ over
    // tickets(). The two must be changed together.
    struct Case {
        const char* name;
        TicketFilterControls controls;
        std::function<bool(const Ticket&)> keeps;
    };
    TicketFilterControls north8001 = widest(QStringLiteral("north"));
    north8001.target = TicketFilterControls::Target::Calling;
    north8001.queryValue = QStringLiteral("8001");
    TicketFilterControls southOpen = widest(QStringLiteral("south"));
    southOpen.settlement = TicketFilterControls::Settlement::NotSettled;
    TicketFilterControls allSettled = widest(QString());
    allSettled.settlement = TicketFilterControls::Settlement::Settled;
    TicketFilterControls window = widest(QString());
    window.timeLimit = true;
    // Both ends count. The window opens a minute after north 1 (08:00:00) and closes at the very
    // second south 2 starts (12:00:00), so it holds four tickets: north 2 and 3, south 1 and 2.
    window.startDate = QDate(2024, 3, 6);
    window.startTime = QTime(8, 1, 0);
    window.endDate = QDate(2024, 3, 7);
    window.endTime = QTime(12, 0, 0);
    TicketFilterControls northType3 = widest(QStringLiteral("north"));
    // Types are switched one by one, so all are cleared before type 3 is set. North 1 and 3
    // remain.
    northType3.types.fill(false);
    northType3.types[3] = true;

    const std::vector<Case> cases = {
        { "every site", widest(QString()), [](const Ticket&) { return true; } },
        { "north", widest(QStringLiteral("north")), [](const Ticket& t) { return t.site == "north"; } },
        { "south, not settled", southOpen, [](const Ticket& t) { return t.site == "south" && !t.paid; } },
        { "north, caller 8001", north8001,
            [](const Ticket& t) { return t.site == "north" && t.caller == "8001"; } },
        { "every site, settled", allSettled, [](const Ticket& t) { return t.paid; } },
        { "every site, a window", window,
            [](const Ticket& t) {
                // Comparing text is enough here: the timestamps have a fixed width with the
                // largest unit first, so they sort as the times do.
                return t.start >= "2024-03-06 08:01:00" && t.start <= "2024-03-07 12:00:00";
            } },
        { "north, type 3", northType3, [](const Ticket& t) { return t.site == "north" && t.type == 3; } },
    };
    const TicketSource central = source();
    // The results must not depend on how many threads share the scan.
    for (int threads : { 1, 3 }) {
        CentralScan scan(central, threads);
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + ", threads " + std::to_string(threads));
            const TicketCondition c = BuildTicketFilter(k.controls, central);
            qint64 count = 0;
            Money total;
            std::map<QString, SummaryRow> types;
            std::map<QString, SummaryRow> callers;
            std::vector<std::pair<qint64, QString>> expectedRows;
            for (const Ticket& t : tickets()) {
                if (!k.keeps(t))
                    continue;
                ++count;
                total += Money::fromUnits(t.total);
                expectedRows.push_back({ t.id, t.caller });
                // Adds the ticket to both groupings in one pass; the address of the map tells
                // which key applies, the type's number or the caller.
                for (auto* m : { &types, &callers }) {
                    SummaryRow& r = (*m)[m == &types ? QString::number(t.type) : t.caller];
                    ++r.count;
                    r.seconds += t.seconds;
                    r.money += Money::fromUnits(t.total);
                }
            }
            QString error;
            TicketTotals totals;
            // Has to run before the rows are fetched: it fills totals.maxId, the upper end of the
            // ID range below.
            ASSERT_TRUE(queryTotals(scan.ctx, c, totals, error)) << error.toStdString();
            EXPECT_EQ(totals.count, count);
            EXPECT_EQ(totals.total.units, total.units);

            std::vector<TicketRow> rows;
            // The lowest possible ID as the start and a limit of 1000, well above the 307 tickets,
            // let the whole result come in one call.
            ASSERT_TRUE(fetchTicketRows(
                scan.ctx.db, c, std::numeric_limits<qint64>::min(), totals.maxId, 1000, rows, error, central))
                << error.toStdString();
            std::vector<std::pair<qint64, QString>> got;
            for (const TicketRow& r : rows)
                got.push_back({ r.ID, r.Caller });
            // Two sites can give the same ID, and which of them comes first is not laid down here.
            // Both lists are sorted so that only their contents are compared; the order by ID is
            // checked on the unsorted rows after this.
            std::sort(got.begin(), got.end());
            std::sort(expectedRows.begin(), expectedRows.end());
            EXPECT_EQ(got, expectedRows);
            for (size_t i = 1; i < rows.size(); ++i)
                EXPECT_LE(rows[i - 1].ID, rows[i].ID);

            SummaryRows typeRows;
            ASSERT_TRUE(typeSummary(scan.ctx, c, nullptr, typeRows, error)) << error.toStdString();
            // With equal sizes, and each returned key compared with its expected row, a group that
            // is missing or has the wrong key shows up. An unknown key would be compared with a
            // new, empty row.
            ASSERT_EQ(typeRows.size(), types.size());
            for (const SummaryRow& r : typeRows) {
                const SummaryRow& want = types[r.key];
                EXPECT_EQ(r.count, want.count) << r.key.toStdString();
                EXPECT_EQ(r.seconds, want.seconds) << r.key.toStdString();
                EXPECT_EQ(r.money.units, want.money.units) << r.key.toStdString();
            }

            std::vector<QStringList> report;
            ASSERT_TRUE(summaryReportRows(scan.ctx, c, report, error)) << error.toStdString();
            ASSERT_EQ(report.size(), callers.size());
            // The map runs in the order of its keys, so walking it beside the report also checks
            // that the lines come sorted by caller. The size check before it keeps the iterator
            // from passing the end.
            auto it = callers.begin();
            for (const QStringList& line : report) {
                EXPECT_EQ(line.value(0), it->first);
                EXPECT_EQ(line.value(1), QString::number(it->second.count));
                EXPECT_EQ(line.value(3), reportMoney(it->second.money));
                ++it;
            }
        }
    }
}

TEST_F(HeadOffice, TheRowsKeepTheirValuesAndTheSessionRefusesToWrite)
{
    CentralScan scan(source(), 1);
    TicketFilterControls f = widest(QStringLiteral("north"));
    f.target = TicketFilterControls::Target::Calling;
    f.queryValue = QStringLiteral("8002");
    std::vector<TicketRow> rows;
    QString error;
    ASSERT_TRUE(
        fetchTicketRows(scan.ctx.db, BuildTicketFilter(f, source()), 0, 100, 10, rows, error, source()))
        << error.toStdString();
    ASSERT_EQ(rows.size(), 1u);
    // From the seventh cell on: the start, 30 seconds as 00:00:30, the rate 3000 as 0.30 and the
    // total 12345, which is 1.2345, as 1.23.
    EXPECT_EQ(ticketCells(rows[0], BuildTicketTypeNames()).mid(6),
        (QStringList { "2024-03-07 10:00:00", "00:00:30", "0.30", "1.23" }));

    // A change, a deletion and a new table, even a temporary one, must all fail. The error text is
    // checked too, so that a refusal for another reason, such as a misspelt name, does not pass.
    for (const QString& sql : { QStringLiteral("UPDATE bill SET paid = true"),
             QStringLiteral("DELETE FROM bill"), QStringLiteral("CREATE TEMP TABLE scratch (x integer)") }) {
        QSqlQuery q(scan.ctx.db);
        EXPECT_FALSE(q.exec(sql)) << sql.toStdString();
        EXPECT_TRUE(q.lastError().databaseText().contains(QStringLiteral("read-only")))
            << q.lastError().text().toStdString();
    }
    // Had the UPDATE or the DELETE taken effect, no unpaid ticket would be left; 155 are expected.
    qint64 open = 0;
    for (const Ticket& t : tickets())
        open += t.paid ? 0 : 1;
    EXPECT_EQ(centralNumber(pg(), QStringLiteral("SELECT count(*) FROM bill WHERE NOT paid")), open);
}

TEST_F(HeadOffice, ThePaneChoosesASiteAndNeitherSettlesNorDeletes)
{
    DataDirFixture fx;
    fx.writeBoth();
    ScriptedUiServices ui;
    db::DataBaseRelated dbs;
    ASSERT_EQ(dbs.open(fx.dir(), ui), db::DataBaseRelated::OpenResult::Ok);
    TicketQueryState state;
    {
        // The pane refers to dbs, state and ui, so it lives in a block of its own and is gone
        // before the databases are closed.
        ui::TicketPane pane(dbs, state, ui, source());
        pane.setShowsPreview(false);
        QComboBox* sites = pane.siteSelector();
        ASSERT_NE(sites, nullptr);
        // The site list arrives after the pane is built: one entry for all sites and one for each
        // of the two.
        ASSERT_TRUE(waitFor([&] { return sites->count() == 3 && !pane.working(); }, 60000));
        EXPECT_EQ(sites->itemText(0), QStringLiteral("全部"));
        EXPECT_EQ(sites->itemText(1), QStringLiteral("north"));
        EXPECT_EQ(sites->itemText(2), QStringLiteral("south"));
        EXPECT_FALSE(pane.button(QStringLiteral("btnSettleTicket"))->isEnabled());
        EXPECT_FALSE(pane.button(QStringLiteral("btnDeleteTicket"))->isEnabled());

        TicketFilterControls f = widest(QStringLiteral("south"));
        pane.setFilterControls(f);
        EXPECT_EQ(sites->currentText(), QStringLiteral("south"));
        EXPECT_EQ(pane.filterControls().site, QStringLiteral("south"));
        // The spy is made before the query starts, so a quick finish is not missed, and it is new
        // each time, so its count begins at zero. working() must have ended as well before the
        // label is read.
        auto query = [&] {
            QSignalSpy done(&pane, &ui::TicketPane::workFinished);
            pane.queryTickets();
            return waitFor([&] { return done.count() > 0 && !pane.working(); }, 60000);
        };
        ASSERT_TRUE(query());
        const qint64 southCount = std::count_if(
            tickets().begin(), tickets().end(), [](const Ticket& t) { return t.site == "south"; });
        EXPECT_EQ(pane.summaryLabel()->text(),
            totalsLine(
                southCount, Money::fromUnits(totalOf([](const Ticket& t) { return t.site == "south"; }))));
        // The first entry stands for every site. Choosing it in the box, not through
        // setFilterControls(), checks that the box itself feeds the next query.
        sites->setCurrentIndex(0);
        ASSERT_TRUE(query());
        EXPECT_EQ(pane.summaryLabel()->text(),
            totalsLine(
                qint64(tickets().size()), Money::fromUnits(totalOf([](const Ticket&) { return true; }))));

        // Called directly, settlement and deletion ask nothing and write
        // nothing.
        pane.settleTickets();
        pane.deleteTickets();
        EXPECT_TRUE(ui.messages.isEmpty());
    }
    // Asked of the store itself after the pane is gone: still 307 tickets, of which 152 are paid.
    EXPECT_EQ(centralNumber(pg(), QStringLiteral("SELECT count(*) FROM bill")), qint64(tickets().size()));
    EXPECT_EQ(centralNumber(pg(), QStringLiteral("SELECT count(*) FROM bill WHERE paid")),
        std::count_if(tickets().begin(), tickets().end(), [](const Ticket& t) { return t.paid; }));
    dbs.close();
}

} // namespace

namespace {

TEST_F(HeadOffice, TheListOfEverySiteShowsEachTicketOnceAcrossItsBlocks)
{
    TicketFilterControls f = widest(QString());
    f.timeLimit = true;
    f.startDate = QDate(2025, 1, 1);
    f.endDate = QDate(2025, 12, 31);
    // Pairs of number and site, sorted by number and then by site: 101 north, 101 south, 102 north
    // and so on. The number alone could not tell a repeated ticket from the other site's.
    std::vector<std::pair<qint64, QString>> expected;
    for (const Ticket& t : tickets()) {
        // Text that goes on after the same beginning sorts later, so each start in 2025 is greater
        // than "2025" and each in 2024 is smaller.
        if (t.start >= "2025")
            expected.push_back({ t.id, t.site });
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_GT(expected.size(), size_t(2 * TicketListModel::kBlockRows));

    // Reads the same list twice: at once after the query, and after waiting until the model knows
    // where its blocks start. Both ways must give the same rows.
    for (bool jump : { false, true }) {
        SCOPED_TRACE(jump ? "by the blocks' starts" : "block after block");
        TicketListModel model(source(), BuildTicketTypeNames());
        QSignalSpy finished(&model, &TicketListModel::queryFinished);
        model.runQuery(BuildTicketFilter(f, source()));
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 60000));
        ASSERT_EQ(model.rowCount(), int(expected.size()));
        if (jump) {
            ASSERT_TRUE(waitFor([&] { return model.blockStartsKnown(); }, 60000));
        }
        std::vector<std::pair<qint64, QString>> got;
        for (int row = 0; row < model.rowCount(); ++row) {
            // The value is not used; asking for it makes the model fetch the row's block, and
            // cachedRow() stays null until that has arrived.
            model.data(model.index(row, 0));
            ASSERT_TRUE(waitFor([&] { return model.cachedRow(row) != nullptr; }, 60000)) << row;
            got.push_back({ model.cachedRow(row)->ID, model.cachedRow(row)->site });
        }
        // Were blocks continued by the number alone, a border falling between the two tickets of
        // one number would drop or repeat one of them, and the lists would differ.
        EXPECT_EQ(got, expected);
    }
}

} // namespace
