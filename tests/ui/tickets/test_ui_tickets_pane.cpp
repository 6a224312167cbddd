/*
 * Drives the ticket pane through its own widgets, by clicks and ticked filters, and checks what it
 * shows, what it reports and what the database holds afterwards. Tests that need tickets insert
 * them, build the pane, and then run a query, because summaries, printing and export depend on a
 * valid one. Reads and changes run off the main thread, so a test waits for workFinished and
 * working() after a read and for changing() after a settlement or deletion. Answers to message
 * boxes and file dialogs are queued before the click that asks for them. The validity of the query
 * lives in a state object that the pane and the test share.
 */
#include "DbTestSupport.h"
#include "ScriptedUiServices.h"
#include "TicketPaneTestSupport.h"
#include "WaitFor.h"
#include "app/TextCodec.h"
#include "db/DataBaseRelated.h"
#include "grid/FlexGrid.h"
#include "tickets/TicketListModel.h"
#include "tickets/TicketQueryState.h"
#include "tickets/TicketQueryWorker.h"
#include "tickets/TicketStore.h"
#include "ui/ticketreports/TicketCharts.h"
#include "ui/ticketreports/TicketReportView.h"
#include "ui/tickets/TicketPane.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using quorvel::ui::TicketPane;

namespace {

// The whole text expected when the summaries are opened without a valid query.
const QString kQueryFirst
    = QStringLiteral("请先查询话单，再查看话单统计！修改了条件也需要重新查询话单再查看话单统计！");

// The pane is given references to the members declared before it, so it stands last: members are
// destroyed in reverse order and it goes first.
class PaneFixture : public ::testing::Test {
protected:
    // The files have to be written before they can be opened. A fatal failure here makes gtest
    // skip the test's body.
    void SetUp() override
    {
        fx.writeBoth();
        ASSERT_EQ(dbs.open(fx.dir(), ui), db::DataBaseRelated::OpenResult::Ok);
    }
    // The pane goes before the databases close, because it was built on them and may still hold
    // work that uses them.
    void TearDown() override
    {
        pane.reset();
        dbs.close();
    }

    // Passing nullptr for the reports stands for a program whose reports module did not load. The
    // preview is turned off so that a print click delivers its data through reportReady without
    // opening a window.
    void makePane(const ui::TicketReports* reports = ui::ticketReports())
    {
        pane = std::make_unique<TicketPane>(dbs, state, ui, fx.billPath(), nullptr, reports);
        pane->setShowsPreview(false);
        pane->resize(1400, 900);
    }
    // Clicks a button and waits for the read it starts.
    void clickAndWait(const char* name)
    {
        // The spy exists before the click, so a read that ends quickly is still counted. The wait
        // also asks working(), since the end of one read can be the start of another, as when a
        // query is followed by summaries.
        QSignalSpy done(pane.get(), &TicketPane::workFinished);
        QTest::mouseClick(pane->button(QString::fromLatin1(name)), Qt::LeftButton);
        // A timeout returns from this helper only, not from the test that called it; the printed
        // name tells which button it was.
        ASSERT_TRUE(waitFor([&] { return done.count() > 0 && !pane->working(); }, 60000)) << name;
    }
    // Gives null when no widget of that type has the name, so the object names used in these tests
    // must match those the pane sets.
    template <typename T> T* child(const char* name)
    {
        return pane->findChild<T*>(QString::fromLatin1(name));
    }

    // Takes away both the caller limit and the unsettled-only limit. It changes the filter, which
    // makes an earlier query stale, so call it before the query that should use it.
    void widest()
    {
        child<QRadioButton>("optNoLimit")->setChecked(true);
        child<QRadioButton>("optAllFeetab")->setChecked(true);
    }

    DataDirFixture fx;
    // Plays the user: answers and files are queues it serves dialogs from, and messages records
    // what was shown, in order.
    ScriptedUiServices ui;
    db::DataBaseRelated dbs;
    // Shared with the pane: a test reads the query's validity here and can also clear it from
    // outside.
    TicketQueryState state;
    std::unique_ptr<TicketPane> pane;
};

} // namespace

TEST_F(PaneFixture, StartsWithTheInitialFilterAndTheButtonsFollowTheQuery)
{
    // The last number is the amount in ten-thousandths of a yuan: 15000 + 2500 = 17500 reads as
    // 1.75元. Both tickets belong to caller 8000, which the initial filter asks for.
    addBill(dbs.billDb(),
        { QStringLiteral("8000"), QStringLiteral("5551"), 5, QStringLiteral("2024-01-05 08:00:00"), 65,
            15000 });
    addBill(dbs.billDb(),
        { QStringLiteral("8000"), QStringLiteral("5552"), 7, QStringLiteral("2024-01-05 09:00:00"), 5,
            2500 });
    // Belongs to 8001, so it must stay out of the first query; counted in, it would make three
    // tickets and 2.45元.
    addBill(dbs.billDb(),
        { QStringLiteral("8001"), QStringLiteral("5553"), 5, QStringLiteral("2024-01-06 09:00:00"), 5,
            7000 });
    makePane();
    EXPECT_EQ(pane->title(), QStringLiteral("话单管理"));
    EXPECT_TRUE(child<QRadioButton>("optCalling")->isChecked());
    EXPECT_EQ(child<QLineEdit>("txtQueryValue")->text(), QStringLiteral("8000"));
    EXPECT_FALSE(child<QCheckBox>("chkTimeLimit")->isChecked());
    EXPECT_FALSE(child<QDateEdit>("dtpStartDate")->isEnabled());
    EXPECT_EQ(child<QDateEdit>("dtpStartDate")->date(), QDate::currentDate());
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(
            child<QCheckBox>(QStringLiteral("chkTicketType%1").arg(i).toLatin1().constData())->isChecked());
    EXPECT_TRUE(child<QRadioButton>("optNoSettleTicket")->isChecked());
    // The summary line has three forms that differ in punctuation: ASCII colons before the first
    // query, full-width ones with results, and no colon before the amount when nothing was found.
    // The comparisons are exact, so they pin each form.
    EXPECT_EQ(pane->summaryLabel()->text(), QStringLiteral("话单合计:0条    话费合计:0元"));
    const char* printButtons[] = { "btnPrintTicket", "btnPrintSummary", "btnTicketExportExcelFile",
        "btnTicketSummaryExportExcelFile" };
    for (const char* b : printButtons)
        EXPECT_FALSE(pane->button(QString::fromLatin1(b))->isEnabled()) << b;

    clickAndWait("btnQueryTicket");
    EXPECT_EQ(pane->summaryLabel()->text(), QStringLiteral("话单合计：2条    话费合计：1.75元"));
    EXPECT_TRUE(state.TicketQueryValid());
    EXPECT_EQ(pane->listModel()->rowCount(), 2);
    for (const char* b : printButtons)
        EXPECT_TRUE(pane->button(QString::fromLatin1(b))->isEnabled()) << b;

    // The time window box enables its pickers; any change makes the query stale.
    QTest::mouseClick(child<QCheckBox>("chkTimeLimit"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(child<QDateEdit>("dtpStartDate")->isEnabled());
    EXPECT_FALSE(state.TicketQueryValid());
    for (const char* b : printButtons)
        EXPECT_FALSE(pane->button(QString::fromLatin1(b))->isEnabled()) << b;
    EXPECT_EQ(pane->listModel()->rowCount(), 2); // the list is not cleared

    // A query with no rows: valid, but nothing to print or export.
    child<QLineEdit>("txtQueryValue")->setText(QStringLiteral("9999"));
    clickAndWait("btnQueryTicket");
    EXPECT_EQ(pane->summaryLabel()->text(), QStringLiteral("话单合计：0条    话费合计0.00元"));
    EXPECT_TRUE(state.TicketQueryValid());
    EXPECT_FALSE(pane->button(QStringLiteral("btnPrintTicket"))->isEnabled());

    // A filter changed while its query runs: the result is shown, but the
    // query is not valid for the filter as it now stands.
    child<QLineEdit>("txtQueryValue")->setText(QStringLiteral("8000"));
    // The start picker stands at today, so the January 2024 tickets can match again only with the
    // time window off.
    child<QCheckBox>("chkTimeLimit")->setChecked(false);
    {
        // Written out instead of using clickAndWait, because the filter has to change between the
        // click and the end of the query.
        QSignalSpy done(pane.get(), &TicketPane::workFinished);
        QTest::mouseClick(pane->button(QStringLiteral("btnQueryTicket")), Qt::LeftButton);
        child<QRadioButton>("optAllFeetab")->setChecked(true);
        ASSERT_TRUE(waitFor([&] { return done.count() > 0 && !pane->working(); }, 60000));
    }
    // Neither ticket is settled, so the old and the new filter would both find two; only the
    // validity tells that the filter moved on.
    EXPECT_EQ(pane->summaryLabel()->text(), QStringLiteral("话单合计：2条    话费合计：1.75元"));
    EXPECT_FALSE(state.TicketQueryValid());
    EXPECT_FALSE(pane->button(QStringLiteral("btnPrintTicket"))->isEnabled());

    // The buttons follow the state object whoever clears it.
    clickAndWait("btnQueryTicket");
    // The button has to be enabled here, or the check that clearing the state disables it would
    // prove nothing.
    ASSERT_TRUE(pane->button(QStringLiteral("btnPrintTicket"))->isEnabled());
    state.setTicketQueryValid(false);
    for (const char* b : printButtons)
        EXPECT_FALSE(pane->button(QString::fromLatin1(b))->isEnabled()) << b;
}

TEST_F(PaneFixture, SettlementAsksFirstCutsTheListAndKeepsTheLastFigures)
{
    // Three identical tickets, each counted on its own: 3 × 10000 gives 3.00元.
    for (int i = 0; i < 3; ++i)
        addBill(dbs.billDb(),
            { QStringLiteral("8000"), QStringLiteral("5551"), 5, QStringLiteral("2024-01-05 08:00:00"), 60,
                10000 });
    makePane();
    clickAndWait("btnQueryTicket");
    const QString figures = QStringLiteral("话单合计：3条    话费合计：3.00元");
    ASSERT_EQ(pane->summaryLabel()->text(), figures);

    // The question is asked while the click is being handled, so its answer must already be
    // queued.
    ui.answers.enqueue(MsgAnswer::Cancel);
    QTest::mouseClick(pane->button(QStringLiteral("btnSettleTicket")), Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("话单结算"));
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(pane->listModel()->rowCount(), 3);
    EXPECT_EQ(dbs.billDb().exec(QStringLiteral("SELECT count(*) FROM Bill WHERE Paid = 1")).next(), true);

    ui.answers.enqueue(MsgAnswer::Ok);
    QTest::mouseClick(pane->button(QStringLiteral("btnSettleTicket")), Qt::LeftButton);
    // The list is emptied at once, before the wait for the change to end.
    EXPECT_EQ(pane->listModel()->rowCount(), 0);
    // The change runs on a thread of its own.
    ASSERT_TRUE(waitFor([&] { return !pane->changing(); }, 60000));
    // The figures remain those of the last query although the list is empty, and that query still
    // counts as valid.
    EXPECT_EQ(pane->summaryLabel()->text(), figures);
    EXPECT_TRUE(state.TicketQueryValid());
    QSqlQuery q(dbs.billDb());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Bill WHERE Paid = 1")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);

    // The default filter takes unsettled tickets only, so the three that are now paid drop out.
    clickAndWait("btnQueryTicket");
    EXPECT_EQ(pane->summaryLabel()->text(), QStringLiteral("话单合计：0条    话费合计0.00元"));

    // Deletion with 全部话单 empties the table.
    widest();
    // No query runs between widening the filter and this click: the deletion goes by the filter as
    // it stands. With settled tickets included it reaches the three paid ones.
    ui.answers.enqueue(MsgAnswer::Ok);
    QTest::mouseClick(pane->button(QStringLiteral("btnDeleteTicket")), Qt::LeftButton);
    EXPECT_EQ(ui.messages.back().text, QStringLiteral("确认删除话单吗？"));
    ASSERT_TRUE(waitFor([&] { return !pane->changing(); }, 60000));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Bill")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

// The 2000 generated tickets spread evenly over 50 callers and ten types, which gives 40 tickets a
// caller.
TEST_F(PaneFixture, SummariesRefuseUntilAQueryAndFollowTheChosenCaller)
{
    addManyBills(dbs.billDb(), 2000);
    makePane();
    // Opening the tab asks for summaries, and with no query run yet the pane answers with one
    // message.
    pane->tabs()->setCurrentIndex(1); // 话单统计
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, kQueryFirst);

    widest();
    QSignalSpy done(pane.get(), &TicketPane::workFinished);
    QTest::mouseClick(pane->button(QStringLiteral("btnQueryTicket")), Qt::LeftButton);
    // The query, then the summaries it runs because their tab is shown.
    ASSERT_TRUE(waitFor([&] { return done.count() >= 2 && !pane->working(); }, 60000));
    FlexGrid* callers = pane->callerGrid();
    // Row 0 of a grid is its header, hence the 1 added to the 50 callers.
    EXPECT_EQ(callers->rows(), 1 + 50);
    // Header, ten types and a total row, so the total stands in row 11.
    EXPECT_EQ(pane->typeGrid(0)->rows(), 1 + 10 + 1);
    EXPECT_EQ(pane->typeGrid(0)->text(11, 1), QStringLiteral("2000"));

    // A click on the 话单条数 cell of a caller: the cursor goes to its caller
    // cell and that caller is summarised.
    pane->show();
    QTableView* view = pane->callerView();
    // The view's model does not count the header, so its row 2 is row 3 of the grid: 8000, 8001,
    // then 8002. Column 1 is the ticket count.
    view->setCurrentIndex(view->model()->index(2, 1));
    ASSERT_TRUE(waitFor([&] { return pane->typeGrid(1)->rows() > 1 && !pane->working(); }, 60000));
    EXPECT_EQ(view->currentIndex().column(), 0);
    const QString caller = callers->text(3, 0);
    EXPECT_EQ(caller, QStringLiteral("8002"));
    // The last row is the total for that one caller: 2000 / 50 = 40.
    EXPECT_EQ(pane->typeGrid(1)->text(pane->typeGrid(1)->rows() - 1, 1), QStringLiteral("40"));

    // The chart of the top callers shows as many as there are, up to ten.
    ASSERT_NE(pane->charts(), nullptr) << "the reports module beside the test was not loaded";
    // With 50 callers there are more than enough to fill the chart.
    EXPECT_EQ(pane->charts()->topCallers().size(), size_t(ui::TicketCharts::kTopCallers));
    // When the variable names a folder the pictures are kept there; without it the charts are
    // still drawn and checked.
    const QString dir = qEnvironmentVariable("QUORVEL_ARTIFACT_DIR");
    const QPixmap chart = pane->charts()->grab();
    EXPECT_FALSE(chart.isNull());
    // Every bar's name and amount stand whole beside it, none cut to "…".
    const QList<QChartView*> views = pane->charts()->findChildren<QChartView*>();
    ASSERT_EQ(views.size(), 2);
    for (QChartView* v : views) {
        const QList<QAbstractAxis*> names = v->chart()->axes(Qt::Vertical);
        // Must hold before first() is used on the list below.
        ASSERT_EQ(names.size(), 1) << v->objectName().toStdString();
        EXPECT_FALSE(names.first()->labelsTruncated()) << v->objectName().toStdString();
    }
    if (!dir.isEmpty()) {
        chart.save(dir + QStringLiteral("/ticket-charts.png"));
        pane->grab().save(dir + QStringLiteral("/ticket-pane.png"));
    }
}

// Timer, store and waiting share the main thread, so tickets can arrive only while the pane leaves
// that thread free. The large table makes the summary last long enough to see this.
TEST_F(PaneFixture, TheWindowKeepsWorkingDuringALargeSummaryWhileTicketsAreStored)
{
    addManyBills(dbs.billDb(), 200000);
    makePane();
    widest();
    clickAndWait("btnQueryTicket");
    ASSERT_EQ(pane->listModel()->count(), 200000);

    // Tickets keep arriving on the main thread while the worker reads.
    TicketStore store(dbs.billDb());
    int ticks = 0;
    int stored = 0;
    QTimer arrivals;
    // Runs only while events are handled, which here means inside waitFor. It captures locals by
    // reference, and they are declared before the timer so that they outlive it.
    QObject::connect(&arrivals, &QTimer::timeout, [&] {
        ++ticks;
        TicketRecord t;
        // Serials repeat after 100 tickets; each one must still be stored as a row of its own, as
        // the final count checks.
        t.serial = QString::number(ticks % 100);
        t.Caller = QStringLiteral("8999");
        t.Recver = QStringLiteral("5550000");
        t.StartTime = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
        if (store.storeTicket(t).ok)
            ++stored;
    });
    arrivals.start(5);

    // A cancelled summary fills nothing and ends the filling.
    pane->ShowTicketSummaries();
    EXPECT_TRUE(pane->SummaryFilling());
    // Cancelled before the event loop has run again, so no result can have reached the grid and
    // only its header row remains.
    pane->cancelWork();
    ASSERT_TRUE(waitFor([&] { return !pane->working(); }, 60000));
    EXPECT_FALSE(pane->SummaryFilling());
    EXPECT_EQ(pane->callerGrid()->rows(), 1);

    // A whole one: events go on being handled until it is done.
    const int before = ticks;
    pane->ShowTicketSummaries();
    int turnsWhileWorking = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            // The condition is asked again between rounds of event handling. If the summary
            // blocked the main thread, it would be over at the first asking and the counter would
            // stay at 0.
            if (pane->working())
                ++turnsWhileWorking;
            return !pane->working();
        },
        120000));
    // Stopped before the comparisons, so that no further ticket moves the counts.
    arrivals.stop();
    EXPECT_GT(turnsWhileWorking, 0);
    // Tickets were stored while the summary ran.
    EXPECT_GT(ticks, before);
    // No store failed while the worker was reading the same database.
    EXPECT_EQ(stored, ticks);
    EXPECT_EQ(pane->callerGrid()->rows(), 1 + 50);
    // The summary is of the query's snapshot: the tickets stored since do not count.
    EXPECT_EQ(pane->typeGrid(0)->text(pane->typeGrid(0)->rows() - 1, 1).toInt(), 200000);
    QSqlQuery q(dbs.billDb());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Bill")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 200000 + stored);
}

TEST_F(PaneFixture, ReportsRenderToPdfAndExportsWriteTheirFiles)
{
    // The callers run from 8000 to 8011. As 130 = 12 × 10 + 10, the first ten have 11 tickets each
    // and the last two have 10.
    for (int i = 0; i < 130; ++i)
        addBill(dbs.billDb(),
            { QStringLiteral("80%1").arg(i % 12, 2, 10, QLatin1Char('0')),
                QStringLiteral("01391234%1").arg(i, 4, 10, QLatin1Char('0')), i % 10,
                QStringLiteral("2024-03-05 12:%1:05").arg(i % 60, 2, 10, QLatin1Char('0')), 30 + i,
                12345678 + i * 100 });
    makePane();
    widest();
    clickAndWait("btnQueryTicket");

    QList<TicketReportData> reports;
    // Connected before the clicks, so the list report comes first and the summary report second.
    QObject::connect(pane.get(), &TicketPane::reportReady, [&](const TicketReportData& d) { reports << d; });
    clickAndWait("btnPrintTicket");
    // Printing works out the summary without filling the caller grid, which is why the export
    // further down still finds only its header.
    clickAndWait("btnPrintSummary");
    ASSERT_EQ(reports.size(), 2);
    const TicketReportData& list = reports[0];
    EXPECT_EQ(list.caption, QStringLiteral("话单打印"));
    EXPECT_EQ(list.title, QStringLiteral("详细话单表"));
    EXPECT_EQ(list.timeLimit, QStringLiteral("(不限时段）"));
    EXPECT_EQ(list.printDate,
        QStringLiteral("打印日期:") + QDate::currentDate().toString(QStringLiteral("MM-dd-yyyy")));
    ASSERT_EQ(list.rows.size(), 130u);
    // Numbering starts at 1, and 12345678 ten-thousandths are rounded to two decimals with a
    // thousands separator.
    EXPECT_EQ(list.rows[0],
        (QStringList { QStringLiteral("1"), QStringLiteral("8000"), QStringLiteral("013912340000"),
            QStringLiteral("市话默认"), QStringLiteral("2024-03-05 12:00:05"), QStringLiteral("00:01:00"),
            QStringLiteral("￥1,234.57") }));
    const TicketReportData& summary = reports[1];
    EXPECT_EQ(summary.title, QStringLiteral("分机话费汇总表"));
    ASSERT_EQ(summary.rows.size(), 12u);
    // Caller 8000 has the tickets 0, 12, 24 and so on up to 120, eleven in all.
    EXPECT_EQ(summary.rows[0].value(1), QStringLiteral("11"));

    const QString dir = qEnvironmentVariable("QUORVEL_ARTIFACT_DIR");
    QTemporaryDir tmp;
    // Without an artifact folder the PDF goes into the temporary directory, which is removed at
    // the end of the test.
    const QString pdf = (dir.isEmpty() ? tmp.path() : dir) + QStringLiteral("/ticket-report.pdf");
    QString error;
    ASSERT_TRUE(ui::saveTicketReportPdf(list, pdf, error)) << error.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    EXPECT_GE(ui::ticketReportPages(list, printer), 2); // 130 lines do not fit one page
    // The page comes first and the number of pages second, while the text names them the other way
    // round.
    EXPECT_EQ(TicketReportData::pageNumbering(2, 3), QStringLiteral("共3页 第2页"));

    // Exports: the ticket list streamed from the query, the caller summary
    // from its grid (only the header before any summary).
    const QString csv = tmp.filePath(QStringLiteral("tickets.csv"));
    ui.files.enqueue(csv);
    clickAndWait("btnTicketExportExcelFile");
    QFile out(csv);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // One header line and 130 tickets, each ended by CR LF.
    EXPECT_EQ(out.readAll().count("\r\n"), 131);
    const QString sums = tmp.filePath(QStringLiteral("summary.csv"));
    ui.files.enqueue(sums);
    // A plain click is enough: the grid is written while the click is handled, so the file can be
    // read straight afterwards.
    QTest::mouseClick(pane->button(QStringLiteral("btnTicketSummaryExportExcelFile")), Qt::LeftButton);
    QFile s(sums);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    // The bytes are compared in the ANSI encoding, including the two empty columns that end the
    // header.
    EXPECT_EQ(s.readAll(), toAnsi(QStringLiteral("主叫,话单条数,合计时长,合计金额,,\r\n")));
    // A cancelled dialog writes nothing and says nothing.
    const qsizetype messages = ui.messages.size();
    // No file name is queued now, and the scripted dialog takes that as cancelled.
    QTest::mouseClick(pane->button(QStringLiteral("btnTicketSummaryExportExcelFile")), Qt::LeftButton);
    EXPECT_EQ(ui.messages.size(), messages);
    // A folder that is gone is told as a failure.
    ui.files.enqueue(tmp.filePath(QStringLiteral("gone/x.csv")));
    // A failed export also ends with workFinished, so the usual wait works here.
    clickAndWait("btnTicketExportExcelFile");
    ASSERT_EQ(ui.messages.size(), messages + 1);
    EXPECT_TRUE(ui.messages.back().text.startsWith(QStringLiteral("错误描述：")));
    EXPECT_TRUE(ui.messages.back().text.contains(QStringLiteral("\n错误代码：")));
}

// The charts' money axis runs in round steps from 0 past the largest bar;
// each bar's amount reads with two decimals.
TEST(TicketChartsAxis, RoundStepsAndTwoDecimals)
{
    // One largest bar with the step and the axis end expected for it.
    struct Case {
        double largest;
        double step;
        double top;
    };
    // The end lies strictly beyond the largest bar even when that is a multiple of the step: 100
    // with step 50 ends at 150, and 7.5 with step 2.5 ends at 10. With no amounts at all the axis
    // still runs from 0 to 1.
    const Case cases[] = {
        { 0, 1, 1 },
        { 0.3, 0.1, 0.4 },
        { 7.5, 2.5, 10 },
        { 97, 50, 150 },
        { 100, 50, 150 },
        { 1234.56, 500, 1500 },
        { 99999, 50000, 150000 },
        { 3.2e9, 1e9, 4e9 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        const ui::TicketCharts::MoneyAxis a = ui::TicketCharts::moneyAxis(c.largest);
        EXPECT_DOUBLE_EQ(a.step, c.step);
        // Sums of steps such as 0.1 are not exact in binary, so the end is compared with a
        // tolerance that scales with the step.
        EXPECT_NEAR(a.top, c.top, c.step * 1e-9);
        EXPECT_GT(a.top, c.largest);
        // At most four steps fit on the axis, as with 10 / 2.5; the small addition absorbs
        // rounding in the division.
        EXPECT_LE(a.top / a.step, 4.0 + 1e-9);
    }
    EXPECT_EQ(ui::TicketCharts::moneyLabel(12.5), QStringLiteral("12.50"));
    EXPECT_EQ(ui::TicketCharts::moneyLabel(3), QStringLiteral("3.00"));
    // Half a cent is rounded up.
    EXPECT_EQ(ui::TicketCharts::moneyLabel(0.005), QStringLiteral("0.01"));
}

// At head office the pane starts with the filter that shows every ticket of
// every site, and never offers to settle or delete.
// Without the reports module the pane works on: its summaries fill, it says
// where the charts would be that they could not be loaded, and printing says
// why it cannot preview instead of opening anything.
TEST_F(PaneFixture, WithoutTheReportsModuleThePaneWorksAndSaysSo)
{
    // Thirty tickets over the callers 8000 to 8004, six each, so the caller grid gets five rows
    // below its header.
    for (int i = 0; i < 30; ++i)
        addBill(dbs.billDb(),
            { QStringLiteral("80%1").arg(i % 5, 2, 10, QLatin1Char('0')), QStringLiteral("013912340000"),
                i % 10, QStringLiteral("2024-03-05 12:%1:05").arg(i, 2, 10, QLatin1Char('0')), 60, 1000 });
    makePane(nullptr);
    EXPECT_EQ(pane->charts(), nullptr);
    auto* missing = child<QLabel>("chartsMissing");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->text().startsWith(QStringLiteral("图表模块未能载入")));
    widest();
    clickAndWait("btnQueryTicket");
    // The query is valid by now, so opening the tab starts the summaries instead of a refusal.
    child<QTabWidget>("TabTicket")->setCurrentIndex(1);
    pane->show();
    ASSERT_TRUE(waitFor([&] { return pane->callerGrid()->rows() > 1 && !pane->working(); }, 60000));
    EXPECT_EQ(pane->callerGrid()->rows(), 1 + 5);

    // makePane turned the preview off; it has to be on for printing to need the module that is not
    // there.
    pane->setShowsPreview(true);
    const qsizetype before = ui.messages.size();
    QList<TicketReportData> reports;
    QObject::connect(pane.get(), &TicketPane::reportReady, [&](const TicketReportData& d) { reports << d; });
    clickAndWait("btnPrintSummary");
    // The report's data is still delivered; only the preview is replaced by a message.
    ASSERT_EQ(reports.size(), 1);
    ASSERT_EQ(ui.messages.size(), before + 1);
    EXPECT_TRUE(ui.messages.last().text.startsWith(QStringLiteral("打印模块未能载入")));
}

TEST_F(PaneFixture, AtHeadOfficeTheFilterShowsEveryTicketOfEverySite)
{
    CentralConnection c;
    c.host = QStringLiteral("127.0.0.1");
    c.port = 9; // nobody listens: the list of sites stays 全部 alone
    c.database = QStringLiteral("tickets");
    c.user = QStringLiteral("head");
    // Built directly, because makePane always gives the pane a local bill file as its source.
    pane = std::make_unique<TicketPane>(dbs, state, ui, TicketSource::central(c));
    EXPECT_TRUE(child<QRadioButton>("optNoLimit")->isChecked());
    EXPECT_TRUE(child<QRadioButton>("optAllFeetab")->isChecked());
    auto* site = pane->findChild<QComboBox*>(QStringLiteral("cboSite"));
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->currentText(), QStringLiteral("全部"));
    EXPECT_FALSE(pane->button(QStringLiteral("btnSettleTicket"))->isEnabled());
    EXPECT_FALSE(pane->button(QStringLiteral("btnDeleteTicket"))->isEnabled());
    // Lets any read the pane began on its own come to an end before TearDown destroys it.
    ASSERT_TRUE(waitFor([&] { return !pane->working(); }, 60000));
}
