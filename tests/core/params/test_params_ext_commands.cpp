// Table 2's commands: what a double-click or a typed value sends (or the
// message and nothing sent), the pop-up menus, the deposit-mode switch, the
// marks that wait for the echo, the tips, the search, the number generator
// and the service dialogs the cells open.
#include "ExtTestSupport.h"
#include "params/ExtNumberGenerator.h"
#include "params/ExtServiceDialogs.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Drives the extension table through ExtRig and checks what each action leaves behind: queued
// command lines, messages, grid text and stored InsideExt values. An action names a port and a
// column, and the port's grid row is port + 1. Switches and number edits queue a "CC22" line and
// show "…" until feed() delivers the exchange's report, which updates the store and the cell. User
// information, the accumulated deposit and the number generator instead write the store directly
// and queue nothing. The tests build a new rig for each scenario, so the queue and message checks
// can compare whole lists.
QString money(qint64 yuan, qint64 fen = 0)
{
    return QString::number(Money::fromYuanFen(yuan, fen).units);
}

} // namespace

TEST(ExtCommands, CellsSendTheirCommandOrRefuseWithAMessage)
{
    // A case with both sent and message empty expects the action to be ignored without a word, as
    // for a double-click on column 0.
    struct Case {
        int port;
        int col;
        bool typed; // the text is typed into the edit box, else it is the cell's text
        QString text;
        QString sent;    // empty: nothing is sent
        QString message; // empty: no message
    };
    // A sent line is "CC22", two digits of item, four hex digits of port, then the value. Typing
    // 60 into column 54 of port 2 gives 53, 0002 and 3C. Telephone numbers are not converted to
    // hex: "*" becomes B, "#" becomes C and F fills the field, so "123*#" goes out as 123BC and
    // eleven F.
    const std::vector<Case> cases {
        { 5, 11, false, "-", "CC2209000501", "" },
        { 5, 11, false, "√", "CC2209000500", "" },
        { 0, 52, false, "-", "CC2201000001", "" },
        { 3, 34, false, "两方通话", "CC2219000301", "" },
        { 3, 34, false, "三方通话", "CC2219000300", "" },
        { 10, 1, true, "8108", "CC2200000A8108FFFF", "" },
        { 10, 1, true, "80081234", "", "该字符个数只能在1到7之间" },
        { 10, 1, true, "80a8", "", "弹性编码只能由数字0～9组成" },
        { 10, 1, true, "8003", "", "弹性号码已被其他分机使用，请核对！端口是：3" },
        { 10, 1, true, "8010", "CC2200000A8010FFFF", "" }, // its own number again
        { 2, 4, true, "9", "", "参数只能在1到8之间" },
        { 2, 4, true, "abc", "", "参数只能在1到8之间" },
        { 2, 4, true, "3", "CC2203000203", "" },
        { 2, 6, true, "8", "CC2258000208", "" },
        { 2, 8, true, "99", "CC2206000263", "" },
        { 2, 26, true, "8", "", "参数只能在0到7之间" },
        { 2, 54, true, "3", "", "参数只能在4到240之间" },
        { 2, 54, true, "60", "CC225300023C", "" },
        { 2, 43, true, "12", "CC224100020C", "" },
        { 2, 30, true, "123*#", "CC22540002123BCFFFFFFFFFFF", "" },
        { 2, 30, true, "", "CC22540002FFFFFFFFFFFFFFFF", "" },
        { 2, 31, true, "1234567890123456", "", "该字符个数只能在0到15之间" },
        { 2, 31, true, "12a", "", "转移号码只能由0～9、*和#组成" },
        { 2, 32, true, "78009", "CC225600027800 9FFF", "" },
        { 2, 32, true, "7*", "", "单键分机号码只能由数字0～9组成" },
        { 2, 0, false, "2", "", "" },
    };
    for (const Case& c : cases) {
        ExtRig r;
        QString expected = c.sent;
        // Some expected lines hold a space that only splits them for the reader; it has to go
        // before the comparison, as queued lines have none.
        expected.remove(QLatin1Char(' '));
        if (c.typed) {
            r.type(c.port, c.col, c.text);
        } else {
            // A switch decides by the text its cell shows: on the same cell "-" asks for 01 and
            // "√" for 00. Setting the text first therefore picks the state that the double-click
            // starts from.
            r.grid().setText(c.port + 1, c.col, c.text);
            r.click(c.port, c.col);
        }
        // The whole queue is compared, so a refused value must queue nothing and an accepted one
        // exactly one line.
        EXPECT_EQ(r.queued(), expected.isEmpty() ? QStringList {} : QStringList { expected })
            << c.col << " " << c.text.toStdString();
        EXPECT_EQ(r.messages(), c.message.isEmpty() ? QStringList {} : QStringList { c.message })
            << c.col << " " << c.text.toStdString();
        if (!expected.isEmpty()) {
            EXPECT_EQ(r.grid().text(c.port + 1, c.col), "…") << "the cell waits for the echo";
        }
    }
}

// Covers both ends of a waiting cell: the echo puts in the new state, and the timeout brings back
// the old one.
TEST(ExtCommands, TheToggleShowsOnlyTheEchoAndAnUnansweredOneGetsItsTextBack)
{
    ExtRig r;
    r.click(5, 11);
    EXPECT_EQ(r.grid().text(6, 11), "…");
    r.click(5, 11);
    // If the second double-click were taken, a further command would be queued before the exchange
    // had answered the first.
    EXPECT_EQ(r.queued().size(), 1) << "a waiting cell takes no second double-click";
    r.feed("CC2209000501");
    EXPECT_EQ(r.grid().text(6, 11), "√");
    EXPECT_EQ(r.value(5, "CsGradeCommOnly"), "1");

    r.click(7, 9);
    // The clock goes one millisecond past the limit, and expirePending() then does the restoring.
    // The stored value was never touched, so only the cell has to be put back.
    r.rig->clock.advanceMs(ParamEditor::kDefaultPendingMs + 1);
    r.rig->editor.expirePending();
    EXPECT_EQ(r.grid().text(8, 9), "√") << "no echo: the old text";
    EXPECT_EQ(r.value(7, "CsShowCall"), "1");
}

TEST(ExtCommands, UserInformationAndTheAccumulatedDepositAreWrittenAtOnce)
{
    ExtRig r;
    // Thirteen Chinese characters are refused and twelve accepted, so the limit counts characters
    // and not bytes.
    r.type(4, 2, "一二三四五六七八九十一二三");
    EXPECT_EQ(r.messages(), QStringList { "该字符个数只能在0到12之间" });
    r.type(4, 2, "一二三四五六七八九十一二");
    EXPECT_EQ(r.value(4, "CsInfo"), "一二三四五六七八九十一二");
    EXPECT_EQ(r.grid().text(5, 2), "一二三四五六七八九十一二");

    // The amount is typed in yuan: 12.5 is stored as 12 yuan 50 fen and shown with two decimals.
    r.type(4, 46, "12.5");
    EXPECT_EQ(r.value(4, "CsIniFore"), money(12, 50));
    EXPECT_EQ(r.grid().text(5, 46), "12.50");
    // "12,5" is not a number and 10000 is over the top of the range; both get the range message
    // and the earlier 12.50 stays.
    r.type(4, 46, "12,5");
    r.type(4, 46, "10000");
    EXPECT_EQ(r.value(4, "CsIniFore"), money(12, 50)) << "a typo does not store 0";
    // mid(1) leaves out the length message that the first entry of the test caused.
    EXPECT_EQ(r.messages().mid(1), (QStringList { "参数只能在0到9999之间", "参数只能在0到9999之间" }));
    EXPECT_TRUE(r.queued().isEmpty());
}

TEST(ExtCommands, PasswordAndPopupMenus)
{
    ExtRig r;
    // Only the first click has an answer waiting. The second click relies on the answer the test
    // interface gives when its queue is empty, which lets the command go out.
    r.rig->ui.answers.enqueue(MsgAnswer::No);
    r.click(3, 19);
    EXPECT_TRUE(r.queued().isEmpty());
    r.click(3, 19);
    // Clearing the password sends four F as its value.
    EXPECT_EQ(r.queued(), QStringList { "CC22170003FFFF" });
    EXPECT_EQ(r.rig->ui.messages.back().title, "分机密码清除");

    // A second rig starts with an empty queue, so the menu checks do not have to allow for the
    // password command.
    ExtRig m;
    EXPECT_EQ(m.click(0, 7), CellOutcome::PopupMenu);
    EXPECT_EQ(m.rig->editor.popupMenu().caption, "分机属性");
    EXPECT_EQ(m.rig->editor.popupMenu().entries,
        (QStringList { "特权分机", "普通分机", "跨组禁止", "本组禁止", "关闭" }));
    EXPECT_EQ(m.grid().currentRow(), 1) << "the menu acts on its row";
    // The entry's zero-based index is the value sent: entry 2, "跨组禁止", gives 02 for port 0. In the
    // menu of column 36 the last entry, "关闭", is sent as 03 in the same way.
    m.rig->editor.choosePopupEntry(2);
    EXPECT_EQ(m.queued(), QStringList { "CC2205000002" });
    m.click(4, 36);
    EXPECT_EQ(m.rig->editor.popupMenu().entries, (QStringList { "全部", "内线", "外线", "关闭" }));
    m.rig->editor.choosePopupEntry(3);
    EXPECT_EQ(m.queued().last(), "CC2228000403");
    m.click(6, 36);
    // An index of -1 closes the menu without a command, so the queue keeps the two lines from
    // before.
    m.rig->editor.choosePopupEntry(-1); // left without a choice
    EXPECT_EQ(m.queued().size(), 2);
}

TEST(ExtCommands, TheDepositModeSwitch)
{
    ExtRig r;
    // Switching to the deposit mode asks no question and sends 00; leaving it, further down, asks
    // first because it wipes both sums.
    r.click(5, 45); // "非押金"
    EXPECT_EQ(r.queued(), QStringList { "CC2243000500" });
    EXPECT_TRUE(r.messages().isEmpty());
    r.feed("CC2243000500");
    EXPECT_EQ(r.grid().text(6, 45), "押金");

    // Both sums start above zero, so the later checks can tell a real clearing from values that
    // were zero all along.
    r.setStored(5, "CsIniFore", money(80).toLongLong());
    r.setStored(5, "CsFore", money(30).toLongLong());
    r.rig->ui.answers.enqueue(MsgAnswer::No);
    r.click(5, 45);
    EXPECT_EQ(r.queued().size(), 1) << "No sends nothing";
    r.click(5, 45);
    EXPECT_EQ(r.messages().last(), "取消押金方式将清除押金余额和累计押金！是否继续？");
    // Leaving the mode takes two commands in this order: item 43 with FF for the mode, then item
    // 45 with eight zeros for the balance. mid(1) skips the command that switched the mode on.
    EXPECT_EQ(r.queued().mid(1), (QStringList { "CC22430005FF", "CC2245000500000000" }));
    EXPECT_EQ(r.value(5, "CsIniFore"), money(80)) << "nothing before the exchange confirms";
    // Both reports are fed before the sums are checked, so the test does not fix which of the two
    // clears which sum.
    r.feed("CC22430005FF");
    r.feed("CC2245000500000000");
    EXPECT_EQ(r.value(5, "CsIniFore"), money(0));
    EXPECT_EQ(r.value(5, "CsFore"), money(0));
    EXPECT_EQ(r.grid().text(6, 46), "0.00");
    EXPECT_EQ(r.grid().text(6, 45), "非押金");
}

TEST(ExtCommands, Tooltips)
{
    ExtRig r;
    // Tips belong to columns, not cells. The titles are compared as they stand, line breaks
    // included, as in column 26, and column 55 has an empty tip.
    const std::vector<std::pair<int, ParamTip>> cases {
        { 11, { "一般特许权开关", "设置一般特许权开关\n双击或回车切换一般特许权开关状态" } },
        { 23, { "连选分机开关", "设置连选分机开关\n双击或回车切换连选分机开关状态" } },
        { 0, { "物理号", "物理号显示分机物理地址，从0到255" } },
        { 30, { "转移号码（日服）", "设置转移号码（日服）\n转移号码（日服）最长为15位" } },
        { 26, { "热\n线\n时\n间", "设置热线时间\n可设置分机摘机后多少时间启动热线功能" } },
        { 54, { "排叉时长", "设置排叉时长\n拍叉时长参数在4-240之间，默认为60" } },
        { 2, { "用户信息", "设置输入用户信息用以识别用户，\n输入完成后按回车确认" } },
        { 53, { "桥路分机开关", "设置桥路分机开关\n双击或回车切换桥路分机开关状态" } },
        { 52, { "呼叫抢答开关", "设置呼叫抢答开关\n双击或回车切换呼叫抢答开关状态" } },
        { 48, { "计费开关", "设置计费开关\n双击或回车切换计费开关状态" } },
        { 3, { "启用AB等级", "设置是否启用AB等级，鼠标双击或按回车键切换" } },
        { 55, {} },
    };
    for (const auto& [col, tip] : cases)
        EXPECT_EQ(r.table->toolTip(col), tip) << "column " << col;
    // The grade tips are long lists, so only the beginning of one and the end of another are
    // compared.
    EXPECT_TRUE(r.table->toolTip(4).text.startsWith("设置等级A\n等级1：可拨打国际长途\n"));
    EXPECT_TRUE(r.table->toolTip(20).text.endsWith("等级7：能呼入不能呼出\n完成后按回车键确认输入"));
}

TEST(ExtCommands, FindingAnExtension)
{
    ExtRig r;
    // The blanks around the number are dropped before the search. 8005 belongs to port 5, so the
    // cursor lands on row 6, in the number column.
    r.rig->ui.inputs.enqueue(QStringLiteral(" 8005 "));
    r.rig->editor.toolbarClick(3);
    EXPECT_EQ(r.grid().currentRow(), 6);
    EXPECT_EQ(r.grid().currentCol(), 1);
    r.rig->ui.inputs.enqueue(QStringLiteral("9999"));
    r.rig->editor.toolbarClick(3);
    EXPECT_EQ(r.messages(), QStringList { "要查找的号码不存在！" });
    // An empty optional stands for a cancelled prompt, which must not count as a number that was
    // not found.
    r.rig->ui.inputs.enqueue(std::nullopt);
    r.rig->editor.toolbarClick(3);
    EXPECT_EQ(r.messages().size(), 1);
}

TEST(ExtCommands, TheNumberGeneratorSkipsAvoidedDigits)
{
    ExtRig r;
    r.rig->editor.toolbarClick(4);
    auto g = r.opened<NumberGeneratorModel>();
    ASSERT_TRUE(g);
    // The end address is already filled in with 15, the last port of this rig's table.
    EXPECT_EQ(g->endAddr, "15");
    g->endAddr = QStringLiteral(" 5 ");
    g->beginNumber = QStringLiteral("7000");
    // The digit 4 is avoided in the fourth place only, so 7004 is passed over: ports 0 to 3 take
    // 7000 to 7003, port 4 takes 7005 and port 5 takes 7006. Port 6 lies past the end address and
    // keeps 8006.
    g->avoided[0] = QStringLiteral("4");
    g->positions[3] = true;
    ASSERT_TRUE(g->accept());
    EXPECT_TRUE(r.closed);
    QStringList codes;
    for (int port = 0; port <= 6; ++port)
        codes << r.value(port, "CsCode");
    EXPECT_EQ(codes, (QStringList { "7000", "7001", "7002", "7003", "7005", "7006", "8006" }));
    EXPECT_EQ(r.grid().text(5, 1), "7005");
    EXPECT_EQ(r.grid().foreColor(5, 1), ExtTable::kUnsentFore) << "not yet on the exchange";
    EXPECT_EQ(r.codes.codeOf(4), "7005") << "ExtCodeByPort equals InsideExt";
    EXPECT_EQ(r.codes.codeOf(6), "8006");
    EXPECT_TRUE(r.queued().isEmpty());
    // A refresh fills the grid again from the store, so the colour must come from remembered state
    // and not from the cell alone.
    r.rig->editor.refresh();
    EXPECT_EQ(r.grid().foreColor(5, 1), ExtTable::kUnsentFore) << "until the exchange reports it";
    // The exchange's report for port 4 carries the same number, and that is what ends the unsent
    // colour.
    r.feed("CC220000047005FFFF");
    EXPECT_EQ(r.grid().foreColor(5, 1), FlexColor::rgb(0, 0, 0));
    EXPECT_EQ(r.codes.codeOf(4), "7005");
}

TEST(ExtCommands, TheNumberGeneratorSaysWhatFailed)
{
    struct Case {
        QString beginAddr, endAddr, beginNumber, endNumber, avoided;
        QString message; // empty: accepted
    };
    // Each refused row breaks one rule. In the 8008 row ports 0 to 3 are renumbered while port 8,
    // outside them, already holds 8008, so the block would give one number to two ports. The last
    // row is accepted because blanks around the numbers are dropped.
    const std::vector<Case> cases {
        { "0", "3", "800", "8999", "", "开始号码和结束号码的位数必须相同，请修改！" },
        { "0", "3", "80000000", "89999999", "", "开始号码和结束号码只能是1到7位数字，请修改！" },
        { "0", "3", "8a00", "8999", "", "开始号码和结束号码只能是1到7位数字，请修改！" },
        { "0", "3", "8999", "8000", "", "开始号码不能大于结束号码，请修改！" },
        { "3", "2", "8000", "8999", "", "结束地址不能小于开始地址，请修改！" },
        { "0", "256", "8000", "8999", "", "物理地址只能在0到255之间，请修改！" },
        { "0", "3", "8000", "8999", "45", "被消数只能是一位数字，请修改！" },
        { "40", "41", "8000", "8999", "", "开始地址没有对应的分机，请修改！" },
        { "0", "3", "8008", "8011", "", "号码8008已被物理号8使用，请修改号码区间！" },
        { "4", "4", " 8100", "8100 ", "", "" },
    };
    for (const Case& c : cases) {
        ExtRig r;
        r.rig->editor.toolbarClick(4);
        auto g = r.opened<NumberGeneratorModel>();
        ASSERT_TRUE(g);
        g->beginAddr = c.beginAddr;
        g->endAddr = c.endAddr;
        g->beginNumber = c.beginNumber;
        g->endNumber = c.endNumber;
        g->avoided[1] = c.avoided;
        // accept() returns true exactly when no message is expected.
        EXPECT_EQ(g->accept(), c.message.isEmpty()) << c.message.toStdString();
        EXPECT_EQ(r.messages(), c.message.isEmpty() ? QStringList {} : QStringList { c.message });
        if (!c.message.isEmpty()) {
            EXPECT_EQ(r.value(0, "CsCode"), "8000") << "nothing written";
        }
    }
    ExtRig r;
    r.rig->editor.toolbarClick(4);
    auto g = r.opened<NumberGeneratorModel>();
    g->beginAddr = "4";
    g->endAddr = "4";
    g->beginNumber = "8100";
    g->endNumber = "8100";
    ASSERT_TRUE(g->accept());
    EXPECT_EQ(r.value(4, "CsCode"), "8100") << "begin = end is one port, one number";
    // The port after the range keeps its number.
    EXPECT_EQ(r.value(5, "CsCode"), "8005");
}

TEST(ExtDialogs, WakeTime)
{
    struct Case {
        QString typed;
        QString sent;
        QString message;
    };
    // The typed text is two digits of hour, two of minute and then the count, each sent as one hex
    // byte: 112354 is 11, 23 and 54, hence 0B, 17 and 36. An empty text sends FFFF00. "2460" is
    // refused for its length before its hour is looked at.
    const std::vector<Case> cases {
        { "112354", "CC221800050B1736", "" },
        { "0730255", "CC221800050 71EFF", "" },
        { "07301", "CC2218000507 1E01", "" },
        { "", "CC22180005FFFF00", "" },
        { "2460", "", "该字符个数只能在5到8之间" },
        { "24001", "", "参数只能在0到23之间" },
        { "07601", "", "参数只能在0到59之间" },
        { "0730256", "", "参数只能在0到255之间" },
        { "07:301", "", "叫醒时间和次数只能由数字组成" },
    };
    for (const Case& c : cases) {
        ExtRig r;
        r.click(5, 21);
        auto w = r.opened<WakeTimeModel>();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->port(), 5);
        QString expected = c.sent;
        expected.remove(QLatin1Char(' '));
        EXPECT_EQ(w->accept(c.typed), c.message.isEmpty());
        EXPECT_EQ(r.queued(), expected.isEmpty() ? QStringList {} : QStringList { expected })
            << c.typed.toStdString();
        EXPECT_EQ(r.messages(), c.message.isEmpty() ? QStringList {} : QStringList { c.message });
        // A refused entry leaves the dialog open, so the user can correct it.
        EXPECT_EQ(r.closed, c.message.isEmpty());
    }
    ExtRig r;
    r.click(5, 22);
    auto w = r.opened<WakeTimeModel>();
    ASSERT_TRUE(w);
    w->cancel();
    EXPECT_TRUE(r.closed);
    EXPECT_TRUE(r.queued().isEmpty()) << "Cancel sends nothing";
    // The cells follow the exchange's report even though this side sent nothing: 07 1E 01 shows as
    // 7:30 in column 21 and 1 in column 22.
    r.feed("CC22180005071E01");
    EXPECT_EQ(r.grid().text(6, 21), "7:30");
    EXPECT_EQ(r.grid().text(6, 22), "1");
}

TEST(ExtDialogs, TalkLimitsAreRefreshedByTheirReports)
{
    ExtRig r;
    // The column holds eight limits of two hex digits each, slot 0 first, so the FF in the seventh
    // pair is slot 6.
    r.setStored(5, "CsCallLimit", "000000000000FF00");
    r.click(5, 16);
    auto t = r.opened<TalkLimitModel>();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->limit(6), 255);
    EXPECT_EQ(t->limit(2), 0);
    int changes = 0;
    // Counts the model's signals, to show that it changes on reports for its own port and on no
    // other.
    QObject::connect(t.get(), &TalkLimitModel::limitsChanged, [&] { ++changes; });
    t->openSlot(2);
    auto one = r.opened<LimitTimeModel>();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->caption(), "国内通话限制时间设置");
    EXPECT_FALSE(one->accept("256"));
    EXPECT_EQ(r.messages(), QStringList { "参数只能在0到255之间" });
    EXPECT_TRUE(one->accept("30"));
    // For this item the slot stands before the port: 02, then 0005, then 1E for 30.
    EXPECT_EQ(r.queued(), QStringList { "CC22140200051E" });
    r.feed("CC22140200051E");
    EXPECT_EQ(t->limit(2), 30);
    EXPECT_EQ(changes, 1);
    r.feed("CC22140700061E"); // another port
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(r.grid().text(6, 16), "√");
    // Only the pair of slot 2 has changed; the FF of slot 6 is kept when the string is written
    // back.
    EXPECT_EQ(r.value(5, "CsCallLimit"), "00001E000000FF00");
    t->openSlot(7);
    EXPECT_TRUE(r.opened<LimitTimeModel>()->accept("255"));
    EXPECT_EQ(r.queued().last(), "CC2214070005FF");
}

TEST(ExtDialogs, HotLine)
{
    struct Case {
        HotTypeModel::Choice choice;
        QString number;
        QString sent;
        QString message;
    };
    using C = HotTypeModel::Choice;
    // An inside number is looked up and sent as its port: 8003 becomes A0 and 03, and an empty one
    // A0FF. 8020 is a known number but its port 20 is beyond those usable, so it gets a different
    // message from 9999. The outside choice sends B000 whatever number is given.
    const std::vector<Case> cases {
        { C::Inside, "8003", "CC22220005A003", "" },
        { C::Inside, "", "CC22220005A0FF", "" },
        { C::Inside, "9999", "", "弹性号码不存在，请核对！" },
        { C::Inside, "8020", "", "弹性号码超出系统可用端口，请核对！端口是：20" },
        { C::Outside, "8003", "CC22220005B000", "" },
        { C::Clear, "", "CC22220005FFFF", "" },
    };
    for (const Case& c : cases) {
        ExtRig r;
        r.click(5, 25);
        auto h = r.opened<HotTypeModel>();
        ASSERT_TRUE(h);
        EXPECT_EQ(h->accept(c.choice, c.number), c.message.isEmpty());
        EXPECT_EQ(r.queued(), c.sent.isEmpty() ? QStringList {} : QStringList { c.sent });
        EXPECT_EQ(r.messages(), c.message.isEmpty() ? QStringList {} : QStringList { c.message });
    }
}

TEST(ExtDialogs, DepositRemain)
{
    ExtRig r;
    r.click(15, 47);
    auto d = r.opened<DepositRemainModel>();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->accept(false, "1000"));
    EXPECT_FALSE(d->accept(false, "-1"));
    EXPECT_FALSE(d->accept(false, "x"));
    EXPECT_EQ(r.messages().size(), 3);
    EXPECT_TRUE(r.queued().isEmpty());
    EXPECT_TRUE(d->accept(false, "999"));
    // The amount is three bytes of yuan and one of fen: 999 is 0003E7, followed by 00.
    EXPECT_EQ(r.queued(), QStringList { "CC2245000F0003E700" });
    EXPECT_EQ(r.grid().currentRow(), 16) << "on the last row the cursor stays";
    r.feed("CC2245000F0003E700");
    EXPECT_EQ(r.value(15, "CsFore"), money(999));
}
