// The night-service (6) and discount (7) tables over the parameter editor:
// what they show, what an edit sends, what the exchange's reports write, and
// that nothing but a report changes a cell or the database.
#include "ParamTestSupport.h"
#include "grid/GridStriping.h"
#include "params/DiscountTable.h"
#include "params/NightServiceTable.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// White and light blue alternate by row, beginning with white in row 1. kInfo belongs to the last
// column and covers the stripe there.
constexpr FlexColor kWhite = FlexColor::rgb(255, 255, 255);
constexpr FlexColor kLightBlue = FlexColor::rgb(221, 235, 247);
constexpr FlexColor kInfo = FlexColor::rgb(252, 255, 233);

// Repeats one group for the twelve periods of a table. A smaller n leaves room for a different
// group at a chosen period, as in five times "0700" followed by "1230" for period 5.
QString groups(const QString& group, int n = 12)
{
    return group.repeated(n);
}

} // namespace

TEST(ParamPeriodTables, NightServiceShowsItsShapeLabelsAndColours)
{
    ParamRig rig;
    // Has to run before showTable(), which reads the rows. CsIndex 4 appears in grid row 5,
    // because row 0 is the header and the index starts at 0.
    rig.db.exec(QStringLiteral("UPDATE AutoTimes SET TimeBegin='07:00', CsInfo='早班' WHERE CsIndex=4"));
    ASSERT_TRUE(rig.editor.showTable(NightServiceTable::kNumber));
    EXPECT_EQ(rig.state.CurrentParaTable(), 6);
    FlexGrid& g = rig.grid();
    ASSERT_EQ(g.rows(), 13);
    ASSERT_EQ(g.cols(), 5);
    EXPECT_EQ(g.fixedRows(), 1);
    EXPECT_EQ(g.fixedCols(), 2);
    EXPECT_EQ(g.rowHeightOf(0), 500);
    EXPECT_EQ(g.rowTexts(0), (QStringList { "序号", "夜服时段", "进入夜服时间", "退出夜服时间", "说明" }));
    const std::vector<int> widths { 1000, 2000, 2000, 2000, 4000 };
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(g.colWidth(c), widths[size_t(c)]);
        EXPECT_EQ(g.effectiveAlignment(3, c), FlexAlign::Centre);
    }
    QStringList labels;
    for (int r = 1; r < 13; ++r)
        labels << g.text(r, 1);
    // The first six periods are numbered from 1, one above their index; the other six are three
    // for Saturday and three for Sunday.
    EXPECT_EQ(labels,
        (QStringList { "1", "2", "3", "4", "5", "6", "周六", "周六", "周六", "周日", "周日", "周日" }));
    EXPECT_EQ(g.rowTexts(5), (QStringList { "4", "5", "07:00", " ", "早班" })) << "FFFF shows blank";
    EXPECT_EQ(g.backColor(1, 2), kWhite);
    EXPECT_EQ(g.backColor(2, 3), kLightBlue);
    EXPECT_EQ(g.backColor(2, 4), kInfo);
    EXPECT_FALSE(g.backColor(2, 1).isSet()) << "the fixed columns keep their own colour";
    EXPECT_FALSE(g.backColor(0, 2).isSet()) << "the header keeps its own colour";
    // The two fixed columns are skipped, so the cursor starts on the first enter time.
    EXPECT_EQ(g.currentRow(), 1);
    EXPECT_EQ(g.currentCol(), 2);
}

TEST(ParamPeriodTables, DiscountShowsTypesTimesAndPercentages)
{
    ParamRig rig;
    // One valid type and, on the next line, one outside the known 0 to 2, which must show as an
    // error text instead of an empty cell.
    rig.db.exec(QStringLiteral("UPDATE PabxTimes SET DayTime=2, CityPercent2=30 WHERE CsIndex=1"));
    rig.db.exec(QStringLiteral("UPDATE PabxTimes SET DayTime=7 WHERE CsIndex=2"));
    ASSERT_TRUE(rig.editor.showTable(DiscountTable::kNumber));
    FlexGrid& g = rig.grid();
    ASSERT_EQ(g.rows(), 13);
    ASSERT_EQ(g.cols(), 16);
    EXPECT_EQ(g.text(0, 13), QStringLiteral("市话折价2"));
    EXPECT_EQ(g.colWidth(0), 1000);
    for (int c = 1; c <= 14; ++c)
        EXPECT_EQ(g.colWidth(c), 1200) << c;
    EXPECT_EQ(g.colWidth(15), 4000);
    // Sixteen texts: index, label, type, two times, ten percentages and the description.
    EXPECT_EQ(g.rowTexts(1),
        (QStringList { "0", "1", "关", "00:00", "00:00", "100%", "100%", "100%", "100%", "100%", "100%",
            "100%", "100%", "100%", "100%", "说明0" }));
    EXPECT_EQ(g.text(2, 2), QStringLiteral("时段2"));
    EXPECT_EQ(g.text(2, 13), QStringLiteral("30%"));
    EXPECT_EQ(g.text(3, 2), QStringLiteral("错误"));
    EXPECT_EQ(g.backColor(4, 15), kInfo);
}

TEST(ParamPeriodTables, EditsSendTheirCommandsAndChangeNothingYet)
{
    struct Case {
        int table, row, col;
        const char* input;
        const char* line; // empty: nothing is sent
        const char* message;
    };
    // Times are typed in decimal and sent as hex bytes: 1830 becomes 12 1E. The period is hex too,
    // so row 12 sends 000B, but the item is written in decimal: column 13 sends "12". An empty
    // time sends FFFF in table 6 and 0000 in table 7. Percentages are rounded, so 99.6 goes as
    // 0064, which is 100. The spaces inside some expected lines are for reading and are removed
    // before comparing.
    const std::vector<Case> cases {
        { 6, 1, 3, "1830", "CC17020000121E", "" },
        { 6, 4, 2, "", "CC17010003FFFF", "" },
        { 6, 2, 2, " 7:30 ", "CC17010001071E", "" },
        { 6, 12, 3, "2500", "CC1702000B1900", "" }, // an hour above 23 goes as typed
        { 7, 1, 3, "0815", "CC78020000080F", "" },
        { 7, 6, 4, "", "CC7803000500 00", "" },
        { 7, 3, 13, "101", "", "参数只能在0到100之间" },
        { 7, 3, 13, "-1", "", "参数只能在0到100之间" },
        { 7, 3, 13, "30", "CC781200020 01E", "" },
        { 7, 12, 5, "99.6", "CC7804000B0064", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " in table " + std::to_string(c.table));
        ParamRig rig;
        ASSERT_TRUE(rig.editor.showTable(c.table));
        // Kept to prove that a refused input leaves the cell as it was.
        const QString before = rig.grid().text(c.row, c.col);
        const QStringList dbBefore = rig.grid().rowTexts(c.row);
        ASSERT_TRUE(rig.grid().setCurrent(c.row, c.col));
        ASSERT_EQ(rig.editor.doubleClick(), CellOutcome::EditBox);
        rig.editor.commitEdit(QString::fromUtf8(c.input));
        const QString line = QString::fromUtf8(c.line).remove(QLatin1Char(' '));
        // A refused value shows one message and queues nothing. An accepted one puts "…" in the
        // cell until the exchange answers.
        if (line.isEmpty()) {
            EXPECT_TRUE(rig.queued().isEmpty()) << rig.queued().join(',').toStdString();
            ASSERT_EQ(rig.ui.messages.size(), 1);
            EXPECT_EQ(rig.ui.messages.front().text, QString::fromUtf8(c.message));
            EXPECT_EQ(rig.grid().text(c.row, c.col), before);
        } else {
            EXPECT_EQ(rig.queued(), QStringList { line });
            EXPECT_TRUE(rig.ui.messages.isEmpty());
            EXPECT_EQ(rig.grid().text(c.row, c.col), QStringLiteral("…"));
            EXPECT_TRUE(rig.editor.isPending(c.row, c.col));
        }
        // Checked for refused inputs as well: the cursor moves down in both cases, except on the
        // last row, where it has nowhere to go.
        const bool last = c.row == rig.grid().rows() - 1;
        EXPECT_EQ(rig.grid().currentRow(), last ? c.row : c.row + 1)
            << "the cursor moves down after a commit";
    }
}

TEST(ParamPeriodTables, ThePeriodTypeCyclesOffSetOneSetTwo)
{
    struct Case {
        int dayTime;
        const char* value;
    };
    // The value sent is the next type, with 2 wrapping to 0. A stored 5 matches no type and is
    // treated like 0, so it sends 01.
    for (Case c : std::vector<Case> { { 0, "01" }, { 1, "02" }, { 2, "00" }, { 5, "01" } }) {
        SCOPED_TRACE(c.dayTime);
        ParamRig rig;
        rig.db.exec(QStringLiteral("UPDATE PabxTimes SET DayTime=%1 WHERE CsIndex=4").arg(c.dayTime));
        rig.editor.showTable(DiscountTable::kNumber);
        rig.grid().setCurrent(5, 2);
        EXPECT_EQ(rig.editor.doubleClick(), CellOutcome::Done);
        EXPECT_EQ(rig.queued(), QStringList { QStringLiteral("CC78010004") + QString::fromUtf8(c.value) });
        EXPECT_EQ(rig.grid().currentRow(), 6);
        // The stored type must still be the old one, since a double-click is a request and the
        // report does the writing.
        EXPECT_EQ(
            rig.value(QStringLiteral("PabxTimes"), 4, QStringLiteral("DayTime")), QString::number(c.dayTime));
    }
}

TEST(ParamPeriodTables, ReportsWriteTheDatabaseAndTheShownGrid)
{
    struct Case {
        int table;
        QString line;
        int index, col;
        const char* dbColumn;
        const char* dbValue;
        const char* cell;
    };
    // Report values are hex: "1230" reads as 18:48. No range is applied to hours, so 1E00 is
    // stored as 30:00. Lines of type 17 and 78 name one period, while 18 and 77 carry one group
    // after another, counted from the first period: the third "02" belongs to index 2.
    const std::vector<Case> cases {
        { 6, "CC17020000121E", 0, 3, "TimeEnd", "18:30", "18:30" },
        { 6, "CC17010003FFFF", 3, 2, "TimeBegin", "FFFF", " " },
        { 6, "CC1800" + groups("0700"), 11, 2, "TimeBegin", "07:00", "07:00" },
        { 6, "CC1801" + groups("0700", 5) + "1230", 5, 3, "TimeEnd", "18:48", "18:48" },
        { 7, "CC7801000901", 9, 2, "DayTime", "1", "时段1" },
        { 7, "CC7801000902", 9, 2, "DayTime", "2", "时段2" },
        { 7, "CC780200021E00", 2, 3, "TimeBegin", "30:00", "30:00" },
        { 7, "CC781200020032", 2, 13, "CityPercent2", "50", "50%" },
        { 7, "CC77040000" + groups("1E"), 7, 5, "InnerPercent1", "30", "30%" },
        { 7, "CC77010000" + groups("02", 3), 2, 2, "DayTime", "2", "时段2" },
        { 7, "CC77030000" + groups("1700"), 10, 4, "TimeEnd", "23:00", "23:00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ParamRig rig;
        rig.editor.showTable(c.table);
        const QString db = c.table == 6 ? QStringLiteral("AutoTimes") : QStringLiteral("PabxTimes");
        rig.link.ComDataHandling(c.line);
        EXPECT_EQ(rig.value(db, c.index, QString::fromUtf8(c.dbColumn)), QString::fromUtf8(c.dbValue));
        // The grid shows the formatted text, such as "50%" or a blank for FFFF, while the database
        // keeps "50" or "FFFF". The row is one below the index because of the header.
        EXPECT_EQ(rig.grid().text(c.index + 1, c.col), QString::fromUtf8(c.cell));
    }
}

TEST(ParamPeriodTables, AnEighteenLineFillsAllTwelveEnterTimes)
{
    ParamRig rig;
    rig.editor.showTable(NightServiceTable::kNumber);
    QString line = QStringLiteral("CC1800");
    // Gives every period a different hour, so groups written to the wrong row would be noticed.
    // Period 9 gets "0A05", which must come out as 10:05.
    for (int p = 0; p < 12; ++p)
        line += QStringLiteral("%1").arg(p + 1, 2, 16, QLatin1Char('0')).toUpper() + QStringLiteral("05");
    rig.link.ComDataHandling(line);
    for (int p = 0; p < 12; ++p) {
        const QString t = QStringLiteral("%1:05").arg(p + 1, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(rig.value(QStringLiteral("AutoTimes"), p, QStringLiteral("TimeBegin")), t);
        EXPECT_EQ(rig.grid().text(p + 1, 2), t);
        EXPECT_EQ(rig.grid().text(p + 1, 3), QStringLiteral(" ")) << "the leave times are another line";
    }
}

TEST(ParamPeriodTables, BadOrForeignReportsChangeNothing)
{
    struct Case {
        const char* line;
        const char* why;
    };
    // Period 000C is 12, one past the last index of 11. The other lines break the format or name
    // an item that does not exist.
    for (Case c : std::vector<Case> {
             { "CC17020000XX1E", "not hex" },
             { "CC170200001", "too short" },
             { "CC1702000C121E", "period 12 does not exist" },
             { "CC7899000012", "unknown item" },
             { "CC7AB0000012", "no item" },
             { "CC77040000GG", "not hex" },
         }) {
        SCOPED_TRACE(c.why);
        ParamRig rig;
        rig.editor.showTable(NightServiceTable::kNumber);
        const QStringList before = rig.grid().rowTexts(1);
        QSqlQuery q(rig.db);
        rig.link.ComDataHandling(QString::fromUtf8(c.line));
        // Counts rows that differ from the starting values over the whole table, so a write to any
        // period is found, not just one to the period named in the line.
        q.exec(QStringLiteral("SELECT COUNT(*) FROM AutoTimes WHERE TimeBegin<>'FFFF' OR TimeEnd<>'FFFF'"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        q.exec(QStringLiteral("SELECT COUNT(*) FROM PabxTimes WHERE DayTime<>0 OR InnerPercent1<>100"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        EXPECT_EQ(rig.grid().rowTexts(1), before);
    }
}

TEST(ParamPeriodTables, AReportForTheHiddenTableWritesOnlyTheDatabase)
{
    ParamRig rig;
    rig.editor.showTable(NightServiceTable::kNumber);
    std::vector<QStringList> before;
    for (int r = 0; r < rig.grid().rows(); ++r)
        before.push_back(rig.grid().rowTexts(r));
    // Period 000A is 10 and 0032 is 50. Both reports are for the discount table while the
    // night-service table is on screen, so the database must change and the grid must not.
    rig.link.ComDataHandling(QStringLiteral("CC7804000A0032"));
    // Four one-byte groups starting at period 0, so the last one sets the type of period 3.
    rig.link.ComDataHandling(QStringLiteral("CC7701000001010101"));
    EXPECT_EQ(
        rig.value(QStringLiteral("PabxTimes"), 10, QStringLiteral("InnerPercent1")), QStringLiteral("50"));
    EXPECT_EQ(rig.value(QStringLiteral("PabxTimes"), 3, QStringLiteral("DayTime")), QStringLiteral("1"));
    for (int r = 0; r < rig.grid().rows(); ++r)
        EXPECT_EQ(rig.grid().rowTexts(r), before[size_t(r)]) << r;
}

TEST(ParamPeriodTables, APendingCellShowsTheEchoOrItsOldValueAgain)
{
    ParamRig rig;
    // Sets a known timeout, so the test can stand one millisecond before it and then exactly on
    // it.
    rig.editor.setPendingTimeoutMs(5000);
    rig.editor.showTable(NightServiceTable::kNumber);

    // Answered: the echo writes the cell and the database.
    rig.grid().setCurrent(1, 3);
    rig.editor.doubleClick();
    rig.editor.commitEdit(QStringLiteral("1830"));
    EXPECT_EQ(rig.grid().text(1, 3), QStringLiteral("…"));
    EXPECT_EQ(rig.value(QStringLiteral("AutoTimes"), 0, QStringLiteral("TimeEnd")), QStringLiteral("FFFF"));
    // The echo has the same form as the line the edit sent. It replaces the mark in the cell,
    // writes the database and ends the waiting, so the later expiry cannot bring the old text
    // back.
    rig.link.ComDataHandling(QStringLiteral("CC17020000121E"));
    EXPECT_EQ(rig.grid().text(1, 3), QStringLiteral("18:30"));
    EXPECT_FALSE(rig.editor.isPending(1, 3));

    // Never answered: the old text comes back, the database is untouched.
    rig.grid().setCurrent(6, 2);
    rig.editor.doubleClick();
    rig.editor.commitEdit(QStringLiteral("0700"));
    EXPECT_EQ(rig.grid().text(6, 2), QStringLiteral("…"));
    rig.clock.advanceMs(4999);
    rig.editor.expirePending();
    EXPECT_EQ(rig.grid().text(6, 2), QStringLiteral("…")) << "not before its time";
    // The time is now exactly 5000 ms, which already counts as expired.
    rig.clock.advanceMs(1);
    rig.editor.expirePending();
    EXPECT_EQ(rig.grid().text(6, 2), QStringLiteral(" "));
    EXPECT_EQ(rig.editor.pendingCount(), 0);
    EXPECT_EQ(rig.value(QStringLiteral("AutoTimes"), 5, QStringLiteral("TimeBegin")), QStringLiteral("FFFF"));
    EXPECT_EQ(rig.grid().text(1, 3), QStringLiteral("18:30")) << "the answered cell keeps its value";
}

TEST(ParamPeriodTables, DoubleClicksOpenTheEditBoxOnlyOnTheTimeColumns)
{
    struct Case {
        int table, row, col;
        CellOutcome outcome;
        int rowAfter;
    };
    // While the edit box is open the cursor stays on its cell. A cell with nothing to edit moves
    // it one row down. Column 2 of table 7 is left out, because a double-click there sends a line.
    for (Case c : std::vector<Case> {
             { 6, 1, 0, CellOutcome::Done, 2 },
             { 6, 3, 1, CellOutcome::Done, 4 },
             { 6, 3, 2, CellOutcome::EditBox, 3 },
             { 6, 3, 3, CellOutcome::EditBox, 3 },
             { 6, 5, 4, CellOutcome::Done, 6 },
             { 6, 12, 4, CellOutcome::Done, 12 }, // the last row: the cursor stays
             { 7, 2, 3, CellOutcome::EditBox, 2 },
             { 7, 2, 14, CellOutcome::EditBox, 2 },
             { 7, 2, 15, CellOutcome::Done, 3 },
         }) {
        SCOPED_TRACE(std::to_string(c.table) + "/" + std::to_string(c.row) + "/" + std::to_string(c.col));
        ParamRig rig;
        rig.editor.showTable(c.table);
        rig.grid().setCurrent(c.row, c.col);
        EXPECT_EQ(rig.editor.doubleClick(), c.outcome);
        EXPECT_EQ(rig.grid().currentRow(), c.rowAfter);
        EXPECT_TRUE(rig.queued().isEmpty());
    }
}

TEST(ParamPeriodTables, TheToolbarFetchesAndSaves)
{
    struct Case {
        int table;
        const char* request;
        int firstCol, lastCol;
    };
    // The columns named here are those the fetch marks as waiting. Table 6 asks for its two time
    // columns, table 7 for the type, the times and the ten percentages.
    for (Case c : std::vector<Case> { { 6, "CC18FF", 2, 3 }, { 7, "CC76FF", 2, 14 } }) {
        SCOPED_TRACE(c.request);
        ParamRig rig;
        rig.editor.showTable(c.table);
        const auto buttons = rig.editor.currentTable()->toolbar();
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0].caption, QStringLiteral("提取参数"));
        EXPECT_EQ(buttons[0].toolTip, QStringLiteral("从交换机上提取参数"));
        EXPECT_EQ(buttons[1].caption, QStringLiteral("保存参数"));
        EXPECT_EQ(buttons[1].toolTip, QStringLiteral("在交换机端保存修改的数据"));

        // Clicks count from 1 while the vector starts at 0, so this is buttons[0].
        rig.editor.toolbarClick(1);
        EXPECT_TRUE(rig.link.jobs().busy()) << "the fetch runs as a job";
        EXPECT_EQ(rig.queued(), QStringList { QString::fromUtf8(c.request) });
        // Compares both ways: a cell inside the range must show "…" and a cell outside it must
        // not.
        for (int r = 1; r < 13; ++r)
            for (int col = 0; col < rig.grid().cols(); ++col)
                EXPECT_EQ(
                    rig.grid().text(r, col) == QStringLiteral("…"), col >= c.firstCol && col <= c.lastCol)
                    << r << "," << col;
        rig.editor.toolbarClick(1);
        ASSERT_EQ(rig.ui.messages.size(), 1) << "a second fetch is refused while the first runs";
        // Ends the fetch without waiting for an answer, so that the save below is tried with no
        // job running.
        rig.link.jobs().cancel();

        rig.editor.toolbarClick(2);
        EXPECT_EQ(rig.queued().back(), QStringLiteral("CC0907"));
    }
}

TEST(ParamPeriodTables, TheNightServiceTipsFollowTheColumn)
{
    ParamRig rig;
    rig.editor.showTable(NightServiceTable::kNumber);
    // The result is optional. It has a value when the column differs from the last one asked about
    // and is empty when the column is the same, so moving within a column builds no new tip.
    auto tip = rig.editor.toolTipAt(2);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->title, QStringLiteral("进入夜服时间"));
    EXPECT_EQ(tip->text,
        QStringLiteral(
            "设置进入夜服时间，比如早上7点，输入0700，内容为空删除进入夜服时间。\n输入完成后按回车确认"));
    EXPECT_FALSE(rig.editor.toolTipAt(2)) << "the same column builds nothing";
    tip = rig.editor.toolTipAt(1);
    ASSERT_TRUE(tip);
    EXPECT_EQ(*tip, (ParamTip { QStringLiteral("夜服时段"), QStringLiteral("指示对应的时段") }));
    tip = rig.editor.toolTipAt(3);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->title, QStringLiteral("退出夜服时间"));
    EXPECT_TRUE(tip->text.endsWith(QStringLiteral("删除退出夜服时间。\n输入完成后按回车确认")));
    // An empty tip is not the same as no result: it is a change to a column that has nothing to
    // say.
    EXPECT_EQ(*rig.editor.toolTipAt(4), ParamTip {});
    rig.editor.showTable(DiscountTable::kNumber);
    // Column 4 was also the last one asked about in the previous table. That a value comes back
    // shows that showTable() forgets the remembered column.
    EXPECT_EQ(*rig.editor.toolTipAt(4), ParamTip {}) << "table 7 has no tips";
}

TEST(ParamPeriodTables, EveryReportTypeHasItsHandler)
{
    ParamRig rig;
    for (int type : { 17, 18, 77, 78 })
        EXPECT_TRUE(rig.link.dispatcher().hasHandler(type)) << type;
}

// The editor, its model, the pane and the dispatcher hold no rule of any one
// table: none of them names a table's caption, database table or column.
TEST(ParamPeriodTables, TheEditorKnowsNoTableByName)
{
    // The files are read from the source tree when the test runs. One that is moved or renamed
    // fails the ASSERT below until this list is changed.
    const QStringList files { "src/core/params/ParamEditor.h", "src/core/params/ParamEditor.cpp",
        "src/core/params/ParamTable.h", "src/core/params/ParamTable.cpp", "src/core/params/ParamColumn.h",
        "src/core/link/MessageDispatcher.cpp", "src/ui/params/ParameterPane.cpp",
        "src/ui/params/ParameterPane.h", "src/ui/grid/FlexGridModel.cpp" };
    QString source;
    for (const QString& f : files) {
        QFile file(QStringLiteral(QUORVEL_SOURCE_DIR "/") + f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.toStdString();
        source += QString::fromUtf8(file.readAll());
    }
    // Takes the tables from the standard registry, so a table added there is checked without a
    // change here.
    const ParamTableRegistry tables = ParamTableRegistry::standard();
    for (int n : tables.numbers()) {
        const ParamTable* t = tables.table(n);
        QStringList names { t->caption(), t->dbTable() };
        for (const ParamColumn& c : t->columns())
            names << c.caption << c.dbColumn;
        for (const QString& name : names) {
            // An empty name would be found in any text, and CsIndex is a key column that tables
            // have in common.
            if (name.isEmpty() || name == QStringLiteral("CsIndex"))
                continue;
            // A column name is looked for as a whole identifier ("State" is
            // no part of ParamTableState, "HeadType" none of cboHeadType);
            // captions as they are.
            if (db::isPlainIdentifier(name))
                EXPECT_FALSE(source.contains(QRegularExpression(
                    QStringLiteral("(?<![A-Za-z0-9_])") + name + QStringLiteral("(?![A-Za-z0-9_])"))))
                    << name.toStdString();
            else
                EXPECT_FALSE(source.contains(name)) << name.toStdString();
        }
        // Looks for a branch on a table number, such as "== 6)" or "case 6:". This is a plain text
        // search, so a comparison with the same number for another purpose in one of these files
        // fails it too.
        EXPECT_FALSE(source.contains(QStringLiteral("== %1)").arg(n))) << n;
        EXPECT_FALSE(source.contains(QStringLiteral("case %1:").arg(n))) << n;
    }
}
