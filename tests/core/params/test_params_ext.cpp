// Table 2, the extension parameters, over the parameter editor: its shape,
// what the exchange's "22" and "21" lines write into InsideExt, the grid and
// ExtCodeByPort, what each cell sends, the two pop-up menus, the tips, the
// search and the number generator.
#include "ExtTestSupport.h"
#include "params/ExtItems.h"
#include "params/ExtNumberGenerator.h"
#include "params/ExtReports.h"
#include "params/ExtServiceDialogs.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The captions as the operator reads them, without their line breaks.
const QStringList kCaptions { "物理号", "弹性编码", "用户信息", "启用AB等级", "等级A", "等级B/折价等级",
    "夜服等级", "分机属性", "组号", "来显开关", "本地网/郊县", "一般特许权", "长途特许权", "特服电话权",
    "转接来话权", "全局代挂权", "通话限时", "外线呼入", "中继组", "密码", "密码等级", "叫醒时间", "叫醒次数",
    "排队开关", "排队标志", "热线方式", "热线时间", "遇忙转移", "离位转移", "久叫不应转移", "转移号码(日服)",
    "转移号码(夜服)", "单键分机号码", "转接回收权", "转接方式", "来话提示音", "免打扰方式", "广播权",
    "允许被广播", "来话追查", "连选总机", "报话费开关", "全局代接权", "月租费", "来显费", "押金方式",
    "累计押金", "押金余额", "是否计费", "监听权", "监听开关", "呼叫保护", "呼叫抢答", "桥路分机",
    "拍叉时长" };
// Runs parallel to the captions: entry n is the width of grid column n, so a column added to one
// list needs its entry at the same place in the other. The three widths of 1200 belong to columns
// 30 to 32, the two transfer numbers and the single-key number.
const std::vector<int> kWidths { 500, 1000, 1000, 350, 350, 350, 350, 1000, 350, 350, 350, 350, 350, 350, 350,
    350, 350, 350, 350, 350, 350, 600, 550, 350, 350, 600, 500, 350, 350, 350, 1200, 1200, 1200, 350, 1000,
    350, 600, 350, 350, 350, 350, 350, 350, 800, 800, 900, 900, 900, 350, 350, 350, 350, 350, 350, 500 };

// Gives the amount as the decimal text of Money's units, the form in which the tests read it back
// from the database. Callers that write a sum turn it into a number first. A negative sum is given
// through yuan, as in money(-1) for -1.00.
QString money(qint64 yuan, qint64 fen = 0)
{
    return QString::number(Money::fromYuanFen(yuan, fen).units);
}

} // namespace

TEST(ExtTable, ShowsFiftyFiveColumnsAndThePortsInService)
{
    ExtRig r;
    FlexGrid& g = r.grid();
    ASSERT_EQ(g.cols(), 55);
    EXPECT_EQ(g.fixedCols(), 1);
    EXPECT_EQ(g.fixedRowHeight(), 1800);
    for (int c = 0; c < 55; ++c) {
        // The grid's captions contain line breaks to fit narrow columns, so these are removed
        // before the comparison.
        EXPECT_EQ(g.text(0, c).remove(QLatin1Char('\n')), kCaptions.at(c)) << "column " << c;
        EXPECT_EQ(g.colWidth(c), kWidths.at(size_t(c))) << "column " << c;
    }
    EXPECT_EQ(g.rows(), 17) << "ports 0-15 of the 32 stored";
    EXPECT_EQ(g.text(16, 0), "15");
    // Row 0 is the header, so port p is in row p + 1: port 5 is in row 6. The tests below rely on
    // this shift throughout.
    EXPECT_EQ(g.text(6, 1), "8005");
    EXPECT_NE(g.backColor(1, 3), g.backColor(2, 3)) << "striped";

    // The display forms of a row.
    db::updateRow(r.db, "InsideExt", "CsIndex", 3,
        { { "CsType", "2" }, { "CsCallLimit", "0000001E00000000" }, { "CsPass", "12FF" },
            { "CsWakeTime", "071E" }, { "CsWakeType", "FF" }, { "CsHotType", "A005" }, { "CsTransBack", "1" },
            { "CsNoFaze", "01" }, { "CsCreType", "00" }, { "CsIniFore", money(15, 50).toLongLong() },
            { "CsFore", money(2, 5).toLongLong() } });
    // The row was changed straight in the database, behind the editor's back, so the grid has to
    // be told to read it again.
    r.rig->editor.refresh();
    // Port 3 in row 4. The wake time 071E is two hex bytes, 07 and 1E, giving 7:30. The hot line
    // A005 is shown as the code of port 5, 8005, and not as a port number.
    const std::vector<std::pair<int, QString>> shown { { 7, "跨组禁止" }, { 16, "√" }, { 19, "√" },
        { 21, "7:30" }, { 22, "不限" }, { 25, "8005" }, { 34, "三方通话" }, { 36, "内线" }, { 45, "押金" },
        { 46, "15.50" }, { 47, "2.05" }, { 9, "√" }, { 10, "-" } };
    for (const auto& [col, text] : shown)
        EXPECT_EQ(g.text(4, col), text) << "column " << col;

    r.counts.ExtPortCount = 8;
    // Changing the count does not redraw anything by itself in this test; the editor is told, and
    // then shows eight ports and the header.
    r.rig->editor.countsChanged();
    EXPECT_EQ(g.rows(), 9) << "the rows follow ExtPortCount";

    QStringList buttons;
    for (const auto& b : r.table->toolbar())
        buttons << b.caption;
    EXPECT_EQ(buttons, (QStringList { "批量处理", "保存参数", "查找分机", "批建号码" }));
    r.rig->editor.toolbarClick(2);
    // The queue holds this one command, which also shows that showing, refreshing and resizing the
    // table sent nothing.
    EXPECT_EQ(r.queued(), QStringList { "CC0907" });
}

TEST(ExtTable, DisplayFunctions)
{
    using namespace ext;
    const ExtCodeTable none;
    ExtCodeTable codes;
    codes.setCode(10, "8010");
    // The digits are hexadecimal, so "0730" reads as 7:48 (30 hex is 48) and a wake count of "36"
    // as 54. In the money form the last byte is fen and the bytes before it yuan: 00000A05 is
    // 10.05, and a leading 01 makes it negative. A wake count without a wake time shows "-", even
    // when it is FF.
    const std::vector<std::pair<QString, QString>> cases {
        { ExtTypeName("0"), "特权分机" },
        { ExtTypeName("03"), "本组分机" },
        { ExtTypeName("4"), "关闭" },
        { ExtTypeName("7"), "" },
        { TalkLimitMark("0000000000000000"), "-" },
        { TalkLimitMark("000000010"), "√" },
        { PasswordSetMark("FFFF"), "-" },
        { PasswordSetMark("1FFF"), "√" },
        { WakeTimeText("FFFF"), "-" },
        { WakeTimeText("0730"), "7:48" },
        { WakeTimeText("071E"), "7:30" },
        { WakeCountText("00", "0730"), "-" },
        { WakeCountText("0", "0730"), "-" },
        { WakeCountText("FF", "0730"), "不限" },
        { WakeCountText("FF", "FFFF"), "-" },
        { WakeCountText("36", "0730"), "54" },
        { HotLineText("A00A", &codes), "8010" },
        { HotLineText("B000", &codes), "出局" },
        { HotLineText("FFFF", &codes), "-" },
        { HotLineText("C000", &codes), "未知" },
        { NoDisturbName("00"), "全部" },
        { NoDisturbName("01"), "内线" },
        { NoDisturbName("02"), "外线" },
        { NoDisturbName("03"), "-" },
        { NoDisturbName("09"), "" },
        { DepositModeText("FF"), "非押金" },
        { DepositModeText("00"), "押金" },
        { MoneyHexToText("00000A05"), "10.05" },
        { MoneyHexToText("01000A05"), "-10.05" },
        { MoneyHexToText("00000000"), "0.00" },
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

TEST(ExtTable, ItemColumnsWidthsAndFields)
{
    using namespace ext;
    // item -> grid column, as table 2 lays them out.
    const std::map<int, int> columns { { 0, 1 }, { 1, 52 }, { 2, 3 }, { 3, 4 }, { 4, 5 }, { 5, 7 }, { 6, 8 },
        { 7, 9 }, { 8, 10 }, { 9, 11 }, { 10, 12 }, { 11, 13 }, { 12, 14 }, { 13, 15 }, { 14, 16 },
        { 15, 17 }, { 16, 20 }, { 17, 19 }, { 18, 21 }, { 19, 34 }, { 20, 23 }, { 21, 24 }, { 22, 25 },
        { 23, 27 }, { 24, 28 }, { 25, 29 }, { 26, 33 }, { 27, 35 }, { 28, 36 }, { 30, 37 }, { 31, 38 },
        { 33, 39 }, { 34, 18 }, { 36, 40 }, { 37, 41 }, { 38, 42 }, { 41, 43 }, { 42, 44 }, { 43, 45 },
        { 44, 46 }, { 45, 47 }, { 47, 48 }, { 48, 49 }, { 49, 50 }, { 50, 51 }, { 52, 53 }, { 53, 54 },
        { 54, 30 }, { 55, 31 }, { 56, 32 }, { 57, 26 }, { 58, 6 } };
    // Widths are counted in hex digits per port; an item not listed here has 2. Item 18 needs 6
    // because it carries a time of four digits and a count of two.
    const std::map<int, int> widths { { 0, 8 }, { 45, 8 }, { 56, 8 }, { 17, 4 }, { 22, 4 }, { 18, 6 },
        { 54, 16 }, { 55, 16 } };
    ExtRig r;
    const auto& cols = r.table->columns();
    // Runs past 58, the last item with a column, so that unknown numbers are checked too: they
    // must give column -1 and the width 2.
    for (int item = 0; item <= 60; ++item) {
        const auto c = columns.find(item);
        EXPECT_EQ(ExtItemColumn(item), c == columns.end() ? -1 : c->second) << "item " << item;
        const auto w = widths.find(item);
        EXPECT_EQ(ExtItemWidth(item), w == widths.end() ? 2 : w->second) << "item " << item;
        // The field names the database column of the item's grid column.
        if (c != columns.end() && item != 18 && item != 44) {
            EXPECT_EQ(ExtItemField(item), cols[size_t(c->second)].dbColumn) << "item " << item;
        }
    }
    EXPECT_EQ(ExtItemField(18), "CsWakeTime,CsWakeType");
    EXPECT_EQ(ExtItemField(32), "");
    // Item 44 has grid column 46 but an empty field name, so that a report from the exchange
    // cannot overwrite the accumulated deposit.
    EXPECT_EQ(ExtItemField(44), "");
    EXPECT_EQ(ExtItemField(45), "CsFore");
    EXPECT_EQ(ExtItemField(29), "");
}

// A "22" line -> the stored value of a port and the text of its cell.
TEST(ExtTable, EchoReportsWriteTheDatabaseAndTheGrid)
{
    struct Case {
        const char* line;
        int port;
        const char* column;
        QString stored;
        int col;
        const char* text;
    };
    // A line is "CC22", two digits of item, four hex digits of port, then the value.
    // "CC2206000510" is item 06, port 5, value 10 hex, stored as 16. Item 14 has two more digits
    // before the port: with 03, the value 1E goes into the fourth byte of CsCallLimit. In numbers
    // F is filling and is dropped, and B and C in a transfer number become * and #.
    const std::vector<Case> cases {
        { "CC2209000501", 5, "CsGradeCommOnly", "1", 11, "√" },
        { "CC2209000500", 5, "CsGradeCommOnly", "0", 11, "-" },
        { "CC2200000A8008FFFF", 10, "CsCode", "8008", 1, "8008" },
        { "CC2200000AFFFFFFFF", 10, "CsCode", "", 1, "" },
        { "CC22140300051E", 5, "CsCallLimit", "0000001E00000000", 16, "√" },
        { "CC2201000301", 3, "CsCallRob", "1", 52, "√" },
        { "CC2203000503", 5, "CsGradeA", "3", 4, "3" },
        { "CC2205000502", 5, "CsType", "2", 7, "跨组禁止" },
        { "CC2206000510", 5, "CsDept", "16", 8, "16" },
        { "CC2216000504", 5, "CsPassGrade", "4", 20, "4" },
        { "CC22180005071E05", 5, "CsWakeTime", "071E", 21, "7:30" },
        { "CC22180005071EFF", 5, "CsWakeType", "FF", 22, "不限" },
        { "CC2219000501", 5, "CsTransBack", "1", 34, "三方通话" },
        { "CC22220005A00A", 5, "CsHotType", "A00A", 25, "8010" },
        { "CC22220005B000", 5, "CsHotType", "B000", 25, "出局" },
        { "CC2228000501", 5, "CsNoFaze", "01", 36, "内线" },
        { "CC2234000563", 5, "CsTrkGroup", "99", 18, "99" },
        { "CC2241000510", 5, "CsRent", "16", 43, "16" },
        { "CC2243000500", 5, "CsCreType", "00", 45, "押金" },
        { "CC22430005FF", 5, "CsCreType", "FF", 45, "非押金" },
        { "CC2245000500000A05", 5, "CsFore", money(10, 5), 47, "10.05" },
        { "CC2253000578", 5, "CsFlashTime", "120", 54, "120" },
        { "CC2254000512345BCFFFFFFFFF", 5, "CsTransNumber1", "12345*#", 30, "12345*#" },
        { "CC22550005FFFFFFFFFFFFFFFF", 5, "CsTransNumber2", "", 31, "" },
        { "CC2257000505", 5, "CsHotTime", "5", 26, "5" },
        { "CC2258000503", 5, "CsNightGrade", "3", 6, "3" },
    };
    for (const Case& c : cases) {
        ExtRig r;
        r.feed(QString::fromLatin1(c.line));
        EXPECT_EQ(r.value(c.port, c.column), c.stored) << c.line;
        EXPECT_EQ(r.grid().text(c.port + 1, c.col), QString::fromUtf8(c.text)) << c.line;
    }

    ExtRig r;
    r.feed("CC2217000512FF");
    // The password keeps its F filling in the database, unlike the codes and the single-key number
    // below, where it is cut off.
    EXPECT_EQ(r.value(5, "CsPass"), "12FF");
    EXPECT_EQ(r.grid().text(6, 19), "√");
    r.feed("CC22560005780091FF");
    EXPECT_EQ(r.value(5, "CsSingleNumber"), "780091");
    // The accumulated deposit is the program's own: a balance leaves it.
    r.setStored(5, "CsIniFore", money(50).toLongLong());
    r.feed("CC2245000500001E00");
    // The value 00001E00 is 30 yuan. A balance report replaces CsFore and does not add to it.
    EXPECT_EQ(r.value(5, "CsFore"), money(30));
    EXPECT_EQ(r.value(5, "CsIniFore"), money(50));
}

TEST(ExtTable, EchoReportsKeepExtCodeByPortEqualToTheDatabase)
{
    ExtRig r;
    // The port is hexadecimal: 000A is port 10, 001A is 26 and 0028 is 40. The code table must
    // follow the database in each case, including when a code is cleared.
    r.feed("CC2200000A8108FFFF");
    EXPECT_EQ(r.codes.codeOf(10), "8108");
    r.feed("CC2200000AFFFFFFFF");
    EXPECT_EQ(r.codes.codeOf(10), "");
    EXPECT_EQ(r.value(10, "CsCode"), "");
    r.feed("CC2200001A8126FFFF"); // port 26: stored, not shown
    EXPECT_EQ(r.value(26, "CsCode"), "8126");
    EXPECT_EQ(r.codes.codeOf(26), "8126");
    r.feed("CC220000288140FFFF"); // port 40 has no row: nothing anywhere
    EXPECT_EQ(r.codes.codeOf(40), "");
    r.feed("CC2200000G8008FFFF"); // not hex: nothing
    EXPECT_EQ(r.codes.codeOf(10), "");
    r.feed("CC2229000501"); // an item without a column
    r.feed("CC2209000");    // cut short
    // The cut line would point at port 0 if its missing digits were guessed, so port 0 must still
    // hold its old value.
    EXPECT_EQ(r.value(0, "CsGradeCommOnly"), "0");
}

TEST(ExtTable, RangeReportsOfEveryItemWidth)
{
    struct Case {
        const char* line;
        const char* column;
        QStringList stored; // ports 0, 1, 2 ...
        int col;
        QStringList texts;
    };
    // A range line gives the first port, then one value after another, each as wide as the item.
    // "CC2107000001000100" starts at port 0 and gives 01, 00, 01, 00 to ports 0 to 3. Switches are
    // stored here with two digits, "01", where a "22" line stores "1"; both must show the same
    // mark. Item 18 appears twice because one line fills both the time and the count.
    const std::vector<Case> cases {
        { "CC2107000001000100", "CsShowCall", { "01", "00", "01", "00" }, 9, { "√", "-", "√", "-" } },
        { "CC2103000001FF", "CsGradeA", { "1", "" }, 4, { "1", "" } },
        { "CC2100000080FFFFFF8001FFFFFFFFFFFF", "CsCode", { "80", "8001", "" }, 1, { "80", "8001", "" } },
        { "CC21140300000A141E", "CsCallLimit", { "0000000A00000000", "0000001400000000", "0000001E00000000" },
            16, { "√", "√", "√" } },
        { "CC211700001234FFFF", "CsPass", { "1234", "FFFF" }, 19, { "√", "-" } },
        { "CC2118000007301EFFFF00", "CsWakeTime", { "0730", "FFFF" }, 21, { "7:48", "-" } },
        { "CC2118000007301EFFFF00", "CsWakeType", { "1E", "00" }, 22, { "30", "-" } },
        { "CC21220000A001B000", "CsHotType", { "A001", "B000" }, 25, { "8001", "出局" } },
        { "CC2145000000000A0501000100", "CsFore", { money(10, 5), money(-1) }, 47, { "10.05", "-1.00" } },
        { "CC215400001234FFFFFFFFFFFFFFFFFFFF", "CsTransNumber1", { "1234" }, 30, { "1234" } },
        { "CC215600007800FFFFFFFFFFFF", "CsSingleNumber", { "7800", "" }, 32, { "7800", "" } },
        { "CC2158000002FF", "CsNightGrade", { "2", "255" }, 6, { "2", "255" } },
        { "CC21190000010000", "CsTransBack", { "01", "00", "00" }, 34,
            { "三方通话", "两方通话", "两方通话" } },
        { "CC21050000000403", "CsType", { "00", "04", "03" }, 7, { "特权分机", "关闭", "本组分机" } },
        { "CC21430000FF00", "CsCreType", { "FF", "00" }, 45, { "非押金", "押金" } },
    };
    for (const Case& c : cases) {
        ExtRig r;
        r.feed(QString::fromLatin1(c.line));
        // The index serves as the port number because every line in the table starts at port 0000.
        for (int port = 0; port < c.stored.size(); ++port) {
            EXPECT_EQ(r.value(port, c.column), c.stored.at(port)) << c.line << " port " << port;
            EXPECT_EQ(r.grid().text(port + 1, c.col), c.texts.at(port)) << c.line << " port " << port;
        }
    }
}

TEST(ExtTable, RangeReportsDropAShortLastPieceAndWriteNothingForItems44And32)
{
    ExtRig r;
    r.feed("CC21070000010"); // port 1's piece is cut
    EXPECT_EQ(r.value(0, "CsShowCall"), "01");
    EXPECT_EQ(r.value(1, "CsShowCall"), "1") << "a cut piece is not stored";
    r.feed("CC210000028002FFFF8003F"); // ports 2 and 3: the second piece is cut
    EXPECT_EQ(r.value(2, "CsCode"), "8002");
    EXPECT_EQ(r.value(3, "CsCode"), "8003");
    // Port 2 is followed by six digits where a code needs eight, so nothing is written and 8002
    // stays.
    r.feed("CC21000002800280");
    EXPECT_EQ(r.value(2, "CsCode"), "8002");

    r.setStored(0, "CsIniFore", money(12).toLongLong());
    // The line offers 30 yuan (1E hex) against the stored 12, so a write would be noticed.
    r.feed("CC2144000000001E00");
    EXPECT_EQ(r.value(0, "CsIniFore"), money(12));
    EXPECT_EQ(r.grid().text(1, 46), "12.00") << "item 44 writes nothing, the cell keeps the stored sum";
    r.feed("CC21320000FF01");
    r.feed("CC2109000F0101"); // ports 15 and 16: 16 is stored, not shown
    EXPECT_EQ(r.value(16, "CsGradeCommOnly"), "01");
    EXPECT_EQ(r.grid().rows(), 17);
    // FF hex is port 255, and the second value belongs to port 256. Neither has a row, and nothing
    // is checked afterwards: the line just has to be got through.
    r.feed("CC211500FF0101"); // port 255 and one beyond
    // Port 31 is the last one stored and lies outside the 16 shown, yet its code must still reach
    // the code table.
    r.feed("CC2100001F8031FFFF");
    EXPECT_EQ(r.codes.codeOf(31), "8031");
}

TEST(ExtTable, EveryItemOfARangeReportFillsAWholeRunOfPorts)
{
    // For every item the program keeps, 16 ports of its width: each port is
    // written, and the column of the last one shows what it was given.
    ExtRig r;
    for (int item = 0; item <= 58; ++item) {
        const int col = ext::ExtItemColumn(item);
        // Items without a grid column have nothing to show, and item 44 is never written from a
        // report.
        if (col < 0 || item == 44)
            continue;
        const int width = ext::ExtItemWidth(item);
        // The value 01 is filled with zeros on the left to the item's width, for example
        // "00000001" for width 8. Item 14 gets its own value and, in the line below, the two extra
        // digits that stand before its port.
        QString piece = item == 14 ? QStringLiteral("07") : QStringLiteral("01").rightJustified(width, '0');
        QString line = QStringLiteral("CC21") + QString::number(item).rightJustified(2, '0')
            + (item == 14 ? QStringLiteral("05") : QString()) + QStringLiteral("0000");
        for (int port = 0; port < 16; ++port)
            line += piece;
        const auto updates = ext::HandleExtRangeReport(line, &r.codes);
        // A set is used because one port can have more than one update, as with item 18 and its
        // two columns; what counts is that 16 different ports are reached.
        std::set<int> ports;
        for (const auto& u : updates)
            ports.insert(u.key.front().toInt());
        EXPECT_EQ(ports.size(), 16u) << "item " << item;
        r.feed(line);
        // Port 15 is in row 16. Items 3, 5 and 28 may leave the cell empty for this value; an
        // empty cell for another item means the value was lost on its way to the grid.
        EXPECT_FALSE(r.grid().text(16, col).isEmpty() && item != 3 && item != 5 && item != 28)
            << "item " << item;
    }
}

TEST(ExtTable, ADepositAdditionIsAppliedOncePerCommand)
{
    ExtRig r;
    // Starting sums of 5.00 and 2.50 differ, so the two columns cannot be mixed up: one addition
    // of 10 gives 15.00 and 12.50, while applying it twice would give 25.00 and 22.50.
    r.setStored(5, "CsIniFore", money(5).toLongLong());
    r.setStored(5, "CsFore", money(2, 50).toLongLong());
    EXPECT_EQ(r.click(5, 47), CellOutcome::KeepRow);
    auto dialog = r.opened<DepositRemainModel>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->accept(true, "10"));
    // Ten yuan goes out as 00000A00, with 0A in the yuan byte and 00 fen. This queued command is
    // what the echo below is matched with.
    ASSERT_EQ(r.queued(), QStringList { "CC2246000500000A00" });
    // Port 5 is in row 6, so row 7 is port 6.
    EXPECT_EQ(r.grid().currentRow(), 7) << "the next extension is ready";
    // Item 46 adds to the sums where item 45 sets the balance, so a repeated echo is not harmless
    // by nature. The addition has to be used up by the first one.
    r.feed("CC2246000500000A00");
    r.feed("CC2246000500000A00"); // the same echo again (a retry, a doubled line)
    EXPECT_EQ(r.value(5, "CsIniFore"), money(15));
    EXPECT_EQ(r.value(5, "CsFore"), money(12, 50));
    EXPECT_EQ(r.grid().text(6, 46), "15.00");
    EXPECT_EQ(r.grid().text(6, 47), "12.50");
    r.feed("CC2246000600000A00"); // never sent
    // An echo for port 6 has no command behind it, so no money may be added.
    EXPECT_EQ(r.value(6, "CsFore"), money(0));
}

TEST(ExtTable, AReportWhileAnotherTableIsShownWritesOnlyTheDatabase)
{
    ExtRig r;
    // Switching the table before the reports arrive is the point of the test: the handler must
    // look at the current table before it writes to the grid.
    r.rig->state.setCurrentParaTable(6);
    r.feed("CC2209000501");
    r.feed("CC210000037003FFFF");
    EXPECT_EQ(r.value(5, "CsGradeCommOnly"), "1");
    EXPECT_EQ(r.value(3, "CsCode"), "7003");
    // The code table is kept up to date whatever is on show, because other displays, such as hot
    // lines, turn ports into codes through it.
    EXPECT_EQ(r.codes.codeOf(3), "7003");
    EXPECT_EQ(r.grid().text(6, 11), "-") << "the grid is another table's now";
    // The cell still shows the old 8003 although the database now holds 7003.
    EXPECT_EQ(r.grid().text(4, 1), "8003");
}
