// The account parameters (table 3) over the parameter editor: the grid, the
// cell actions with their questions, the program's own columns, the "32"
// and "31" lines, and the roaming and deposit dialogs with the accumulated
// deposit that follows the exchange's echoes.
#include "PortTableRig.h"
#include "app/Conversions.h"
#include "params/AccItems.h"
#include "params/AccountDepositModel.h"
#include "params/RoamRangeModel.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Dereferences the conversion result unchecked, so pass amounts that moneyFromDouble can
// represent.
Money yuan(double amount)
{
    return *moneyFromDouble(amount);
}

// Shows the account table and catches the dialogs it opens. No window appears: the registered
// handler just keeps the model, which a test then examines through dialog.
struct AccountsRig : PortTablesRig {
    AccountsRig()
        : PortTablesRig(AccTable::kNumber)
    {
        rig.editor.setDialogs(&dialogs);
        for (const char* form : { "frmRoamRangeSetup", "frmAccountDeposit" })
            dialogs.registerForm(
                QString::fromLatin1(form), [this](std::shared_ptr<DialogModel> m) { opened = std::move(m); });
    }
    // Gives nullptr when no dialog has been opened or the last one is of another kind. The rig
    // keeps ownership, so the pointer is good until the next dialog replaces it.
    template <typename Model> Model* dialog() { return dynamic_cast<Model*>(opened.get()); }
    DialogServices dialogs;
    std::shared_ptr<DialogModel> opened;
};

} // namespace

TEST(AccTable, ShowsTenColumnsForTheAccountsInUse)
{
    AccountsRig s;
    FlexGrid& g = s.grid();
    ASSERT_EQ(g.cols(), 10);
    // One header row plus the 16 accounts in service, although the database holds 256.
    ASSERT_EQ(g.rows(), 17);
    EXPECT_EQ(g.rowHeightOf(0), 600);
    EXPECT_EQ(g.rowTexts(0),
        (QStringList { "帐号", "开关", "用户信息", "等级", "漫游范围", "维持时间(秒)", "密码", "押金方式",
            "累计押金", "押金余额" }));
    const std::vector<int> widths { 800, 800, 2000, 800, 1500, 1500, 800, 1500, 1500, 1500 };
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(g.colWidth(c), widths[size_t(c)]) << c;
    // Row 1 is account 0 and shows its number as 1. The rest is the stored defaults made readable:
    // roaming FFFF becomes 全局漫游, password FFFF becomes a dash and deposit mode FF becomes 非押金.
    EXPECT_EQ(
        g.rowTexts(1), (QStringList { "1", "-", "", "1", "全局漫游", "10", "-", "非押金", "0.00", "0.00" }));
    // Account 2 is grid row 3. The negative amount checks that the sign survives both storage and
    // display.
    s.setMoney(2, "CsFore", yuan(-1.05));
    s.rig.editor.refresh();
    EXPECT_EQ(g.text(3, 9), "-1.05");
    ASSERT_EQ(s.accounts().toolbar().size(), 3u);
    EXPECT_EQ(s.accounts().toolbar()[0].caption, "批量处理");
    EXPECT_EQ(s.accounts().toolbar()[1].caption, "保存参数");
    EXPECT_EQ(s.accounts().toolbar()[2].caption, "提取全部帐号参数");
    // Toolbar positions count from 0, so this is the third button, the one that requests all
    // account parameters.
    s.rig.editor.toolbarClick(2);
    EXPECT_EQ(s.rig.queued(), QStringList { "CC0907" });
}

TEST(AccTable, TheItemFunctionsAndDisplayTexts)
{
    using namespace acc;
    NumberedCodes codes;
    EXPECT_EQ(RoamText("FFFF", &codes), "全局漫游");
    // A first byte of FF means a group, whose number is in the second byte. FFFF is tested before
    // this form, as roaming everywhere.
    EXPECT_EQ(RoamText("FF05", &codes), "组内漫游");
    // Without the leading FF the value is a port in hex, shown by its extension number: port 5
    // gives 8005.
    EXPECT_EQ(RoamText("0005", &codes), "8005");
    EXPECT_EQ(PasswordSetMark("FFFF"), "-");
    EXPECT_EQ(PasswordSetMark("12FF"), "√");
    EXPECT_EQ(DepositModeText("FF"), "非押金");
    EXPECT_EQ(DepositModeText("00"), "押金");
    // Money travels as eight hex digits. Here the third byte 0A is 10 whole units and the last
    // byte 05 is 5 hundredths, giving 10.05.
    EXPECT_EQ(FormatMoney(MoneyHexToText("00000A05")), "10.05");
    // A leading 01 in place of 00 marks a negative amount; the size is written as before, not as a
    // complement.
    EXPECT_EQ(FormatMoney(MoneyHexToText("01000A05")), "-10.05");
    // Item numbers of the protocol are not grid columns: item 10, the balance, is in column 9.
    EXPECT_EQ(AccItemColumn(10), 9);
    // An item the table does not have maps to column 0, the account number, which no item uses.
    EXPECT_EQ(AccItemColumn(3), 0);
    EXPECT_EQ(AccItemField(7), "CsForeMode");
    // Widths count hex characters, not bytes: a roaming value takes 4, money 8 and a switch 2.
    EXPECT_EQ(AccItemWidth(4), 4);
    EXPECT_EQ(AccItemWidth(10), 8);
    EXPECT_EQ(AccItemWidth(1), 2);
    EXPECT_EQ(EncodeAccItemValue(4, "FF05"), "FF05");
    // The typed decimal 30 leaves as the hex byte 1E.
    EXPECT_EQ(EncodeAccItemValue(5, "30"), "1E");
    // The reverse of the money decoding above: sign 01, one whole unit, 05 hundredths.
    EXPECT_EQ(EncodeAccItemValue(10, "-1.05"), "01000105");
    EXPECT_EQ(EncodeAccItemValue(1, "1"), "01");
    // The line is CC32, then the item as 01, the account as 0002 and the value 00.
    EXPECT_EQ(accountLine(1, 2, "00"), "CC3201000200");
}

// Each case puts a text into a cell, double-clicks it and compares the queue. The action depends
// on what the cell shows: a tick in the switch column sends 00 and a dash sends 01. Leaving the
// deposit mode needs two lines, the mode FF and a zero balance, and a No to the question sends
// neither. The item is written in decimal digits, so the balance is CC3210, whereas account and
// value are hex.
TEST(AccTable, DoubleClicksSendOrAskFirst)
{
    struct Case {
        int row;
        int col;
        const char* shown;
        std::optional<MsgAnswer> answer; // the question's answer, when one is asked
        QStringList lines;
    };
    const Case cases[] = {
        { 3, 1, "√", std::nullopt, { "CC3201000200" } },
        { 1, 1, "-", std::nullopt, { "CC3201000001" } },
        { 1, 6, "√", MsgAnswer::Yes, { "CC32060000FFFF" } },
        { 1, 6, "√", MsgAnswer::No, {} },
        { 2, 7, "非押金", std::nullopt, { "CC3207000100" } },
        { 2, 7, "押金", MsgAnswer::Yes, { "CC32070001FF", "CC3210000100000000" } },
        { 2, 7, "押金", MsgAnswer::No, {} },
        { 1, 0, "1", std::nullopt, {} },
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps queued lines and messages of the previous case out of the
        // comparison.
        AccountsRig s;
        // The answer has to be waiting before the click, because the question is asked and
        // answered inside doubleClick.
        if (c.answer)
            s.rig.ui.answers.enqueue(*c.answer);
        // Changes the grid text without touching the record, which proves that the choice is made
        // from the cell.
        s.grid().setText(c.row, c.col, QString::fromUtf8(c.shown));
        s.grid().setCurrent(c.row, c.col);
        EXPECT_EQ(s.rig.editor.doubleClick(), CellOutcome::Done);
        EXPECT_EQ(s.rig.queued(), c.lines) << c.col << " " << c.shown;
        // Exactly one question when the case supplies an answer, and none otherwise. The account
        // number column does nothing yet still reports Done.
        EXPECT_EQ(s.rig.ui.messages.size(), c.answer ? 1 : 0) << c.col << " " << c.shown;
    }
    AccountsRig s;
    s.rig.ui.answers.enqueue(MsgAnswer::Yes);
    // The stored password is FFFF, so the cell shows a dash here, and the question is asked all
    // the same.
    s.grid().setCurrent(1, 6);
    s.rig.editor.doubleClick();
    ASSERT_EQ(s.rig.ui.messages.size(), 1);
    EXPECT_EQ(s.rig.ui.messages[0].title, "帐号密码清除");
    EXPECT_EQ(s.rig.ui.messages[0].text, "是否清除密码？");
    EXPECT_EQ(s.rig.ui.messages[0].icon, MsgIcon::Question);
    // These columns take typed text, so the double-click asks for an edit box instead of acting at
    // once.
    for (int col : { 2, 3, 5, 8 }) {
        s.grid().setCurrent(2, col);
        EXPECT_EQ(s.rig.editor.doubleClick(), CellOutcome::EditBox) << col;
    }
}

// There are two kinds of columns. Level and holding time belong to the exchange: a valid entry
// queues a line and the cell shows … until the echo. The user information and the accumulated
// deposit are the program's own: they are written at once, show their final text and queue
// nothing. A refused entry gives one message and leaves the cell as it was.
TEST(AccTable, CommitsSendOrWriteTheProgramsOwnColumns)
{
    struct Case {
        int col;
        const char* input;
        const char* line;    // nullptr: nothing sent
        const char* message; // nullptr: none
        const char* shown;   // the cell afterwards; nullptr: unchanged
    };
    // The cases sit on the limits: 13 characters against a maximum of 12, level 8 against 9, time
    // 4 and 99 against 5 to 99, deposit 9999 against 10000. Level is column 3 but item 2, hence
    // CC3202, and 99 is sent as hex 63.
    const Case cases[] = {
        { 2, "张三", nullptr, nullptr, "张三" },
        { 2, "1234567890123", nullptr, "该字符个数只能在0到12之间", nullptr },
        { 3, "8", "CC3202000008", nullptr, "…" },
        { 3, "9", nullptr, "参数只能在1到8之间", nullptr },
        { 5, "4", nullptr, "参数只能在5到99之间", nullptr },
        { 5, "99", "CC3205000063", nullptr, "…" },
        { 8, "15.5", nullptr, nullptr, "15.50" },
        { 8, "9999", nullptr, nullptr, "9999.00" },
        { 8, "1x", nullptr, "参数只能在0到9999之间", nullptr },
        { 8, "10000", nullptr, "参数只能在0到9999之间", nullptr },
        { 8, "-1", nullptr, "参数只能在0到9999之间", nullptr },
    };
    for (const Case& c : cases) {
        AccountsRig s;
        // Remembered because a refused entry must leave this very text in place.
        const QString before = s.grid().text(1, c.col);
        s.grid().setCurrent(1, c.col);
        s.rig.editor.commitEdit(QString::fromUtf8(c.input));
        EXPECT_EQ(s.rig.queued(), c.line ? QStringList { QString::fromLatin1(c.line) } : QStringList {})
            << c.input;
        EXPECT_EQ(s.messages(), c.message ? QStringList { QString::fromUtf8(c.message) } : QStringList {})
            << c.input;
        EXPECT_EQ(s.grid().text(1, c.col), c.shown ? QString::fromUtf8(c.shown) : before) << c.input;
    }
    AccountsRig s;
    s.grid().setCurrent(1, 8);
    s.rig.editor.commitEdit(QStringLiteral("15.5"));
    EXPECT_EQ(s.money(0, "CsIniFore"), yuan(15.5)) << "stored as money, not as the typed text";
    s.grid().setCurrent(1, 2);
    // The spaces around the name are trimmed before it is stored.
    s.rig.editor.commitEdit(QStringLiteral(" 李四 "));
    EXPECT_EQ(s.account(0, "CsInfo"), "李四");
    // Fills the grid again from the database, so the texts checked next come from the record and
    // not from the edit.
    s.rig.editor.refresh();
    EXPECT_EQ(s.grid().text(1, 8), "15.50");
    EXPECT_EQ(s.grid().text(1, 2), "李四");
}

// A CC32 line from the exchange is what finally writes the record and the cell. The stored form
// differs by item: switch, level and time become plain decimal numbers (63 is stored as 99), while
// roaming, password and mode keep their hex digits. Balances go in as money. A line with an
// unknown item, bad hex or too few digits must change nothing.
TEST(AccTable, EchoesWriteAccountAndTheCellByItem)
{
    struct Case {
        const char* line;
        // Zero-based, one less than the grid row. The value -1 marks a line that has to be
        // ignored.
        int account;
        const char* column;
        const char* stored; // nullptr: a money column, compared by its text
        int col;
        const char* text;
    };
    const Case cases[] = {
        { "CC3201000201", 2, "CsOnOff", "1", 1, "√" }, { "CC3202000005", 0, "CsLevelA", "5", 3, "5" },
        { "CC32040000FFFF", 0, "CsRoam", "FFFF", 4, "全局漫游" },
        { "CC32040000FF05", 0, "CsRoam", "FF05", 4, "组内漫游" },
        { "CC320400000005", 0, "CsRoam", "0005", 4, "8005" }, { "CC3205000063", 0, "CsKeep", "99", 5, "99" },
        { "CC320600001234", 0, "CsPass", "1234", 6, "√" },
        { "CC3207000000", 0, "CsForeMode", "00", 7, "押金" },
        { "CC32100000"
          "00001000",
            0, "CsFore", nullptr, 9, "16.00" },
        { "CC32100003"
          "01000105",
            3, "CsFore", nullptr, 9, "-1.05" },
        { "CC3203000001", -1, nullptr, nullptr, 0, nullptr }, // no such item in the table
        { "CC32100000"
          "0000ZZ00",
            -1, nullptr, nullptr, 0, nullptr },               // not hex
        { "CC32040000FF", -1, nullptr, nullptr, 0, nullptr }, // cut short
    };
    for (const Case& c : cases) {
        AccountsRig s;
        const QStringList before = s.grid().rowTexts(1);
        // Hands the line to the link as if it had just arrived, so the path through the registered
        // handlers is tested too.
        s.rig.link.ComDataHandling(QString::fromLatin1(c.line));
        if (c.account < 0) {
            // An ignored line names account 0, so its row, balance and roaming range are compared
            // with what they were before.
            EXPECT_EQ(s.grid().rowTexts(1), before) << c.line;
            EXPECT_EQ(s.money(0, "CsFore"), Money {}) << c.line;
            EXPECT_EQ(s.account(0, "CsRoam"), "FFFF") << c.line;
            continue;
        }
        if (c.stored) {
            EXPECT_EQ(s.account(c.account, c.column), QString::fromLatin1(c.stored)) << c.line;
        } else {
            // Compared as formatted text, so 00001000 counts as 16.00: hex 10 is 16 whole units.
            EXPECT_EQ(FormatMoney(s.money(c.account, c.column)), QString::fromUtf8(c.text)) << c.line;
        }
        EXPECT_EQ(s.grid().text(c.account + 1, c.col), QString::fromUtf8(c.text)) << c.line;
    }
}

// A CC31 line carries one item for several accounts in a row: the item, the first account in hex,
// then values of the item's fixed width, one per account. Storing must not depend on which table
// is on screen or on how many accounts are in service.
TEST(AccTable, RangeReportsStoreEveryAccountWhateverIsShown)
{
    AccountsRig s;
    // Two balances of eight digits each, starting at account 0: 16.00 for account 0 and -1.05 for
    // account 1.
    s.rig.link.ComDataHandling(QStringLiteral("CC31100000"
                                              "00001000"
                                              "01000105"));
    EXPECT_EQ(s.money(0, "CsFore"), yuan(16));
    EXPECT_EQ(s.money(1, "CsFore"), yuan(-1.05));
    EXPECT_EQ(s.grid().text(1, 9), "16.00");
    EXPECT_EQ(s.grid().text(2, 9), "-1.05");

    // Starts at account 4, so the second value belongs to account 5, which is grid row 6.
    s.rig.link.ComDataHandling(QStringLiteral("CC31010004"
                                              "0001"));
    EXPECT_EQ(s.account(4, "CsOnOff"), "0");
    EXPECT_EQ(s.account(5, "CsOnOff"), "1");
    EXPECT_EQ(s.grid().text(6, 1), "√");
    // Roaming values are four digits wide. FF07 and 0003 are complete, but the last piece has
    // three digits and would fall to account 2, which must keep its FFFF.
    s.rig.link.ComDataHandling(QStringLiteral("CC31040000"
                                              "FF07"
                                              "0003"
                                              "FFF"));
    EXPECT_EQ(s.grid().text(1, 4), "组内漫游");
    EXPECT_EQ(s.grid().text(2, 4), "8003");
    EXPECT_EQ(s.account(2, "CsRoam"), "FFFF") << "a piece cut short is left out";
    s.rig.link.ComDataHandling(QStringLiteral("CC31020000"
                                              "0205"));
    EXPECT_EQ(s.account(0, "CsLevelA"), "2");
    EXPECT_EQ(s.account(1, "CsLevelA"), "5");

    // Puts another table on the grid, so the next report concerns accounts that are not displayed.
    ASSERT_TRUE(s.rig.editor.showTable(NightServiceTable::kNumber));
    const QStringList before = s.grid().rowTexts(1);
    // The first account is hex 00FE, which is 254, far above the 16 in service. The values 1E and
    // 1F are stored as 30 and 31.
    s.rig.link.ComDataHandling(QStringLiteral("CC310500FE"
                                              "1E1F"));
    EXPECT_EQ(s.account(254, "CsKeep"), "30");
    EXPECT_EQ(s.account(255, "CsKeep"), "31");
    // The report's rows must not spill into the table now shown.
    EXPECT_EQ(s.grid().rowTexts(1), before);
}

// Leaving the deposit mode touches two amounts that are cleared by different echoes: the mode's
// echo clears the accumulated deposit, which the program keeps itself, and the balance's echo
// clears the balance. If the exchange does not confirm, both amounts stay.
TEST(AccTable, CancellingTheDepositModeClearsTheAccumulatedDepositOnlyWithTheEcho)
{
    AccountsRig s;
    s.setMoney(1, "CsIniFore", yuan(50));
    s.setMoney(1, "CsFore", yuan(30));
    db::updateRow(s.rig.db, QStringLiteral("Account"), QStringLiteral("CsIndex"), 1,
        { { QStringLiteral("CsForeMode"), QStringLiteral("00") } });
    // The mode was written straight to the database, and the double-click decides by the cell
    // text, so the grid must show 押金 first.
    s.rig.editor.refresh();
    ASSERT_EQ(s.grid().text(2, 7), "押金");
    s.rig.ui.answers.enqueue(MsgAnswer::Yes);
    s.grid().setCurrent(2, 7);
    s.rig.editor.doubleClick();
    EXPECT_EQ(s.rig.ui.messages.front().text, "取消押金方式将清除累计押金和押金余额，是否确认？");
    EXPECT_EQ(s.rig.ui.messages.front().title, "提示");
    EXPECT_EQ(s.rig.queued(), (QStringList { "CC32070001FF", "CC3210000100000000" }));
    EXPECT_EQ(s.money(1, "CsIniFore"), yuan(50)) << "nothing changes before the exchange confirms";
    EXPECT_EQ(s.grid().text(2, 8), "50.00");

    // Confirms the mode alone. The accumulated deposit drops to zero, while the balance cell still
    // shows … because its own line is unanswered.
    s.rig.link.ComDataHandling(QStringLiteral("CC32070001FF"));
    EXPECT_EQ(s.money(1, "CsIniFore"), Money {});
    EXPECT_EQ(s.grid().text(2, 8), "0.00");
    EXPECT_EQ(s.grid().text(2, 7), "非押金");
    EXPECT_EQ(s.grid().text(2, 9), "…");
    s.rig.link.ComDataHandling(QStringLiteral("CC3210000100000000"));
    EXPECT_EQ(s.money(1, "CsFore"), Money {});
    EXPECT_EQ(s.grid().text(2, 9), "0.00");

    // The same line again (a retry, a duplicate) clears nothing more.
    s.setMoney(1, "CsIniFore", yuan(7));
    // The clearing belongs to the command that was sent, not to the text of the line. With nothing
    // outstanding, the new 7.00 must survive.
    s.rig.link.ComDataHandling(QStringLiteral("CC32070001FF"));
    EXPECT_EQ(s.money(1, "CsIniFore"), yuan(7));
}

// The line carries the new balance, and the accumulated deposit moves by the difference between
// new and old balance. Setting 100 over a balance of 30 adds 70 to 50 and gives 120. Adding 20
// sends 50 (hex 32) and gives 70. Setting 10.5 is a change of -19.5 and gives 30.5.
TEST(AccountDeposit, TheAccumulatedDepositFollowsTheEchoOfTheDepositOnce)
{
    struct Case {
        AccountDepositModel::Option option;
        const char* amount;
        const char* line;
        double iniFore;
    };
    // Balance 30, accumulated 50.
    const Case cases[] = {
        { AccountDepositModel::Option::Set, "100",
            "CC32100002"
            "00006400",
            120 },
        { AccountDepositModel::Option::Add, "20",
            "CC32100002"
            "00003200",
            70 },
        { AccountDepositModel::Option::Set, "10.5",
            "CC32100002"
            "00000A32",
            30.5 },
    };
    for (const Case& c : cases) {
        AccountsRig s;
        s.setMoney(2, "CsIniFore", yuan(50));
        s.setMoney(2, "CsFore", yuan(30));
        // Built by hand on the rig's host, for account 2, so no dialog has to be opened through
        // the grid.
        AccountDepositModel model(s.host, s.accounts(), 2);
        model.setOption(c.option);
        model.setInput(QString::fromLatin1(c.amount));
        // Supplies the balance directly, which skips the read that confirm would begin with.
        ASSERT_TRUE(model.sendWithBalance(yuan(30)));
        EXPECT_EQ(s.rig.queued(), QStringList { QString::fromLatin1(c.line) });
        EXPECT_EQ(s.grid().text(3, AccTable::kForeCol), "…");
        EXPECT_EQ(s.money(2, "CsIniFore"), yuan(50)) << "not before the echo";
        s.rig.link.ComDataHandling(QString::fromLatin1(c.line));
        EXPECT_EQ(s.money(2, "CsIniFore"), yuan(c.iniFore)) << c.line;
        EXPECT_EQ(s.grid().text(3, AccTable::kIniForeCol), FormatMoney(yuan(c.iniFore)));
        // The first ten characters are CC32, the item and the account; the money digits follow.
        EXPECT_EQ(s.grid().text(3, AccTable::kForeCol),
            FormatMoney(acc::MoneyHexToText(QString::fromLatin1(c.line).mid(10))));
        // A repeated line must not add the difference again, or a retry by the exchange would
        // raise the accumulated deposit twice.
        s.rig.link.ComDataHandling(QString::fromLatin1(c.line));
        EXPECT_EQ(s.money(2, "CsIniFore"), yuan(c.iniFore)) << "a repeated echo adds once";
    }
}

// The new balance is computed from the current one, so confirming queues a read job and no deposit
// line. A refused amount or a link that is down gives one message, starts no job and leaves the
// dialog open.
TEST(AccountDeposit, ConfirmChecksTheAmountAndTheLinkThenReadsTheBalanceFirst)
{
    struct Case {
        const char* input;
        bool linkUp;
        const char* message; // nullptr: the read starts
    };
    const Case cases[] = {
        { "abc", true, "参数只能在0到9999之间" },
        { "", true, "参数只能在0到9999之间" },
        { "-1", true, "参数只能在0到9999之间" },
        { "10000", true, "参数只能在0到9999之间" },
        { "100", false, "交换机通讯中断，命令没有发送。请在通讯恢复后再设置。" },
        { "100", true, nullptr },
    };
    for (const Case& c : cases) {
        AccountsRig s;
        // Changes what the model hears from the host; the link itself is the same in every case.
        s.host.up = c.linkUp;
        AccountDepositModel model(s.host, s.accounts(), 2);
        int closed = 0;
        QObject::connect(&model, &DialogModel::closeRequested, [&closed] { ++closed; });
        model.setOption(AccountDepositModel::Option::Add);
        model.setInput(QString::fromLatin1(c.input));
        EXPECT_EQ(model.confirm(), c.message == nullptr) << c.input;
        EXPECT_EQ(s.messages(), c.message ? QStringList { QString::fromUtf8(c.message) } : QStringList {})
            << c.input;
        // The host counts the job request, so the start of the read shows even though no exchange
        // answers it.
        EXPECT_EQ(s.host.jobsStarted, c.message ? 0 : 1) << c.input;
        EXPECT_EQ(closed, c.message ? 0 : 1) << c.input;
        for (const QString& l : s.rig.queued())
            EXPECT_FALSE(l.startsWith(QLatin1String("CC3210"))) << "no deposit before the balance is read";
    }
    // The grid's balance cell opens the dialog for its account.
    AccountsRig s;
    // Row 3 is account 2, which the opened model must report as its account.
    s.grid().setCurrent(3, AccTable::kForeCol);
    EXPECT_EQ(s.rig.editor.doubleClick(), CellOutcome::Done);
    auto* model = s.dialog<AccountDepositModel>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->account(), 2);
    EXPECT_EQ(model->formName(), "frmAccountDeposit");
}

// Opening turns the stored value into a choice and an input, and confirming turns the input back
// into four hex digits. A group is sent as FF and its number, so 12 becomes FF0C. An extension is
// typed by its number but sent as its port, so 8010 becomes 000A. A refusal queues nothing and
// gives one message.
TEST(RoamRange, OpensOnTheCellsChoiceAndSendsTheChosenRange)
{
    struct Case {
        const char* roam; // CsRoam of account 0
        const char* cell;
        RoamRangeModel::Option opened;
        const char* openedInput;
        RoamRangeModel::Option chosen;
        const char* input;
        const char* line;    // nullptr: refused
        const char* message; // nullptr: none
    };
    using O = RoamRangeModel::Option;
    // The last two refusals differ: no port answers to 9999, whereas 8100 belongs to port 100,
    // which exists but lies beyond the 64 ports in service.
    const Case cases[] = {
        { "FFFF", "全局漫游", O::Global, "", O::Global, "", "CC32040000FFFF", nullptr },
        { "FF05", "组内漫游", O::Group, "5", O::Group, "12", "CC32040000FF0C", nullptr },
        { "FF05", "组内漫游", O::Group, "5", O::Group, "254", "CC32040000FFFE", nullptr },
        // FF + FF would be roaming everywhere.
        { "FF05", "组内漫游", O::Group, "5", O::Group, "255", nullptr, "参数只能在0到254之间" },
        { "FF05", "组内漫游", O::Group, "5", O::Group, "a", nullptr, "参数只能在0到254之间" },
        { "FF05", "组内漫游", O::Group, "5", O::Group, "", nullptr, "参数只能在0到254之间" },
        { "0005", "8005", O::Extension, "8005", O::Extension, "8010", "CC32040000000A", nullptr },
        { "0005", "8005", O::Extension, "8005", O::Extension, "", nullptr, "请输入固定分机的号码" },
        { "0005", "8005", O::Extension, "8005", O::Extension, "9999", nullptr, "弹性号码不存在，请核对！" },
        { "0005", "8005", O::Extension, "8005", O::Extension, "8100", nullptr,
            "弹性号码超出系统可用端口，请核对！端口是：100" },
    };
    for (const Case& c : cases) {
        AccountsRig s;
        // The cell text 组内漫游 does not name the group, so the number 5 expected in the input has to
        // come from this record.
        db::updateRow(s.rig.db, QStringLiteral("Account"), QStringLiteral("CsIndex"), 0,
            { { QStringLiteral("CsRoam"), QString::fromLatin1(c.roam) } });
        RoamRangeModel model(s.host, 0, QString::fromUtf8(c.cell));
        EXPECT_EQ(model.option(), c.opened) << c.roam;
        EXPECT_EQ(model.input(), QString::fromLatin1(c.openedInput)) << c.roam;
        int closed = 0;
        QObject::connect(&model, &DialogModel::closeRequested, [&closed] { ++closed; });
        model.setOption(c.chosen);
        model.setInput(QString::fromUtf8(c.input));
        EXPECT_EQ(model.confirm(), c.line != nullptr) << c.input;
        EXPECT_EQ(s.rig.queued(), c.line ? QStringList { QString::fromLatin1(c.line) } : QStringList {})
            << c.input;
        EXPECT_EQ(s.messages(), c.message ? QStringList { QString::fromUtf8(c.message) } : QStringList {})
            << c.input;
        EXPECT_EQ(closed, c.line ? 1 : 0) << "a refusal keeps the dialog open";
        // Even an accepted choice leaves the record alone until the exchange echoes the line.
        EXPECT_EQ(s.account(0, "CsRoam"), QString::fromLatin1(c.roam)) << "only the echo writes it";
    }
    // While the link is down nothing is queued.
    AccountsRig s;
    s.host.up = false;
    RoamRangeModel model(s.host, 0, QStringLiteral("全局漫游"));
    // Roaming everywhere needs no input, so the link is the sole reason for this refusal.
    EXPECT_FALSE(model.confirm());
    EXPECT_TRUE(s.rig.queued().isEmpty());
    EXPECT_EQ(s.messages(), QStringList { "交换机通讯中断，命令没有发送。请在通讯恢复后再设置。" });
    // The grid's roaming cell opens the dialog with its text.
    s.grid().setCurrent(2, AccTable::kRoamCol);
    // This click goes through the editor and not through the host set to down above, and the
    // dialog opens for account 1 of row 2.
    EXPECT_EQ(s.rig.editor.doubleClick(), CellOutcome::Done);
    auto* opened = s.dialog<RoamRangeModel>();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->account(), 1);
    EXPECT_EQ(opened->option(), RoamRangeModel::Option::Global);
}
