// The parameter tables of a whole session against the built quorvel-sim
// over loopback TCP: the exchange's copy fills the grid, every edit goes
// through the exchange and shows only when its echo comes back, and the
// system parameters' upload leaves the exchange's copy equal to the
// database.
#include "Programs.h"
#include "Session.h"
#include "SimSessionFixture.h"
#include "app/Clock.h"
#include "app/Conversions.h"
#include "link/LinkTransport.h"
#include "params/DiscountTable.h"
#include "params/NightServiceTable.h"
#include "params/SysParaLayout.h"
#include "params/SysParaTable.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <map>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Drives a parameter table as an operator would and checks three places for each change: the grid,
// the program's database and the lines that left for the exchange. An edit marks its cell and
// sends a line, and the echo then writes the database and the cell, so a test has to wait for the
// echo before it expects a value. Grid row r belongs to period or parameter r - 1, because row 0
// is the heading. Bulk transfers run as jobs on the link, and their results are read after the job
// runner has gone idle.
class TablesAgainstTheSimulator : public SessionAgainstTheSimulator {
protected:
    // Opens the edit box on the cell and commits the text, as Enter does.
    void edit(int row, int col, const QString& text)
    {
        // A failed ASSERT returns from this helper alone, so the text is not committed but the
        // calling test still runs on to its next check.
        ASSERT_TRUE(grid().setCurrent(row, col));
        // This helper suits cells that open an edit box. A cell that cycles its value, such as
        // column 2 of the discount table, answers Done and has to be double-clicked directly.
        ASSERT_EQ(editor->doubleClick(), CellOutcome::EditBox);
        editor->commitEdit(text);
    }
    void fetch()
    {
        // The wait below ends as soon as busy() is false, so it relies on the click having started
        // the job before it returns.
        editor->toolbarClick(1);
        ASSERT_TRUE(waitFor([&] { return !session->link().jobs().busy(); }, 120000));
    }

    // Keeps the order in which the lines were sent, so a test can compare sequences as well as
    // counts.
    QStringList sentWith(const QString& prefix) const
    {
        QStringList out;
        for (const QString& l : sent)
            if (l.startsWith(prefix) && !isClockLine(l))
                out << l;
        return out;
    }
    // The clock set at the first answer ("CC1201", "CC1202") is no parameter.
    static bool isClockLine(const QString& l)
    {
        // These two share the "CC12" prefix with the system parameters. Left in, they would upset
        // the count of 74 uploaded lines and the comparison of item codes.
        return l.startsWith(QLatin1String("CC1201")) || l.startsWith(QLatin1String("CC1202"));
    }
};

} // namespace

TEST_F(TablesAgainstTheSimulator, FetchingFillsAllTwelvePeriodsOfBothTablesFromTheExchange)
{
    // The exchange gets its own values first; the program's copy is then
    // spoiled, so only the fetch can bring the exchange's back.
    SwitchLink& link = session->link();
    // Each period gets its own times and percentage, so a row filled from the wrong period shows
    // up. Period 11 gets 12:00, 23:30, day time 2 and 55 percent.
    for (int p = 0; p < 12; ++p) {
        // Numbers travel as hexadecimal, the period in four digits and hour and minute in two
        // each: period 11 gives "CC1701000B0C00", which is 12:00.
        link.SendCommand(QStringLiteral("CC1701") + WordToHex(p) + ByteToHex(p + 1) + QStringLiteral("00"));
        link.SendCommand(QStringLiteral("CC1702") + WordToHex(p) + ByteToHex(p + 12) + QStringLiteral("1E"));
        link.SendCommand(QStringLiteral("CC7801") + WordToHex(p) + ByteToHex(p % 3));
        // A percentage takes four digits: period 11 gives "CC7812000B0037", and 0037 is 55.
        link.SendCommand(QStringLiteral("CC7812") + WordToHex(p) + WordToHex(p * 5));
    }
    // This is the last value sent, so its arrival in the database means the echoes have caught up.
    // Without the wait a late echo could repair the rows spoiled below, and the fetch would prove
    // nothing.
    ASSERT_TRUE(
        waitFor([&] { return value("PabxTimes", 11, "CityPercent2") == QStringLiteral("55"); }, 60000));
    QSqlQuery q(db());
    // No period was given 23:59, since the minutes sent are 00 or 30. Likewise 77 is no multiple
    // of 5, so neither value can pass for a fetched one.
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE AutoTimes SET TimeBegin='23:59', TimeEnd='23:59'")));
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE PabxTimes SET DayTime=1, CityPercent2=77, InnerPercent1=1")));

    ASSERT_TRUE(editor->showTable(NightServiceTable::kNumber));
    // Row 5 is period 4. It shows that the grid really starts from the spoiled copy.
    EXPECT_EQ(grid().text(5, 2), QStringLiteral("23:59"));
    fetch();
    for (int p = 0; p < 12; ++p) {
        SCOPED_TRACE(p);
        // Pads the hour to two digits: period 0 expects "01:00" here and "12:30" for the leaving
        // time.
        const QString enter = QStringLiteral("%1:00").arg(p + 1, 2, 10, QLatin1Char('0'));
        const QString leave = QStringLiteral("%1:30").arg(p + 12, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(grid().text(p + 1, 2), enter);
        EXPECT_EQ(grid().text(p + 1, 3), leave);
        EXPECT_EQ(value("AutoTimes", p, "TimeBegin"), enter);
        EXPECT_EQ(value("AutoTimes", p, "TimeEnd"), leave);
    }

    ASSERT_TRUE(editor->showTable(DiscountTable::kNumber));
    fetch();
    for (int p = 0; p < 12; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(grid().text(p + 1, 2), DiscountTable::dayTimeName(p % 3));
        EXPECT_EQ(grid().text(p + 1, 13), QString::number(p * 5) + QStringLiteral("%"));
        EXPECT_EQ(grid().text(p + 1, 5), QStringLiteral("100%")) << "a fresh exchange's percentage";
        EXPECT_EQ(grid().text(p + 1, 3), QStringLiteral("00:00"));
        // The ellipsis marks a cell still waiting for the exchange, so a finished fetch may leave
        // none in the value columns.
        for (int c = 2; c <= 14; ++c)
            EXPECT_NE(grid().text(p + 1, c), QStringLiteral("…")) << c;
        EXPECT_EQ(value("PabxTimes", p, "DayTime"), QString::number(p % 3));
        EXPECT_EQ(value("PabxTimes", p, "CityPercent2"), QString::number(p * 5));
        EXPECT_EQ(value("PabxTimes", p, "InnerPercent1"), QStringLiteral("100"));
    }
    EXPECT_TRUE(sent.contains(QStringLiteral("CC18FF")));
    EXPECT_TRUE(sent.contains(QStringLiteral("CC76FF")));
}

TEST_F(TablesAgainstTheSimulator, EditsShowOnlyWhenTheExchangeEchoesThem)
{
    ASSERT_TRUE(editor->showTable(NightServiceTable::kNumber));

    // Typed without a colon: 1830 is sent as hour 12 and minute 1E in hexadecimal, for period 0,
    // and comes back as "18:30".
    edit(1, 3, QStringLiteral("1830"));
    EXPECT_EQ(grid().text(1, 3), QStringLiteral("…")) << "pending until the echo";
    // FFFF is how the database stores a time that is not set. The grid shows the same state as a
    // single blank.
    EXPECT_EQ(value("AutoTimes", 0, "TimeEnd"), QStringLiteral("FFFF"));
    ASSERT_TRUE(cellBecomes(1, 3, QStringLiteral("18:30")));
    EXPECT_TRUE(sent.contains(QStringLiteral("CC17020000121E")));
    EXPECT_EQ(value("AutoTimes", 0, "TimeEnd"), QStringLiteral("18:30"));

    edit(4, 2, QStringLiteral("0700"));
    ASSERT_TRUE(cellBecomes(4, 2, QStringLiteral("07:00")));
    // Committing an empty text clears the time: FFFF goes out in place of hour and minute, and it
    // is stored once the echo arrives.
    edit(4, 2, QString());
    ASSERT_TRUE(cellBecomes(4, 2, QStringLiteral(" ")));
    EXPECT_TRUE(sent.contains(QStringLiteral("CC17010003FFFF")));
    EXPECT_EQ(value("AutoTimes", 3, "TimeBegin"), QStringLiteral("FFFF"));

    ASSERT_TRUE(editor->showTable(DiscountTable::kNumber));
    edit(3, 13, QStringLiteral("101"));
    // An ASSERT, because front() in the next line needs a message to be there.
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.front().text, QStringLiteral("参数只能在0到100之间"));
    EXPECT_EQ(grid().text(3, 13), QStringLiteral("100%"));
    EXPECT_EQ(session->link().sendQueue().size(), 0) << "nothing is sent";
    edit(3, 13, QStringLiteral("30"));
    ASSERT_TRUE(cellBecomes(3, 13, QStringLiteral("30%")));
    // Row 3 is period 2 and 30 is 1E, hence "0002" followed by "001E". The refused 101 would have
    // ended in "0065".
    EXPECT_TRUE(sent.contains(QStringLiteral("CC78120002001E")));
    EXPECT_EQ(value("PabxTimes", 2, "CityPercent2"), QStringLiteral("30"));
    for (const QString& l : sent)
        EXPECT_FALSE(l.startsWith(QLatin1String("CC781200020065"))) << "101 never left";

    // A fresh exchange has day time 0, so three double clicks on period 4 lead through 1 and 2
    // back to 0.
    const std::vector<std::pair<QString, QString>> cycle { { QStringLiteral("CC7801000401"),
                                                               QStringLiteral("时段1") },
        { QStringLiteral("CC7801000402"), QStringLiteral("时段2") },
        { QStringLiteral("CC7801000400"), QStringLiteral("关") } };
    for (const auto& [line, shown] : cycle) {
        SCOPED_TRACE(line.toStdString());
        // The cursor has to be put back each round, because the double click moves it down to row
        // 6.
        ASSERT_TRUE(grid().setCurrent(5, 2));
        EXPECT_EQ(editor->doubleClick(), CellOutcome::Done);
        EXPECT_EQ(grid().currentRow(), 6);
        // Waiting for the echo lets the next double click start from a confirmed value, not from a
        // pending cell.
        ASSERT_TRUE(cellBecomes(5, 2, shown));
        EXPECT_TRUE(sent.contains(line));
    }
    EXPECT_EQ(value("PabxTimes", 4, "DayTime"), QStringLiteral("0"));
}

TEST_F(TablesAgainstTheSimulator, ADiscountReportWhileNightServiceIsShownLeavesTheGridAlone)
{
    // The snapshot is taken with night service on screen. A report written to the grid by mistake
    // would land in one of these rows.
    ASSERT_TRUE(editor->showTable(NightServiceTable::kNumber));
    std::vector<QStringList> before;
    for (int r = 0; r < grid().rows(); ++r)
        before.push_back(grid().rowTexts(r));
    session->link().SendCommand(QStringLiteral("CC7805000A0032")); // the exchange echoes it as a 78 report
    // Period 10 and 0032, which is 50 percent. The database change proves that the report was
    // handled, so an unchanged grid afterwards means something.
    ASSERT_TRUE(
        waitFor([&] { return value("PabxTimes", 10, "NationPercent1") == QStringLiteral("50"); }, 30000));
    for (int r = 0; r < grid().rows(); ++r)
        EXPECT_EQ(grid().rowTexts(r), before[size_t(r)]) << r;
}

TEST_F(TablesAgainstTheSimulator, AnEchoThatNeverComesLeavesGridAndDatabaseUnchanged)
{
    // The simulator still receives lines but stops echoing them, which leaves the cell pending
    // until its time runs out.
    sim.command(QStringLiteral("noecho on"));
    editor->setPendingTimeoutMs(1500);
    ASSERT_TRUE(editor->showTable(NightServiceTable::kNumber));
    edit(2, 2, QStringLiteral("0700"));
    EXPECT_EQ(grid().text(2, 2), QStringLiteral("…"));
    // The line has to have left first. Otherwise a command that was never sent would look the same
    // as one that was never echoed.
    ASSERT_TRUE(waitFor(
        [&] {
            return sent.contains(QStringLiteral("CC17010001071E"))
                || sent.contains(QStringLiteral("CC170100010700"));
        },
        30000));
    // When the time runs out the cell returns to the stored value, which is FFFF and so shows as a
    // blank.
    ASSERT_TRUE(cellBecomes(2, 2, QStringLiteral(" ")));
    EXPECT_EQ(editor->pendingCount(), 0);
    EXPECT_EQ(value("AutoTimes", 1, "TimeBegin"), QStringLiteral("FFFF"));
}

TEST_F(TablesAgainstTheSimulator, SystemParametersComeFromTheExchangeAndGoBackUnchanged)
{
    ASSERT_TRUE(editor->showTable(SysParaTable::kNumber));
    EXPECT_EQ(grid().text(2, 2), QStringLiteral("64")) << "initdb's count before the extract";
    // Toolbar positions count from 1: button 3 extracts the parameters and button 4 uploads them.
    editor->toolbarClick(3);
    ASSERT_TRUE(waitFor([&] { return !session->link().jobs().busy(); }, 120000));
    // A fresh exchange has 256 ports, 256 accounts and 32 trunks.
    EXPECT_EQ(value("SysPara", 1, "CsValue"), QStringLiteral("256"));
    EXPECT_EQ(value("SysPara", 2, "CsValue"), QStringLiteral("256"));
    EXPECT_EQ(value("SysPara", 3, "CsValue"), QStringLiteral("32"));
    EXPECT_EQ(session->counts().ExtPortCount, 256);
    EXPECT_EQ(value("SysPara", 0, "CsValue"), QStringLiteral("V12.3456"));
    // Counts the cells that still carry the mark the extract put on them. The version row is left
    // out because it is compared above.
    int waiting = 0;
    for (int r = 1; r < grid().rows(); ++r)
        waiting += grid().text(r, 2) == QStringLiteral("待收") ? 1 : 0;
    EXPECT_EQ(waiting, 0) << "every row a block fills was filled";

    // Sent back as it came, the exchange's copy is the same line for line:
    // every uploaded item carries exactly the value the exchange holds.
    const auto before = simTable(QStringLiteral("12"));
    // The upload needs an exchange that answers, so the click has to wait for the link.
    ASSERT_TRUE(waitFor([&] { return session->link().LinkUp(); }, 30000));
    // Both lists are cleared together because entry i of sentAt is the time of entry i of sent.
    // Clearing also drops earlier lines, so what follows belongs to the upload.
    sent.clear();
    sentAt.clear();
    editor->toolbarClick(4);
    ASSERT_TRUE(waitFor([&] { return !session->link().jobs().busy(); }, 120000));
    const QStringList uploaded = sentWith(QStringLiteral("CC12"));
    ASSERT_EQ(uploaded.size(), 74);
    for (const QString& line : uploaded) {
        // In "CC12030100" the item code is "03" and the value "0100", which is 256 ports.
        const QString item = line.mid(4, 2);
        // Checked before at(), which throws for an item the exchange does not hold.
        ASSERT_TRUE(before.count(item)) << line.toStdString();
        EXPECT_EQ(line.mid(6), before.at(item)) << line.toStdString();
    }
    EXPECT_EQ(simTable(QStringLiteral("12")), before);
}

TEST_F(TablesAgainstTheSimulator, TheUploadSendsTheMarkedRowsPacedAndTheExchangeThenHoldsTheDatabase)
{
    QSqlQuery q(db());
    // Values of every kind, as an operator's database may hold them.
    const std::vector<std::pair<int, const char*>> stored { { 1, "128" }, { 2, "32" }, { 3, "2" },
        { 8, "夜服" }, { 16, "√" }, { 19, "200" }, { 31, "8005" }, { 32, " " }, { 46, " " }, { 69, "12*#" },
        { 7, "3" } };
    // Written straight to the database, past the editor, so the exchange knows nothing of these
    // values until the upload.
    for (const auto& [index, v] : stored)
        ASSERT_TRUE(db::updateRow(db(), QStringLiteral("SysPara"), QStringLiteral("CsIndex"), index,
                        { { QStringLiteral("CsValue"), QString::fromUtf8(v) } })
            == db::RowResult::Changed);
    ASSERT_TRUE(editor->showTable(SysParaTable::kNumber));
    ASSERT_TRUE(waitFor([&] { return session->link().LinkUp(); }, 30000));
    sent.clear();
    sentAt.clear();
    editor->toolbarClick(4);
    EXPECT_TRUE(ui.progressShown);
    ASSERT_TRUE(waitFor([&] { return !session->link().jobs().busy(); }, 120000));

    // Exactly the 74 parameters marked for upload, in order, one each, at
    // least 60 ms apart.
    const QStringList uploaded = sentWith(QStringLiteral("CC12"));
    QStringList items;
    for (const QString& l : uploaded)
        items << l.mid(4, 2);
    // Built from the parameter layout in index order, so the comparison catches a missing, doubled
    // or misplaced item at once.
    QStringList expected;
    for (int i = 0; i < syspara::kCount; ++i)
        if (syspara::param(i)->upload)
            expected << syspara::param(i)->itemCode();
    EXPECT_EQ(items, expected);
    // Uses the same filter as sentWith but keeps the index, which is needed to look up the sending
    // time.
    std::vector<qint64> at;
    for (int i = 0; i < sent.size(); ++i)
        if (sent[i].startsWith(QLatin1String("CC12")) && !isClockLine(sent[i]))
            at.push_back(sentAt[size_t(i)]);
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], 60) << "line " << i;

    const auto copy = simTable(QStringLiteral("12"));
    // The stored values as they travel: 128 is 0080, the number 8005 becomes its port 0005, a
    // blank becomes FFFF or FF by width, and in "12*#" the star is B, the hash C and F fills up to
    // six digits.
    const std::vector<std::pair<const char*, const char*>> wire { { "03", "0080" }, { "04", "0020" },
        { "05", "0002" }, { "10", "02" }, { "18", "01" }, { "21", "C8" }, { "33", "0005" }, { "34", "FFFF" },
        { "48", "FF" }, { "71", "12BCFF" }, { "09", "3F" } };
    for (const auto& [item, v] : wire)
        EXPECT_EQ(copy.at(QString::fromLatin1(item)), QString::fromLatin1(v)) << item;
    // ... and the exchange's echoes left the database as it was.
    for (const auto& [index, v] : stored)
        EXPECT_EQ(value("SysPara", index, "CsValue"), QString::fromUtf8(v)) << index;
    // 128 came back as the echo of item 03 and reached the counts as well as the table.
    EXPECT_EQ(session->counts().ExtPortCount, 128);
}

TEST_F(TablesAgainstTheSimulator, ClosingTheProgressWindowStopsTheUploadAndNothingMoreLeaves)
{
    ASSERT_TRUE(editor->showTable(SysParaTable::kNumber));
    ASSERT_TRUE(waitFor([&] { return session->link().LinkUp(); }, 30000));
    sent.clear();
    editor->toolbarClick(4);
    // Ten lines show that the upload is under way. With 74 lines at least 60 ms apart it lasts
    // over four seconds, which leaves time to stop it in the middle.
    ASSERT_TRUE(waitFor([&] { return sentWith(QStringLiteral("CC12")).size() >= 10; }, 60000));
    // Stands for the operator closing the progress window. The job has to end by itself after it.
    ui.hideProgress();
    ASSERT_TRUE(waitFor([&] { return !session->link().jobs().busy(); }, 30000));
    const int stopped = int(sentWith(QStringLiteral("CC12")).size());
    EXPECT_LT(stopped, 74);
    // A marker behind whatever might still have been queued: once the
    // exchange has it, every line before it has arrived too.
    session->link().SendCommand(QStringLiteral("CC0907"));
    ASSERT_TRUE(waitFor([&] { return simReceived(QStringLiteral("CC0907")).size() >= 1; }, 30000));
    EXPECT_EQ(sentWith(QStringLiteral("CC12")).size(), stopped);
    QStringList received = simReceived(QStringLiteral("CC12"));
    // The simulator's record also holds the clock lines, which sentWith leaves out, so both sides
    // need the same filter before they are compared.
    received.removeIf([](const QString& l) { return isClockLine(l); });
    EXPECT_EQ(received.size(), stopped);
}

TEST_F(TablesAgainstTheSimulator, AMaintenanceCommandIsAskedFirstAndAfterAnInitialisationTheTableIsReadAgain)
{
    ASSERT_TRUE(editor->showTable(SysParaTable::kNumber));
    ASSERT_TRUE(waitFor([&] { return session->link().LinkUp(); }, 30000));
    // 0040 is 64 ports, a value that differs from the 256 of a fresh exchange, so the later return
    // to 256 can be seen.
    session->link().SendCommand(QStringLiteral("CC12030040"));
    ASSERT_TRUE(waitFor([&] { return value("SysPara", 1, "CsValue") == QStringLiteral("64"); }, 30000));

    // 主机复位, answered No: nothing; Yes: "CC3801".
    ui.answers.enqueue(MsgAnswer::No);
    editor->toolbarMenuClick(1, 2);
    EXPECT_TRUE(sentWith(QStringLiteral("CC38")).isEmpty());
    ui.answers.enqueue(MsgAnswer::Yes);
    // The plain button repeats the command last chosen from its menu, here entry 2, even though
    // that one was answered No.
    editor->toolbarClick(1);
    ASSERT_TRUE(waitFor([&] { return simReceived(QStringLiteral("CC3801")).size() == 1; }, 30000));
    EXPECT_EQ(ui.messages.size(), 2);

    // 出厂初始化, then Yes to reading the parameters again: the exchange's
    // fresh 256 ports come back.
    ui.answers.enqueue(MsgAnswer::Yes);
    // The second Yes answers the question whether to read the parameters again. The first one is
    // for the initialisation itself.
    ui.answers.enqueue(MsgAnswer::Yes);
    editor->toolbarMenuClick(1, 0);
    ASSERT_TRUE(waitFor([&] { return simReceived(QStringLiteral("CC3901")).size() == 1; }, 30000));
    ASSERT_TRUE(waitFor([&] { return value("SysPara", 1, "CsValue") == QStringLiteral("256"); }, 60000));
    EXPECT_EQ(session->settings().read(key::SysParaMenuCaption), QStringLiteral("出厂初始化"));
}
