// The trunk parameters (table 4) over the parameter editor: the grid, what
// each cell sends on a double-click or a commit, and what the exchange's
// "42" and "41" lines write into TrkPara and the grid.
#include "PortTableRig.h"
#include "params/GroupCallModel.h"
#include "params/TrkItems.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A group-call value is 32 hex characters: eight slots of four, one per extension port. A slot of
// FFFF is empty, so 32 F is the value for a trunk that calls no extension.
const QString kNoGroup(32, QLatin1Char('F'));

} // namespace

// Pins the layout and texts of the trunk grid as first shown, then the toolbar, then the row count
// after a change of the trunks in service.
TEST(TrkTable, ShowsThirtyOneColumnsForTheTrunksInService)
{
    PortTablesRig s;
    FlexGrid& g = s.grid();
    ASSERT_EQ(g.cols(), 31);
    ASSERT_EQ(g.rows(), 9) << "a header and the 8 trunks in service";
    EXPECT_EQ(g.fixedCols(), 1);
    EXPECT_EQ(g.rowHeightOf(0), 1000);
    const std::vector<int> widths { 500, 500, 500, 2000, 500, 800, 1200, 700, 700, 500, 500, 1200, 1200, 700,
        700, 1000, 1000, 500, 600, 350, 800, 1000, 1200, 800, 600, 1500, 500, 500, 1000, 1000, 1000 };
    for (int c = 0; c < 31; ++c)
        EXPECT_EQ(g.colWidth(c), widths[size_t(c)]) << c;
    EXPECT_EQ(g.text(0, 0), "中\n继\n号");
    EXPECT_EQ(g.text(0, 11), "直拨遇忙\n/误拨");
    EXPECT_EQ(g.text(0, 28), "超时不拨号转总机");
    // Row 3 is the third trunk, which the exchange's lines address as 0002, because row 0 is the
    // header. Columns 15 and 16 show an extension number and not the port TrkPara stores: port 0
    // reads 8000, just as port 5 reads 8005 in the echo cases below.
    EXPECT_EQ(g.rowTexts(3),
        (QStringList { "3", "0", "√", "中继3", "", "直局", "环路中继", "延时", "音频", "√", "-", "转总机",
            "送忙音", "转接", "转接", "8000", "8000", "√", "DTMF", "-", "回铃音", "", "不加发", "不等位", "0",
            "", "-", "-", "-", "10", "-" }));
    EXPECT_EQ(g.effectiveAlignment(2, 3), FlexAlign::Centre);
    EXPECT_EQ(g.currentRow(), 1);

    const auto buttons = s.trunks().toolbar();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].caption, "批量处理");
    EXPECT_EQ(buttons[0].toolTip, "批量获取、修改、上传交换机数据");
    EXPECT_EQ(buttons[1].caption, "保存参数");
    EXPECT_EQ(buttons[2].caption, "提取全部中继参数");
    // toolbarClick counts buttons from 1 while the vector counts from 0. Click 2 is therefore
    // buttons[1], which queues the save line, and click 3 below is buttons[2], which asks for all
    // the trunk parameters.
    s.rig.editor.toolbarClick(2);
    EXPECT_EQ(s.rig.queued(), QStringList { "CC0907" });
    // The rig's link is down: nothing is read.
    s.rig.editor.toolbarClick(3);
    // The queue still holds the line from the click before, so an unchanged list proves that the
    // second click added nothing.
    EXPECT_EQ(s.rig.queued(), QStringList { "CC0907" });
    EXPECT_EQ(s.messages(), QStringList { "交换机通讯中断，参数没有提取。请在通讯恢复后再提取。" });

    // More trunks in service: the table follows the count.
    s.counts.TrunkCount = 12;
    // The new count reaches the grid through countsChanged. 12 trunks and the header make 13 rows.
    s.rig.editor.countsChanged();
    EXPECT_EQ(g.rows(), 13);
}

// Stored values come with or without a leading zero, so the name functions must read "04" and "4"
// alike. Also pins the maps from an item number to its grid column, TrkPara column and value
// width.
TEST(TrkTable, TheDisplayFunctionsGoByTheLastCharacter)
{
    using namespace trk;
    // Out types are the exception to reading one character: blanks and F are padding, and the
    // digits left over follow the prefix. " 1F" leaves 1, while "FF" and an empty value leave
    // nothing and read as the direct type.
    EXPECT_EQ(OutTypeText(" 1F"), "间局-1");
    EXPECT_EQ(OutTypeText("FF"), "直局");
    EXPECT_EQ(OutTypeText(""), "直局");
    EXPECT_EQ(TrkTypeName("01"), "无线中继");
    EXPECT_EQ(TrkTypeName("0"), "环路中继");
    EXPECT_EQ(TrkFeeName("03"), "混合");
    EXPECT_EQ(TrkFeeName("4"), "错误");
    EXPECT_EQ(SendTypeName("00"), "脉冲");
    EXPECT_EQ(GroupCallMark(kNoGroup), "-");
    EXPECT_EQ(GroupCallMark("0005" + QString(28, QLatin1Char('F'))), "√");
    EXPECT_EQ(DirectBusyName("2"), "允许重拨");
    EXPECT_EQ(ConnectBusyName("02"), "错误");
    EXPECT_EQ(ServiceWayName("04"), "抢答");
    EXPECT_EQ(ShowTypeName("1"), "FSK");
    EXPECT_EQ(InCallAnswerName("00"), "听音乐");
    EXPECT_EQ(AddTypeName("01"), "长途加发");
    EXPECT_EQ(EqualDialName("1"), "等位");
    EXPECT_EQ(TrkItemColumn(26), 24);
    // Column 0 means the table does not keep the item. That is why an echo for item 06 is dropped
    // in the echo test below.
    EXPECT_EQ(TrkItemColumn(6), 0);
    EXPECT_EQ(TrkItemField(40), "CsTrkInNoDialToSwitchBoard");
    // Widths count hex characters, not bytes: 32 is eight ports of four characters, 4 is one port,
    // 2 is one byte. Range reports are cut by these widths, so a wrong one would shift each value
    // after the first.
    EXPECT_EQ(TrkItemWidth(13), 32);
    EXPECT_EQ(TrkItemWidth(27), 16);
    EXPECT_EQ(TrkItemWidth(11), 4);
    EXPECT_EQ(TrkItemWidth(21), 8);
    EXPECT_EQ(TrkItemWidth(3), 2);
    // Every item the table keeps has a column and a TrkPara column.
    for (int item = 0; item < 100; ++item)
        EXPECT_EQ(TrkItemColumn(item) == 0, TrkItemField(item).isEmpty()) << item;
}

// A double-click on a cell with fixed states works out the next state, queues its line and marks
// the cell as pending, with no edit box.
TEST(TrkTable, DoubleClicksSendTheNextStateAtOnce)
{
    struct Case {
        int row;
        int col;
        const char* shown;
        const char* line; // nullptr: nothing sent
    };
    // A line is CC42, two digits of item, four hex digits of trunk counted from 0, then the value.
    // Row 2, column 14 gives item 19, trunk 0001, value 02. An unknown text restarts the cycle at
    // 00 in columns 7 and 11 but sends nothing in columns 13 and 14. The cycle of those last two
    // goes from 02 to 04 and has no 03.
    const Case cases[] = {
        { 1, 7, "延时", "CC4204000001" },
        { 1, 7, "反极", "CC4204000002" },
        { 1, 7, "智能", "CC4204000003" },
        { 1, 7, "混合", "CC4204000000" },
        { 1, 7, "错误", "CC4204000000" },
        { 1, 11, "送忙音", "CC4215000001" },
        { 1, 11, "转总机", "CC4215000002" },
        { 1, 11, "允许重拨", "CC4215000000" },
        { 1, 11, "错误", "CC4215000000" },
        { 1, 12, "送忙音", "CC4214000001" },
        { 1, 12, "返回", "CC4214000000" },
        { 1, 13, "直拨", "CC4218000001" },
        { 1, 13, "排队", "CC4218000004" },
        { 1, 13, "抢答", "CC4218000000" },
        { 1, 13, "错误", nullptr },
        { 2, 14, "转接", "CC4219000102" },
        { 2, 14, "错误", nullptr },
        { 3, 2, "√", "CC4203000200" },
        { 3, 2, "-", "CC4203000201" },
        { 1, 6, "无线中继", "CC4202000000" },
        { 1, 6, "环路中继", "CC4202000001" },
        { 1, 8, "音频", "CC4205000000" },
        { 1, 8, "脉冲", "CC4205000001" },
        { 1, 9, "-", "CC4224000001" },
        { 1, 17, "√", "CC4220000000" },
        { 1, 18, "FSK", "CC4228000000" },
        { 1, 18, "DTMF", "CC4228000001" },
        { 1, 19, "-", "CC4225000001" },
        { 1, 20, "回铃音", "CC4201000000" },
        { 1, 20, "听音乐", "CC4201000001" },
        { 1, 22, "长途加发", "CC4222000000" },
        { 1, 23, "不等位", "CC4223000001" },
        { 8, 26, "-", "CC4230000701" },
        { 1, 27, "√", "CC4231000000" },
        { 1, 28, "-", "CC4240000001" },
        { 1, 30, "√", "CC4241000000" },
        { 1, 0, "1", nullptr },
        { 1, 3, "中继1", nullptr },
    };
    for (const Case& c : cases) {
        // Each case gets its own rig, so no queued line or pending cell carries over into the next
        // one.
        PortTablesRig s;
        // The state is planted in the cell and TrkPara is left alone, which shows that the next
        // value is derived from the text on display.
        s.grid().setText(c.row, c.col, QString::fromUtf8(c.shown));
        s.grid().setCurrent(c.row, c.col);
        // Done is expected even where no line is sent, as in columns 0 and 3; it only says that no
        // edit box is wanted.
        EXPECT_EQ(s.rig.editor.doubleClick(), CellOutcome::Done) << c.col << " " << c.shown;
        EXPECT_EQ(s.rig.queued(), c.line ? QStringList { QString::fromLatin1(c.line) } : QStringList {})
            << c.col << " " << c.shown;
        if (c.line) {
            EXPECT_EQ(s.grid().text(c.row, c.col), "…") << "pending until the echo";
        }
        // The cursor moves down one row after the double-click, whether or not a line went out,
        // and stops at the last trunk. The case in row 8 stays in row 8.
        EXPECT_EQ(s.grid().currentRow(), std::min(c.row + 1, 8));
    }
    // These columns take typed input, so a double-click asks for the edit box and the value goes
    // out later through commitEdit, tested next.
    for (int col : { 1, 4, 5, 15, 16, 21, 24, 25, 29 }) {
        PortTablesRig s;
        s.grid().setCurrent(1, col);
        EXPECT_EQ(s.rig.editor.doubleClick(), CellOutcome::EditBox) << col;
    }
}

// Typed input is checked first and then encoded for the exchange. A refused input gives a message
// and no line, an accepted one a line and no message.
TEST(TrkTable, CommitsSendTheirLineOrTellWhyNot)
{
    struct Case {
        int col;
        const char* input;
        const char* line;    // nullptr: nothing sent
        const char* message; // nullptr: none
    };
    // The encoding depends on the column. Numbers become hex: 12 goes out as 0C and 255 as FF.
    // Dialled digits stay as typed and are filled with F to the item's width: 8 becomes 8F and
    // 17909 becomes 17909FFF. Extensions become ports: 8063 is port 63, sent as 003F. An extension
    // can fail in two ways: 9999 does not exist, while 8100 is found but its port 100 is beyond
    // those in use.
    const Case cases[] = {
        { 1, "12", "CC420900000C", nullptr },
        { 1, "100", nullptr, "参数只能在0到99之间" },
        { 4, "8", "CC420800008F", nullptr },
        { 4, "", "CC42080000FF", nullptr },
        { 4, "123", nullptr, "该字符个数只能在0到2之间" },
        { 4, "a", nullptr, "只能输入数字0～9" },
        { 5, "", "CC42100000FF", nullptr },
        { 5, "12", "CC4210000012", nullptr },
        { 5, "123", nullptr, "该字符个数只能在0到2之间" },
        { 5, "1a", nullptr, "只能输入数字0～9" },
        { 15, "8005", "CC421100000005", nullptr },
        { 15, "", "CC42110000FFFF", nullptr }, // cleared: no operator extension
        { 15, "9999", nullptr, "弹性号码不存在，请核对！" },
        { 15, "8100", nullptr, "弹性号码超出系统可用端口，请核对！端口是：100" },
        { 16, "8063", "CC42120000003F", nullptr },
        { 21, "17909", "CC4221000017909FFF", nullptr },
        { 21, "123456789", nullptr, "IP加发号码最长不能超过8位" },
        { 21, "1790*", nullptr, "只能输入数字0～9" },
        { 24, "255", "CC42260000FF", nullptr },
        { 24, "256", nullptr, "参数只能在0到255之间" },
        { 25, "12345", "CC4227000012345FFFFFFFFFFF", nullptr },
        { 25, "12345678901234567", nullptr, "外线连选号码最长不能超过16位" },
        { 29, "60", "CC423300003C", nullptr },
        { 29, "61", nullptr, "参数只能在0到60之间" },
        { 3, "新名字", nullptr, nullptr },
    };
    for (const Case& c : cases) {
        PortTablesRig s;
        // commitEdit takes only the text and applies it to the current cell, so the cell has to be
        // chosen first.
        s.grid().setCurrent(1, c.col);
        s.rig.editor.commitEdit(QString::fromUtf8(c.input));
        EXPECT_EQ(s.rig.queued(), c.line ? QStringList { QString::fromLatin1(c.line) } : QStringList {})
            << c.col << " " << c.input;
        // Messages are compared in every case, so column 3 must stay silent as well: its text is
        // accepted without a line or a message.
        EXPECT_EQ(s.messages(), c.message ? QStringList { QString::fromUtf8(c.message) } : QStringList {})
            << c.col << " " << c.input;
        EXPECT_EQ(s.trunk(0, "CsTrkInside1"), "0") << "an edit never writes TrkPara";
        EXPECT_EQ(s.trunk(0, "CsOutNumber"), "");
    }
}

// The ranges told to the user must agree with the limits enforced on commit, 0 to 255 for column
// 24 and 0 to 60 for column 29. Change a limit and its tip together.
TEST(TrkTable, TheTipsSayTheRangesTheChecksUse)
{
    PortTablesRig s;
    EXPECT_EQ(s.trunks().toolTip(24).text, "设置局向路由，可设置0～255之间路由");
    EXPECT_TRUE(s.trunks().toolTip(29).text.startsWith("设置外线呼入时长，范围为0-60"));
    EXPECT_EQ(s.trunks().toolTip(1),
        (ParamTip { "组号", "设置中继组号，从0到99，双击或回车开始编辑\n输入完成后按回车确认" }));
    EXPECT_EQ(s.trunks().toolTip(27).title, "连选主号开关");
    // Column 31 is one past the last, as columns run from 0 to 30, and gives an empty tip.
    EXPECT_EQ(s.trunks().toolTip(31), ParamTip {});
}

// An echo has the same layout as the line sent. Its item picks the TrkPara column and the grid
// column, its trunk the record and the row.
TEST(TrkTable, EchoesWriteTrkParaAndTheCellByItem)
{
    struct Case {
        const char* line;
        int trunk;          // -1: nothing written
        const char* column; // TrkPara column
        const char* stored;
        int col;
        const char* text;
    };
    const QString group = QStringLiteral("00050011") + QString(24, QLatin1Char('F'));
    // The cases hold plain char pointers, so the two built lines are kept in named strings that
    // outlive the table. A pointer into a temporary would dangle.
    const std::string groupLine = QString(QStringLiteral("CC42130002") + group).toStdString();
    const std::string noGroupLine = QString(QStringLiteral("CC42130002") + kNoGroup).toStdString();
    // The stored form differs by item. Numbers are kept in decimal, so 0C becomes 12 and FFFF
    // becomes 65535, which the grid shows as an empty extension. Padding F is dropped from dialled
    // digits but kept for the out type, where FF itself has a meaning. A value without a name,
    // such as 9 for column 14, is stored while its cell stays blank.
    const Case cases[] = {
        { "CC4204000001", 0, "CsTrkFee", "1", 7, "反极" }, { "CC4204000003", 0, "CsTrkFee", "3", 7, "混合" },
        { "CC4202000101", 1, "CsTrkType", "1", 6, "无线中继" }, { "CC4203000200", 2, "CsOnOff", "0", 2, "-" },
        { "CC4205000000", 0, "CsSendType", "0", 8, "脉冲" },
        { "CC420800008F", 0, "CsOutNumber", "8", 4, "8" }, { "CC420900000C", 0, "CsTrkGroup", "12", 1, "12" },
        { "CC422600000A", 0, "CsTrkAutoWay", "10", 24, "10" }, // hex, like every byte
        { "CC423300003C", 0, "CsTrkInRingTime", "60", 29, "60" },
        { "CC42100000FF", 0, "CsTrkOutType", "FF", 5, "直局" },
        { "CC4210000012", 0, "CsTrkOutType", "12", 5, "间局-12" },
        { "CC421100000005", 0, "CsTrkInside1", "5", 15, "8005" },
        { "CC42120000FFFF", 0, "CsTrkInside2", "65535", 16, "" },
        { groupLine.c_str(), 2, "CsTrkGroupCall", nullptr, 10, "√" },
        { noGroupLine.c_str(), 2, "CsTrkGroupCall", nullptr, 10, "-" },
        { "CC4214000001", 0, "CsTrkConnectBusyCall", "1", 12, "返回" },
        { "CC4215000002", 0, "CsTrkBusyCall", "2", 11, "允许重拨" },
        { "CC4218000004", 0, "CsTrkDayConnect", "4", 13, "抢答" },
        { "CC4219000009", 0, "CsTrkNightConnect", "9", 14, "" },
        { "CC4221000017909FFF", 0, "CsAddIP", "17909", 21, "17909" },
        { "CC4227000012345FFFFFFFFFFF", 0, "CsTrkOutLinkNumber", "12345", 25, "12345" },
        { "CC4228000001", 0, "CsShowType", "1", 18, "FSK" },
        { "CC4201000000", 0, "CsTrkInCall", "0", 20, "听音乐" },
        { "CC4222000001", 0, "CsAddType", "1", 22, "长途加发" },
        { "CC4241000001", 0, "CsSendOutNo", "1", 30, "√" },
        { "CC4240000001", 0, "CsTrkInNoDialToSwitchBoard", "1", 28, "√" },
        { "CC4206000001", -1, nullptr, nullptr, 0, nullptr },  // an item the table does not keep
        { "CC42090000ZZ", -1, nullptr, nullptr, 0, nullptr },  // not hex
        { "CC42210000123", -1, nullptr, nullptr, 0, nullptr }, // cut short
    };
    for (const Case& c : cases) {
        PortTablesRig s;
        const QStringList before = s.grid().rowTexts(1);
        s.rig.link.ComDataHandling(QString::fromLatin1(c.line));
        // A rejected line must change neither the grid row nor the stored values. 123 for item 21
        // is refused whole, since that item needs eight characters.
        if (c.trunk < 0) {
            EXPECT_EQ(s.grid().rowTexts(1), before) << c.line;
            EXPECT_EQ(s.trunk(0, "CsTrkGroup"), "0") << c.line;
            EXPECT_EQ(s.trunk(0, "CsAddIP"), "") << c.line;
            continue;
        }
        // Without an expected value of its own, the case expects the value part of the line
        // unchanged. It starts at character 10, after CC42, the item and the trunk.
        const QString stored = c.stored ? QString::fromLatin1(c.stored) : QString::fromLatin1(c.line).mid(10);
        EXPECT_EQ(s.trunk(c.trunk, c.column), stored) << c.line;
        EXPECT_EQ(s.grid().text(c.trunk + 1, c.col), QString::fromUtf8(c.text)) << c.line;
    }
}

TEST(TrkTable, EchoesAreStoredWhateverIsShownAndTheGridOnlyWhileTheTableIs)
{
    // The rig opens with another parameter table, so the grid's cells belong to that table and an
    // echo for a trunk must not touch them.
    PortTablesRig s(NightServiceTable::kNumber);
    const QStringList before = s.grid().rowTexts(1);
    s.rig.link.ComDataHandling(QStringLiteral("CC4204000001"));
    EXPECT_EQ(s.trunk(0, "CsTrkFee"), "1") << "stored while the night-service table is shown";
    EXPECT_EQ(s.grid().rowTexts(1), before);

    // No parameter table at all (the traffic watch is shown).
    s.rig.state.setCurrentParaTable(0);
    s.rig.link.ComDataHandling(QStringLiteral("CC4218000004"));
    EXPECT_EQ(s.trunk(0, "CsTrkDayConnect"), "4");
    // Showing the trunk table fills the grid from TrkPara, so both echoes stored while it was
    // hidden appear now.
    ASSERT_TRUE(s.rig.editor.showTable(TrkTable::kNumber));
    EXPECT_EQ(s.grid().text(1, 7), "反极");
    EXPECT_EQ(s.grid().text(1, 13), "抢答");

    // A trunk out of service is stored, not shown.
    const int rows = s.grid().rows();
    // 001F is trunk 31, far beyond the eight in service. Its record is written, but the grid has
    // no row for it and must not grow.
    s.rig.link.ComDataHandling(QStringLiteral("CC4209001F05"));
    EXPECT_EQ(s.trunk(31, "CsTrkGroup"), "5");
    EXPECT_EQ(s.grid().rows(), rows);
}

// A CC41 line gives one item for several trunks in a row: a first trunk, then the values back to
// back with no separator. Only the item's width tells where one ends and the next begins.
TEST(TrkTable, RangeReportsCutTheirValuesByTheItemsWidth)
{
    struct Case {
        QString line;
        int first;
        const char* column;
        QStringList stored;
        int col;
        QStringList texts;
    };
    const QString g1 = QStringLiteral("0005") + QString(28, QLatin1Char('F'));
    // The second case starts at trunk 6, so its two values go to trunks 6 and 7. In
    // CC411100000005003F the width of 4 gives 0005 and 003F, stored as 5 and 63. Some items keep
    // another form here than after an echo: CsTrkFee stays 01 where the echo stores 1, and a
    // CsAddIP of all F is stored as one blank.
    const Case cases[] = {
        { "CC41130000" + kNoGroup.repeated(8), 0, "CsTrkGroupCall", QStringList(8, kNoGroup), 10,
            QStringList(8, "-") },
        { "CC41130006" + g1 + kNoGroup, 6, "CsTrkGroupCall", { g1, kNoGroup }, 10, { "√", "-" } },
        { "CC412600000A0B", 0, "CsTrkAutoWay", { "10", "11" }, 24, { "10", "11" } },
        { "CC411100000005003F", 0, "CsTrkInside1", { "5", "63" }, 15, { "8005", "8063" } },
        { "CC41210000"
          "17909FFF"
          "FFFFFFFF",
            0, "CsAddIP", { "17909", " " }, 21, { "17909", " " } },
        { "CC41270003"
          "12345FFFFFFFFFFF",
            3, "CsTrkOutLinkNumber", { "12345" }, 25, { "12345" } },
        { "CC4104000000010203", 0, "CsTrkFee", { "00", "01", "02", "03" }, 7,
            { "延时", "反极", "智能", "混合" } },
        { "CC412300000001", 0, "CsEqptCall", { "0", "1" }, 23, { "不等位", "等位" } },
        { "CC4103000000", 0, "CsOnOff", { "00" }, 2, { "-" } },
        { "CC4133000005", 0, "CsTrkInRingTime", { "5" }, 29, { "5" } },
        { "CC41090000010", 0, "CsTrkGroup", { "1" }, 1, { "1" } }, // the short last piece is left out
    };
    for (const Case& c : cases) {
        PortTablesRig s;
        s.rig.link.ComDataHandling(c.line);
        // Only the trunks listed in the case are compared, so stored and texts need the same
        // length.
        for (int i = 0; i < c.stored.size(); ++i) {
            EXPECT_EQ(s.trunk(c.first + i, c.column), c.stored[i]) << c.line.toStdString() << " " << i;
            EXPECT_EQ(s.grid().text(c.first + i + 1, c.col), c.texts[i]) << c.line.toStdString() << " " << i;
        }
    }
    // One value starting at trunk 1 must leave the neighbours on both sides alone, which catches a
    // start or a count that is off by one.
    PortTablesRig s;
    s.rig.link.ComDataHandling(QStringLiteral("CC41090001") + QStringLiteral("02"));
    EXPECT_EQ(s.trunk(0, "CsTrkGroup"), "0");
    EXPECT_EQ(s.trunk(1, "CsTrkGroup"), "2");
    EXPECT_EQ(s.trunk(2, "CsTrkGroup"), "0");
}

// The cell shows the pending mark until the echo brings the new value or the wait runs out.
TEST(TrkTable, AnEditShowsOnlyWithItsEchoAndComesBackWithoutOne)
{
    PortTablesRig s;
    s.grid().setCurrent(1, 7);
    s.rig.editor.doubleClick();
    EXPECT_EQ(s.grid().text(1, 7), "…");
    // TrkPara keeps the old value while the cell is pending, which is what makes it possible to
    // put the cell back without asking the exchange.
    EXPECT_EQ(s.trunk(0, "CsTrkFee"), "00");
    s.rig.link.ComDataHandling(QStringLiteral("CC4204000001"));
    EXPECT_EQ(s.grid().text(1, 7), "反极");
    // The echo must also remove the pending entry, or a later expiry would still act on a cell
    // that is already settled.
    EXPECT_EQ(s.rig.editor.pendingCount(), 0);

    s.grid().setCurrent(2, 2);
    s.rig.editor.doubleClick();
    EXPECT_EQ(s.grid().text(2, 2), "…");
    // Time comes from the rig's clock, so the test moves it past the wait and runs the expiry
    // itself. The cell then returns to the stored 01, shown as √.
    s.rig.clock.advanceMs(ParamEditor::kDefaultPendingMs);
    s.rig.editor.expirePending();
    EXPECT_EQ(s.grid().text(2, 2), "√");
    EXPECT_EQ(s.trunk(1, "CsOnOff"), "01");
}

namespace {

// The trunk grid with the group-call form registered: the model it opens is
// kept, and the dialog's commands go through a link said up.
struct GroupCallRig : PortTablesRig {
    GroupCallRig()
    {
        rig.editor.setDialogs(&dialogs);
        // The callback captures this, so the rig has to stay where it is while the form is
        // registered. The shared pointer keeps the model alive for the checks after the call that
        // opened it.
        dialogs.registerForm(QStringLiteral("frmGroupCall"),
            [this](std::shared_ptr<DialogModel> m) { opened = std::move(m); });
    }
    // Takes a trunk index counted from 0, unlike the grid, where the same trunk is one row further
    // down.
    std::shared_ptr<GroupCallModel> open(int trunk) { return trunks().openGroupCall(host, trunk); }
    QStringList codes(const GroupCallModel& m) const
    {
        QStringList out;
        for (const auto& e : m.entries())
            out << e.code;
        return out;
    }
    DialogServices dialogs;
    std::shared_ptr<DialogModel> opened;
};

// Builds the 32-character value from ports of four hex digits, filled up with F. No more than
// eight ports fit.
QString groups(std::initializer_list<const char*> ports)
{
    QString out;
    for (const char* p : ports)
        out += QString::fromLatin1(p);
    return out + QString(32 - out.size(), QLatin1Char('F'));
}

} // namespace

TEST(GroupCall, TheListIsTheTrunksDataAndEveryChangeSendsTheWholeList)
{
    // Port 5 becomes 0005 and port 17 becomes 0011. The six free slots make up the 24 F.
    EXPECT_EQ(
        GroupCallModel::groupCallLine(2, { 5, 17 }), "CC4213000200050011" + QString(24, QLatin1Char('F')));

    GroupCallRig s;
    // The grid's column 10 opens the dialog of the row's trunk.
    s.grid().setCurrent(2, TrkTable::kGroupCallCol);
    EXPECT_EQ(s.rig.editor.doubleClick(), CellOutcome::Done);
    ASSERT_NE(s.opened, nullptr);
    EXPECT_EQ(s.opened->formName(), "frmGroupCall");
    EXPECT_EQ(static_cast<GroupCallModel&>(*s.opened).trunk(), 1);

    auto m = s.open(0);
    EXPECT_TRUE(m->isOpen());
    EXPECT_TRUE(m->entries().empty()) << "all F: no extension";

    struct Step {
        const char* typed;
        GroupCallModel::Added added;
        const char* message; // nullptr: none
        bool sent;
    };
    // The steps run in order on one model, each starting from the list the last one left. The
    // blanks around the second 8005 are ignored, so it counts as a duplicate.
    const Step steps[] = {
        { "8005", GroupCallModel::Added::Added, nullptr, true },
        { " 8005 ", GroupCallModel::Added::Refused, "号码已存在！", false },
        { "9999", GroupCallModel::Added::Unknown, "分机号码不存在！", true }, // the unchanged list again
        { "8100", GroupCallModel::Added::Refused, "弹性号码超出系统可用端口，请核对！端口是：100", false },
        { "8017", GroupCallModel::Added::Added, nullptr, true },
    };
    for (const Step& step : steps) {
        s.rig.ui.messages.clear();
        // Messages are cleared for each step but the queue keeps growing, so a sent line shows as
        // a count one higher.
        const int before = int(s.rig.queued().size());
        EXPECT_EQ(m->enterNumber(QString::fromLatin1(step.typed)), step.added) << step.typed;
        EXPECT_EQ(
            s.messages(), step.message ? QStringList { QString::fromUtf8(step.message) } : QStringList {})
            << step.typed;
        EXPECT_EQ(int(s.rig.queued().size()), before + (step.sent ? 1 : 0)) << step.typed;
    }
    // The second line repeats the first because of the unknown 9999. The third carries both ports,
    // since the exchange gets the full list and not just the addition.
    EXPECT_EQ(s.rig.queued(),
        (QStringList { "CC42130000" + groups({ "0005" }), "CC42130000" + groups({ "0005" }),
            "CC42130000" + groups({ "0005", "0011" }) }));
    EXPECT_EQ(s.codes(*m), (QStringList { "8005", "8017" }));
    EXPECT_EQ(s.trunk(0, "CsTrkGroupCall"), QString(32, QLatin1Char('F'))) << "only the echo writes it";

    // Removing by double-click sends the rest; the last gone sends 32 F.
    m->removeAt(0);
    // After the first removal 8017 has moved up to index 0, so the same index removes it too.
    m->removeAt(0);
    EXPECT_TRUE(m->entries().empty());
    EXPECT_EQ(s.rig.queued().mid(3),
        (QStringList { "CC42130000" + groups({ "0011" }), "CC42130000" + QString(32, QLatin1Char('F')) }));
    m->clearAll();
    EXPECT_EQ(s.rig.queued().last(), "CC42130000" + QString(32, QLatin1Char('F')));
}

TEST(GroupCall, TheNinthExtensionIsRefusedBeforeItIsLookedUp)
{
    GroupCallRig s;
    auto m = s.open(3);
    // setData loads a list without sending it, as the empty queue at the end confirms.
    m->setData(groups({ "0001", "0002", "0003", "0004", "0005", "0006", "0007", "0008" }));
    ASSERT_EQ(m->entries().size(), 8u);
    // 9999 does not exist, so looking it up first would give Unknown and send the list again.
    // Refused shows that the limit of eight is checked earlier.
    EXPECT_EQ(m->enterNumber(QStringLiteral("9999")), GroupCallModel::Added::Refused);
    EXPECT_EQ(s.messages(), QStringList { "不能添加超过8个群呼分机" });
    EXPECT_TRUE(s.rig.queued().isEmpty());
}

// An open model follows the echoes for its own trunk, and TrkPara is written whether a dialog is
// open or not.
TEST(GroupCall, TheEchoRefreshesTheOpenDialogOfItsTrunkOnly)
{
    GroupCallRig s;
    auto m = s.open(2);
    int changed = 0;
    QObject::connect(m.get(), &GroupCallModel::listChanged, [&changed] { ++changed; });
    s.rig.link.ComDataHandling("CC42130002" + groups({ "0005", "0011" }));
    EXPECT_EQ(s.codes(*m), (QStringList { "8005", "8017" }));
    EXPECT_EQ(m->data(), groups({ "0005", "0011" }));
    // One echo gives one signal, although it brings two extensions.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(s.grid().text(3, TrkTable::kGroupCallCol), "√");
    EXPECT_EQ(s.trunk(2, "CsTrkGroupCall"), groups({ "0005", "0011" }));

    s.rig.link.ComDataHandling("CC42130003" + groups({ "0009" }));
    EXPECT_EQ(s.codes(*m), (QStringList { "8005", "8017" })) << "another trunk's echo";

    m->close();
    EXPECT_FALSE(m->isOpen());
    s.rig.link.ComDataHandling("CC42130002" + groups({ "0009" }));
    EXPECT_EQ(s.codes(*m), (QStringList { "8005", "8017" })) << "a closed dialog is not refreshed";
    // Closing ends only the refresh of the model; the stored value still follows the exchange.
    EXPECT_EQ(s.trunk(2, "CsTrkGroupCall"), groups({ "0009" }));

    // A model opened again reads what TrkPara holds now.
    EXPECT_EQ(s.codes(*s.open(2)), QStringList { "8009" });
}

TEST(GroupCall, NothingIsSentWhileTheLinkIsDown)
{
    GroupCallRig s;
    // The dialog sends through the host, so this flag alone makes the link count as down.
    s.host.up = false;
    auto m = s.open(0);
    EXPECT_EQ(m->enterNumber(QStringLiteral("8005")), GroupCallModel::Added::Refused);
    // The number is not kept when its line cannot go out, so the dialog does not list an extension
    // the exchange was not told about.
    EXPECT_TRUE(m->entries().empty());
    m->clearAll();
    EXPECT_TRUE(s.rig.queued().isEmpty());
    // Both attempts are reported, one message for enterNumber and one for clearAll, even though
    // the list was already empty.
    EXPECT_EQ(
        s.messages(), QStringList(2, QStringLiteral("交换机通讯中断，命令没有发送。请在通讯恢复后再设置。")));
}
