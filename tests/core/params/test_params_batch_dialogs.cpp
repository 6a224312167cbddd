// The batch dialogs of the extension, trunk and account tables, opened by
// button 1 of their toolbars: the items and their defaults, the ganged and
// disabled boxes, the entries "确定" builds for the values chosen, the
// messages that keep a dialog open, and the grid disabled while one is open.
// The engine is a recorder here: what it gets is what the dialog handed over.
#include "ExtTestSupport.h"
#include "PortTableRig.h"
#include "params/AccBatchDialog.h"
#include "params/ExtBatchDialog.h"
#include "params/TrkBatchDialog.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Captures the model a button opens and records what its engine is given.
struct Batches {
    // The handler captures this, so the struct has to stay at its address for as long as the
    // dialogs can open a form. A form whose model is not a PortBatchDialog leaves model null; the
    // ASSERT then records a failure but returns from the lambda alone, and the test itself runs
    // on.
    void registerOn(DialogServices& dialogs, const char* form)
    {
        dialogs.registerForm(QString::fromLatin1(form), [this](std::shared_ptr<DialogModel> m) {
            model = std::dynamic_pointer_cast<PortBatchDialog>(m);
            ASSERT_TRUE(model);
            model->setEngine(
                [this](ParamTableHost& host, const PortBatchChoice& c) -> std::optional<QString> {
                    ran.push_back(c);
                    // Sampled inside the call, because by the time accept() has returned the grid
                    // is enabled again and the state the engine met could no longer be seen.
                    gridWhileRunning = host.gridEnabled();
                    // An empty optional is the engine's answer for a batch that went through
                    // without a message, so the dialog closes.
                    return std::nullopt;
                });
        });
    }
    // The last choice the engine got.
    const PortBatchChoice& last() const { return ran.back(); }

    // Stored anew at each opening. Tests that bind it with auto& therefore see the dialog opened
    // last, not the one they began with.
    std::shared_ptr<PortBatchDialog> model;
    std::vector<PortBatchChoice> ran;
    // Starts as true so that a test expecting false also fails when the engine was not called at
    // all.
    bool gridWhileRunning = true;
};

// One box to tick, by its position in the dialog. That position is not the item number: position 1
// of the extension dialog is item 02.
struct Tick {
    int index;
    // An empty string differs from nullptr, since it clears the box: { 27, "" } yields the bare
    // entry "55", while { 13 } keeps the default and yields "1400".
    const char* value = nullptr; // nullptr: the default
};

// Opens the dialog with button 1, ticks the boxes in mode Unified with their
// values and presses 确定.
bool acceptUnified(
    ParamEditor& editor, Batches& b, const std::vector<Tick>& ticks, const QString& start, const QString& end)
{
    editor.toolbarClick(1);
    // Catches a form that did not open the first time. On a reused rig model still holds the
    // earlier dialog, so a later failure to open shows up as a refused accept() or as a wrong
    // count in ran.
    if (!b.model)
        return false;
    // The mode has to come before the ticks. The accumulated deposit is disabled in the mode a
    // dialog opens in, and a tick on a disabled box is dropped.
    b.model->setMode(PortBatchDialog::Mode::Unified);
    b.model->setStart(start);
    b.model->setEnd(end);
    for (const Tick& t : ticks) {
        // Ticking goes through setChecked, so ganged boxes follow: a tick on the wake time also
        // ticks the wake count, and the entry then uses the count's default unless a second Tick
        // sets it.
        b.model->setChecked(t.index, true);
        if (t.value)
            b.model->setValue(t.index, QString::fromUtf8(t.value));
    }
    // True means that the dialog closed, not that the engine ran: with nothing ticked, or with the
    // one item left out, accept() succeeds and ran does not grow. Callers check ran for that.
    return b.model->accept();
}

// ExtRig brings its own DialogServices, so registering the form is all that is needed before the
// first click.
struct ExtBatchRig {
    ExtBatchRig() { batches.registerOn(r.dialogs, "frmExtBatchPara"); }
    ParamEditor& editor() { return r.rig->editor; }
    ExtRig r;
    Batches batches;
};

struct PortBatchRig {
    explicit PortBatchRig(int table)
        : rig(table)
    {
        // Any table number other than the trunk table's gets the account form, so the rig serves
        // these two tables and no third.
        batches.registerOn(dialogs, table == TrkTable::kNumber ? "frmTrkBatchPara" : "frmAccountBatchPara");
        // The editor is handed the address of a member, so the rig must not be copied or moved
        // once it is built.
        rig.rig.editor.setDialogs(&dialogs);
    }
    ParamEditor& editor() { return rig.rig.editor; }
    PortTablesRig rig;
    DialogServices dialogs;
    Batches batches;
};

} // namespace

TEST(ExtBatchDialog, ButtonOneOpensItWithTheGridDisabledAndItsDefaults)
{
    ExtBatchRig x;
    ParamEditor& editor = x.editor();
    // Captions are read by position from 0, clicks are numbered from 1: buttons[0] is what
    // toolbarClick(1) presses.
    const auto buttons = editor.currentTable()->toolbar();
    ASSERT_EQ(buttons[0].caption, "批量处理");
    EXPECT_EQ(buttons[0].toolTip, "批量获取、修改、上传交换机数据");
    editor.toolbarClick(1);
    auto& m = x.batches.model;
    ASSERT_TRUE(m);
    EXPECT_FALSE(editor.gridEnabled()) << "the grid is disabled while the dialog is open";
    EXPECT_EQ(m->formName(), "frmExtBatchPara");
    EXPECT_EQ(m->caption(), "分机参数批处理");
    EXPECT_EQ(m->rangeCaption(), "范围限定（分机物理地址0-255）");
    EXPECT_EQ(m->mode(), PortBatchDialog::Mode::Read);
    EXPECT_EQ(m->startText(), "0");
    // The rig has 16 ports in service, numbered from 0, hence 15 as the default end.
    EXPECT_EQ(m->endText(), "15") << "ExtPortCount - 1";
    ASSERT_EQ(m->itemCount(), 53);

    // index is the position in the dialog and item the number that leads the entry. The two drift
    // apart, as at position 17 with item 16. Positions 18 and 19 share item 18, because the wake
    // time and the wake count travel in one entry. lines is the length of the list to choose from,
    // 0 for a box without one.
    struct Row {
        int index;
        const char* caption;
        int item;
        const char* value;
        int lines;
    };
    const Row rows[] = {
        { 0, "分机弹编", 0, "8000", 0 },
        { 1, "启用AB等级", 2, "关", 2 },
        { 2, "等级A", 3, "1", 8 },
        { 4, "分机属性", 5, "普通分机", 5 },
        { 5, "组号", 6, "0", 100 },
        { 6, "来显开关", 7, "开", 2 },
        { 11, "转接来话权", 12, "开", 2 },
        { 13, "通话限时", 14, "全部不限", 1 },
        { 17, "密码等级", 16, "1", 8 },
        { 18, "叫醒时间", 18, "0700", 0 },
        { 19, "叫醒次数", 18, "1", 0 },
        { 22, "热线方式", 22, "清除设置", 3 },
        { 26, "日服转移号码", 54, "8000", 0 },
        { 31, "免打扰方式", 28, "取消", 4 },
        { 40, "押金方式", 43, "非押金", 2 },
        { 41, "累计押金", 44, "0", 0 },
        { 42, "押金余额", 45, "0", 0 },
        { 47, "呼叫抢答", 1, "关", 2 },
        { 49, "排叉时长", 53, "60", 0 },
        { 50, "单键号码", 56, "", 0 },
        { 51, "热线时间", 57, "4", 8 },
        { 52, "夜服等级", 58, "1", 8 },
    };
    // The value is read through the model and the rest from the item itself, so the default is
    // checked as accept() would use it.
    for (const Row& row : rows) {
        const PortBatchItem& it = m->items()[size_t(row.index)];
        EXPECT_EQ(it.caption, QString::fromUtf8(row.caption)) << row.index;
        EXPECT_EQ(it.item, row.item) << row.caption;
        EXPECT_EQ(m->value(row.index), QString::fromUtf8(row.value)) << row.caption;
        EXPECT_EQ(it.lines.size(), row.lines) << row.caption;
    }
    EXPECT_EQ(m->items()[2].lines.last(), "8") << "the classes the grid takes";
    EXPECT_EQ(m->items()[22].box, PortBatchItem::Box::EditableList);
    EXPECT_EQ(m->items()[22].toolTip, "选择自动出局或清除设置，要设为分机，在输入框输入分机号码");
    EXPECT_FALSE(m->enabled(ExtBatchDialog::kDepositSumIndex)) << "累计押金 only in Unified";

    m->cancel();
    EXPECT_TRUE(m->finished());
    EXPECT_TRUE(x.batches.ran.empty()) << "取消 runs nothing";
    EXPECT_TRUE(editor.gridEnabled());
    // The return value is left open here; what counts is that a second button press after closing
    // cannot start a batch.
    m->accept();
    EXPECT_TRUE(x.batches.ran.empty()) << "a closed dialog takes no 确定";
}

TEST(ExtBatchDialog, ReadAndReplaceSendOneEntryPerItemAndTheRangeStopsAtThePortsInService)
{
    ExtBatchRig x;
    ParamEditor& editor = x.editor();
    editor.toolbarClick(1);
    // A reference, not a copy: the clicks further down open the form again and m has to follow to
    // the new model.
    auto& m = x.batches.model;
    // The blanks are trimmed, and 255 is accepted although just 16 ports are in service. An end
    // beyond them is lowered without a message, whereas a start beyond them is refused.
    m->setEnd(QStringLiteral(" 255 "));
    // Ticked out of order on purpose. Positions 2, 6, 18 and 22 carry items 03, 07, 18 and 22 and
    // come out in that order. The wake count, ticked along with the time, adds no fifth entry
    // because it belongs to item 18.
    m->setChecked(6, true);
    m->setChecked(2, true);
    m->setChecked(ExtBatchDialog::kWakeTimeIndex, true);
    EXPECT_TRUE(m->checked(ExtBatchDialog::kWakeCountIndex)) << "叫醒时间 ticks 叫醒次数";
    m->setValue(22, QStringLiteral("不是号码")); // a value box is no matter when reading
    m->setChecked(22, true);
    ASSERT_TRUE(m->accept());
    EXPECT_TRUE(m->finished());
    ASSERT_EQ(x.batches.ran.size(), 1u);
    const PortBatchChoice& c = x.batches.last();
    EXPECT_EQ(c.sMode, "Read");
    EXPECT_EQ(c.colContent, (QStringList { "03", "07", "18", "22" }));
    EXPECT_EQ(c.nStart, 0);
    EXPECT_EQ(c.nEnd, 15) << "lowered to ExtPortCount - 1";
    // The sum can be ticked in Unified mode alone, so a Read must hand over an empty optional and
    // not a sum of zero.
    EXPECT_FALSE(c.depositSum);
    EXPECT_FALSE(x.batches.gridWhileRunning) << "the engine starts with the grid still disabled";
    EXPECT_TRUE(editor.gridEnabled());
    EXPECT_TRUE(x.r.messages().isEmpty());

    // The second opening starts with no boxes ticked: "00" is the one entry sent, with none of the
    // four from the Read before.
    editor.toolbarClick(1);
    m->setMode(PortBatchDialog::Mode::Replace);
    // An equal start and end is a valid range of one port. The order check refuses an end below
    // the start, such as 12 to 10.
    m->setStart(QStringLiteral("3"));
    m->setEnd(QStringLiteral("3"));
    m->setChecked(0, true);
    ASSERT_TRUE(m->accept());
    EXPECT_EQ(x.batches.last().sMode, "Replace");
    EXPECT_EQ(x.batches.last().colContent, QStringList { "00" });
    EXPECT_EQ(x.batches.last().nStart, 3);
    EXPECT_EQ(x.batches.last().nEnd, 3);

    // Opened a third time without a tick. The count of 2 comes from the Read and the Replace
    // above.
    editor.toolbarClick(1);
    ASSERT_TRUE(m->accept()) << "nothing ticked closes the dialog";
    EXPECT_EQ(x.batches.ran.size(), 2u) << "and runs nothing";
    EXPECT_TRUE(editor.gridEnabled());
}

TEST(ExtBatchDialog, GangedAndDisabledBoxes)
{
    ExtBatchRig x;
    x.editor().toolbarClick(1);
    auto& m = x.batches.model;
    const int wake = ExtBatchDialog::kWakeTimeIndex;
    const int count = ExtBatchDialog::kWakeCountIndex;
    const int sum = ExtBatchDialog::kDepositSumIndex;
    // The gang works from both sides: ticking the count ticks the time, and clearing the time
    // clears the count. One without the other could not fill item 18, which holds both.
    m->setChecked(count, true);
    EXPECT_TRUE(m->checked(wake));
    m->setChecked(wake, false);
    EXPECT_FALSE(m->checked(count));

    // The dialog is still in Read mode here, the mode it opens in.
    m->setChecked(sum, true);
    EXPECT_FALSE(m->checked(sum)) << "a disabled box cannot be ticked";
    m->setMode(PortBatchDialog::Mode::Unified);
    EXPECT_TRUE(m->enabled(sum));
    m->setChecked(sum, true);
    EXPECT_TRUE(m->checked(sum));
    m->setMode(PortBatchDialog::Mode::Read);
    EXPECT_FALSE(m->checked(sum)) << "读取交换机数据 clears 累计押金";
    EXPECT_FALSE(m->enabled(sum));
    m->setMode(PortBatchDialog::Mode::Unified);
    // Ticked again before the change to Replace, since the change to Read has already cleared the
    // box and the next check would otherwise prove nothing.
    m->setChecked(sum, true);
    m->setMode(PortBatchDialog::Mode::Replace);
    EXPECT_FALSE(m->checked(sum));
    EXPECT_FALSE(m->enabled(sum));

    // Still in Replace mode, where the deposit sum is disabled: 53 boxes less that one makes 52.
    m->selectAll();
    int ticked = 0;
    for (int i = 0; i < m->itemCount(); ++i)
        ticked += m->checked(i) ? 1 : 0;
    EXPECT_EQ(ticked, 52) << "every enabled box";
    EXPECT_FALSE(m->checked(sum));
    // Enabling a box does not bring back a tick. selectAll() passed over it while it was disabled,
    // so it stays clear until somebody ticks it.
    m->setMode(PortBatchDialog::Mode::Unified);
    EXPECT_FALSE(m->checked(sum)) << "enabled again, not ticked";
    m->clearAll();
    for (int i = 0; i < m->itemCount(); ++i)
        EXPECT_FALSE(m->checked(i)) << i;
}

TEST(ExtBatchDialog, UnifiedEntriesForTheValuesChosen)
{
    // The default range of ports 10 to 12 lies inside the ports in service and away from port 0,
    // so a new number can be tested against the numbers inside and outside the range.
    struct Case {
        std::vector<Tick> ticks;
        QStringList entries;
        const char* start = "10";
        const char* end = "12";
    };
    // An entry is the two digit item followed by the value in that item's own form. "0730" with
    // count 2 gives 18 07 1E 02, as 30 minutes are 1E in hex; a blank time gives FFFF and forces
    // the count to 00. Group 42 stays decimal as "0642". 8005 is port 5, hence A005. "78009" is
    // filled with F to eight places. The limit "7" at position 15 is not padded, and 2.5 at
    // position 39 goes as 2.
    const std::vector<Case> cases {
        { { { 0, "9000" } }, { "009000" } },
        { { { 0, " 8010 " } }, { "008010" } }, // the range's own numbers
        { { { 1, "开" } }, { "0201" } },
        { { { 1, "关" } }, { "0200" } },
        { { { 2, "7" } }, { "0307" } },
        { { { 3, "8" } }, { "0408" } },
        { { { 4, "本组禁止" } }, { "0503" } },
        { { { 5, "42" } }, { "0642" } },
        { { { 13 } }, { "1400" } },
        { { { 15, "7" } }, { "347" } },
        { { { 16 } }, { "17FFFF" } },
        { { { 17, "3" } }, { "1603" } },
        { { { 18, "0730" }, { 19, "2" } }, { "18071E02" } },
        { { { 18, "1130" }, { 19, "3" } }, { "180B1E03" } },
        { { { 18, " " }, { 19, "2" } }, { "18FFFF00" } },
        { { { 22, "自动出局" } }, { "22B000" } },
        { { { 22, "清除设置" } }, { "22FFFF" } },
        { { { 22, "8005" } }, { "22A005" } },
        { { { 26, "12345*#" } }, { "5412345*#" } },
        { { { 27, "" } }, { "55" } },
        { { { 29, "三方通话" } }, { "1901" } },
        { { { 31, "取消" } }, { "2803" } },
        { { { 38, "12" } }, { "4112" } },
        { { { 39, "2.5" } }, { "422" } },
        { { { 40, "押金" } }, { "4300" } },
        { { { 40, "非押金" } }, { "43FF" } },
        { { { 42, "-100.5" } }, { "45-100.5" } },
        { { { 49, "240" } }, { "53240" } },
        { { { 50, "78009" } }, { "5678009FFF" } },
        { { { 51, "7" } }, { "5707" } },
        { { { 52, "8" } }, { "5808" } },
        // Several items: the dialog's order, not the order ticked.
        { { { 52, "2" }, { 6, "关" }, { 47, "开" } }, { "0700", "0101", "5802" }, "0", "15" },
    };
    ExtBatchRig x;
    // One rig serves all cases, so each round also checks that the dialog before it closed
    // properly and that its ticks and values are not carried into the next entry list.
    for (const Case& c : cases) {
        ASSERT_TRUE(acceptUnified(
            x.editor(), x.batches, c.ticks, QString::fromLatin1(c.start), QString::fromLatin1(c.end)))
            << c.ticks.front().index << " " << x.r.messages().join(u'|').toStdString();
        const PortBatchChoice& got = x.batches.last();
        EXPECT_EQ(got.sMode, "Unified");
        EXPECT_EQ(got.colContent, c.entries) << c.ticks.front().index;
        // Extension ports count from 0, so the start typed is the start handed over; the trunk and
        // account dialogs subtract one.
        EXPECT_EQ(got.nStart, QString::fromLatin1(c.start).toInt());
        EXPECT_FALSE(got.depositSum);
        EXPECT_TRUE(x.editor().gridEnabled());
    }
    EXPECT_TRUE(x.r.messages().isEmpty());
    // Each case reached the engine exactly once, which a stale last() could not show.
    EXPECT_EQ(x.batches.ran.size(), cases.size());
}

TEST(ExtBatchDialog, TheAccumulatedDepositTravelsWithTheChoice)
{
    ExtBatchRig x;
    // The sum is written with two decimals, so "12.5" becomes item 44 with 12.50, unlike the
    // balance of item 45, which keeps the digits typed. The same amount also goes as Money in
    // depositSum.
    ASSERT_TRUE(acceptUnified(x.editor(), x.batches, { { ExtBatchDialog::kDepositSumIndex, "12.5" } },
        QStringLiteral("0"), QStringLiteral("3")));
    const PortBatchChoice& c = x.batches.last();
    EXPECT_EQ(c.colContent, QStringList { "4412.50" });
    // Must be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(c.depositSum);
    EXPECT_EQ(*c.depositSum, Money::fromYuanFen(12, 50));
    // Port 0 lies within the range 0 to 3, so a write by the dialog would show here.
    EXPECT_EQ(x.r.money(0, "CsIniFore"), 0) << "the dialog writes nothing itself";
}

TEST(ExtBatchDialog, MessagesThatKeepTheDialogOpen)
{
    // messages is the full list in the order shown. A hot line number that cannot be resolved
    // gives two: first why the lookup failed, then that the item is refused.
    struct Case {
        std::vector<Tick> ticks;
        QStringList messages;
        const char* start = "10";
        const char* end = "12";
    };
    // The first five cases tick nothing and are still refused, so the range is checked before the
    // dialog looks for ticked items. A new number is tried for the whole range: from 9998, three
    // ports would need 9998, 9999 and 10000, which has five digits. 8000 collides because port 0
    // is outside 10 to 12. 8020 exists but belongs to port 20, beyond the 16 in service. "0760"
    // fails on the minutes, "2500" on the hours.
    const std::vector<Case> cases {
        { {}, { "请设置开始端口！" }, " ", "12" },
        { {}, { "请设置结束端口！" }, "10", "" },
        { {}, { "请设置开始端口！" }, "a", "12" },
        { {}, { "结束端口必须大于开始端口" }, "12", "10" },
        { {}, { "开始端口超出系统可用端口，请检查！" }, "16", "20" },
        { { { 0, "800" } }, { "分机弹编号码应为4位数字，请检查！" } },
        { { { 0, "80a0" } }, { "分机弹编号码应为4位数字，请检查！" } },
        { { { 0, "8000" } }, { "号码8000已被物理号0使用，请修改号码区间！" } },
        { { { 0, "8029" } }, { "号码8029已被物理号29使用，请修改号码区间！" } }, // a port not in service
        { { { 0, "9998" } }, { "从9998起的3个号码超出4位，请检查！" } },
        { { { 0, "0800" } }, { "分机弹编号码不能以0开头，请检查！" } },
        { { { 18, "2500" } }, { "叫醒时间设置错误，请检查！" } },
        { { { 18, "0760" } }, { "叫醒时间设置错误，请检查！" } },
        { { { 18, "07:3" } }, { "叫醒时间设置错误，请检查！" } },
        { { { 18, "0700" }, { 19, "300" } }, { "叫醒次数设置错误，请检查！" } },
        { { { 18, "0700" }, { 19, "" } }, { "叫醒次数设置错误，请检查！" } },
        { { { 22, "abc" } }, { "热线方式设置错误，请检查！" } },
        { { { 22, "输入分机号码" } }, { "热线方式设置错误，请检查！" } },
        { { { 22, "9999" } }, { "弹性号码不存在，请核对！", "热线方式分机不存在，请检查！" } },
        { { { 22, "8020" } },
            { "弹性号码超出系统可用端口，请核对！端口是：20", "热线方式分机不存在，请检查！" } },
        { { { 26, "12a" } }, { "转移号码只能由0～9、*和#组成" } },
        { { { 27, "1234567890123456" } }, { "该字符个数只能在0到15之间" } },
        { { { 38, "100" } }, { "参数只能在0到99之间" } },
        { { { 39, "x" } }, { "参数只能在0到99之间" } },
        { { { 41, "10000" } }, { "参数只能在0到9999之间" } },
        { { { 49, "3" } }, { "参数只能在4到240之间" } },
        { { { 50, "123456789" } }, { "该字符个数只能在0到8之间" } },
        { { { 50, "12*" } }, { "单键分机号码只能由数字0～9组成" } },
        { { { 4, "不是属性" } }, { "分机属性设置错误，请检查！" } },
        // An earlier item was fine: what was gathered is discarded.
        { { { 6, "开" }, { 22, "abc" } }, { "热线方式设置错误，请检查！" } },
    };
    for (const Case& c : cases) {
        // A rig per case, since messages add up and a refused dialog leaves the grid disabled for
        // whatever follows.
        ExtBatchRig x;
        EXPECT_FALSE(acceptUnified(
            x.editor(), x.batches, c.ticks, QString::fromLatin1(c.start), QString::fromLatin1(c.end)))
            << c.messages.join(u'|').toStdString();
        EXPECT_EQ(x.r.messages(), c.messages);
        EXPECT_FALSE(x.batches.model->finished()) << "the dialog stays open";
        EXPECT_FALSE(x.editor().gridEnabled());
        EXPECT_TRUE(x.batches.ran.empty());
        // Closing after a refusal has to drop the entries gathered so far and give the grid back,
        // just as closing an untouched dialog does.
        x.batches.model->cancel();
        EXPECT_TRUE(x.batches.ran.empty()) << "取消 afterwards runs nothing";
        EXPECT_TRUE(x.editor().gridEnabled());
        // With a recording engine nothing may reach the send queue, not even from the refused
        // attempt.
        EXPECT_TRUE(x.r.queued().isEmpty());
    }
}

TEST(ExtBatchDialog, ABalanceOutOfRangeIsLeftOutAndTheOtherItemsStillGo)
{
    ExtBatchRig x;
    // The balance is the exception among the value checks: beyond 65535 in either direction it is
    // reported and skipped, and accept() goes on. 70000 is dropped, and item 07 is sent alone.
    ASSERT_TRUE(
        acceptUnified(x.editor(), x.batches, { { 6, "关" }, { ExtBatchDialog::kBalanceIndex, "70000" } },
            QStringLiteral("0"), QStringLiteral("15")));
    EXPECT_EQ(x.r.messages(), QStringList { "押金余额超出最大值，请检查！" });
    EXPECT_EQ(x.batches.last().colContent, QStringList { "0700" });
    EXPECT_TRUE(x.batches.model->finished());

    // The lower limit itself is still accepted, and its sign is kept in the entry.
    ASSERT_TRUE(acceptUnified(x.editor(), x.batches, { { ExtBatchDialog::kBalanceIndex, "-65535" } },
        QStringLiteral("0"), QStringLiteral("15")));
    EXPECT_EQ(x.batches.last().colContent, QStringList { "45-65535" });
    // One above the upper limit, and the single item ticked. Once it is left out the list is
    // empty, so the dialog closes without calling the engine and ran stays at 2.
    ASSERT_TRUE(acceptUnified(x.editor(), x.batches, { { ExtBatchDialog::kBalanceIndex, "65536" } },
        QStringLiteral("0"), QStringLiteral("15")));
    EXPECT_EQ(x.batches.ran.size(), 2u) << "nothing left to run";
    EXPECT_TRUE(x.editor().gridEnabled());
}

TEST(ExtBatchDialog, WithoutAFormNothingOpensAndTheGridStaysEnabled)
{
    // No form is registered on this rig. The button must not leave the grid disabled, as there
    // would be no dialog whose closing could enable it again.
    ExtRig r;
    r.rig->editor.toolbarClick(1);
    EXPECT_TRUE(r.rig->editor.gridEnabled());
    EXPECT_TRUE(r.queued().isEmpty());
}

TEST(TrkBatchDialog, ItemsDefaultsAndTheHuntGroupMainNumber)
{
    PortBatchRig x(TrkTable::kNumber);
    x.editor().toolbarClick(1);
    auto& m = x.batches.model;
    ASSERT_TRUE(m);
    EXPECT_FALSE(x.editor().gridEnabled());
    EXPECT_EQ(m->formName(), "frmTrkBatchPara");
    EXPECT_EQ(m->caption(), "中继参数批处理");
    EXPECT_EQ(m->rangeCaption(), "范围限定（中继物理地址1-32）");
    EXPECT_TRUE(m->hasSelectAll());
    EXPECT_EQ(m->startText(), "1");
    // Trunks are shown from 1, so the default end is the count of 8 itself and not the count less
    // one.
    EXPECT_EQ(m->endText(), "8") << "TrunkCount";
    ASSERT_EQ(m->itemCount(), 29);
    // The list offers the numbers of the extensions, not of the trunks: 64 ports from 8000 make
    // 8063 the last.
    const PortBatchItem& day = m->items()[TrkBatchDialog::kDayOperatorIndex];
    EXPECT_EQ(day.caption, "日服总机");
    EXPECT_EQ(day.box, PortBatchItem::Box::EditableList);
    EXPECT_EQ(day.lines.size(), 64) << "the extensions in service";
    EXPECT_EQ(day.lines.last(), "8063");
    EXPECT_EQ(m->value(TrkBatchDialog::kDayOperatorIndex), "8000");
    EXPECT_EQ(m->items()[26].caption, "外线呼入时长");
    EXPECT_EQ(m->items()[26].lines.front(), "5");
    EXPECT_EQ(m->items()[26].lines.last(), "60");
    EXPECT_EQ(m->value(26), "12");
    EXPECT_EQ(m->value(27), "开");
    EXPECT_EQ(m->items()[3].toolTip, "输入间局字头即可设为间局，清空设为直局");

    // The hunt main number is the mirror image of the deposit sum: enabled in Read mode and
    // disabled in both of the others.
    const int main = TrkBatchDialog::kHuntMainIndex;
    EXPECT_EQ(m->items()[size_t(main)].caption, "连选主号");
    EXPECT_TRUE(m->enabled(main)) << "only when reading";
    m->setChecked(main, true);
    m->setMode(PortBatchDialog::Mode::Replace);
    EXPECT_FALSE(m->enabled(main));
    EXPECT_FALSE(m->checked(main));
    m->setMode(PortBatchDialog::Mode::Unified);
    // Selecting all in Unified mode must pass over the disabled box; otherwise an item that can
    // just be read would end up among the values to send.
    m->selectAll();
    EXPECT_FALSE(m->checked(main));
    m->setMode(PortBatchDialog::Mode::Read);
    EXPECT_TRUE(m->enabled(main));
    EXPECT_FALSE(m->checked(main));

    // Typed numbers are lowered to the 8 trunks and then turned into indexes from 0: 2 to 20
    // becomes 2 to 8 and is handed over as 1 to 7.
    m->setStart(QStringLiteral("2"));
    m->setEnd(QStringLiteral("20"));
    // The boxes ticked by selectAll() survive the change back to Read, so they have to be cleared
    // before the two of interest are chosen.
    m->clearAll();
    m->setChecked(main, true);
    m->setChecked(0, true);
    ASSERT_TRUE(m->accept());
    const PortBatchChoice& c = x.batches.last();
    // The main number was ticked first but its item 31 follows item 09, in the order of the
    // dialog.
    EXPECT_EQ(c.colContent, (QStringList { "09", "31" }));
    EXPECT_EQ(c.nStart, 1) << "trunk numbers from 1";
    EXPECT_EQ(c.nEnd, 7) << "lowered to TrunkCount - 1";
    EXPECT_TRUE(x.editor().gridEnabled());
}

TEST(TrkBatchDialog, UnifiedEntriesAndMessages)
{
    // Three outcomes are told apart: entries were run, the dialog closed with nothing left to run,
    // or it stayed open. A message alone does not decide which, as the operator extensions report
    // and still close.
    struct Case {
        std::vector<Tick> ticks;
        QStringList entries; // empty: nothing to run
        QStringList messages;
        bool keepsOpen = false;
    };
    // Text is trimmed and filled with F to its item's width: " 5 " becomes 5F, an empty office
    // prefix FF, and "0571" sixteen places. An operator extension goes as its port in four decimal
    // digits, so 8012 is port 12 and gives 0012. In the case with 9999, item 20 still goes
    // although item 11 was dropped.
    const std::vector<Case> cases {
        { { { 0, "42" } }, { "0942" }, {} },
        { { { 1, "开" } }, { "0301" }, {} },
        { { { 2, " 5 " } }, { "085F" }, {} },
        { { { 3, "" } }, { "10FF" }, {} },
        { { { 5, "混合" } }, { "0403" }, {} },
        { { { 8 } }, { "13" + QString(32, QLatin1Char('F')) }, {} },
        { { { 11, "抢答" } }, { "1804" }, {} },
        { { { 13, "8012" } }, { "110012" }, {} },
        { { { 14, "" } }, { "12" }, {} }, // cleared, as the grid clears it
        { { { 16, "FSK" } }, { "2801" }, {} },
        { { { 19, "17909" } }, { "2117909FFF" }, {} },
        { { { 22, "7" } }, { "267" }, {} },
        { { { 23, "0571" } }, { "270571FFFFFFFFFFFF" }, {} },
        { { { 26, "20" } }, { "3320" }, {} },
        { { { 27, "关" } }, { "4000" }, {} },
        // An operator extension without a port is told and left out.
        { { { 13, "9999" }, { 15, "开" } }, { "2001" }, { "弹性号码不存在，请核对！" } },
        { { { 14, "8070" } }, {}, { "弹性号码超出系统可用端口，请核对！端口是：70" } },
        { { { 3, "123" } }, {}, { "该字符个数只能在0到2之间" }, true },
        { { { 19, "123456789" } }, {}, { "IP加发号码最长不能超过8位" }, true },
        { { { 23, "12a" } }, {}, { "只能输入数字0～9" }, true },
        { { { 22, "256" } }, {}, { "参数只能在0到255之间" }, true },
    };
    PortBatchRig x(TrkTable::kNumber);
    size_t ran = 0;
    for (const Case& c : cases) {
        // The rig is shared by all cases, so the messages of the round before have to go first.
        x.rig.rig.ui.messages.clear();
        const bool accepted = acceptUnified(x.editor(), x.batches, c.ticks, "1", "8");
        EXPECT_EQ(accepted, !c.keepsOpen) << c.messages.join(u'|').toStdString();
        EXPECT_EQ(x.rig.messages(), c.messages);
        if (!c.entries.isEmpty()) {
            // ran grows just when entries are expected. In the other branch the unchanged count
            // covers both the refused dialogs and those that closed with nothing to run.
            ASSERT_EQ(x.batches.ran.size(), ++ran);
            EXPECT_EQ(x.batches.last().colContent, c.entries);
        } else {
            EXPECT_EQ(x.batches.ran.size(), ran) << "nothing to run";
        }
        if (!accepted) {
            EXPECT_FALSE(x.batches.model->finished());
            // A refused dialog is still open and holds the grid disabled; the next round needs it
            // closed.
            x.batches.model->cancel();
        }
        EXPECT_TRUE(x.editor().gridEnabled());
    }
}

TEST(AccBatchDialog, ItemsRangeAndEntries)
{
    PortBatchRig x(AccTable::kNumber);
    const auto buttons = x.editor().currentTable()->toolbar();
    ASSERT_EQ(buttons[0].caption, "批量处理");
    x.editor().toolbarClick(1);
    auto& m = x.batches.model;
    ASSERT_TRUE(m);
    EXPECT_FALSE(x.editor().gridEnabled());
    EXPECT_EQ(m->formName(), "frmAccountBatchPara");
    EXPECT_EQ(m->caption(), "帐号参数批处理");
    // The caption follows the number of accounts in service, whereas the trunk dialog names 1 to
    // 32 with 8 trunks present.
    EXPECT_EQ(m->rangeCaption(), "范围限定（帐号1-16）") << "the accounts in service";
    EXPECT_FALSE(m->hasSelectAll());
    EXPECT_EQ(m->startText(), "1");
    EXPECT_EQ(m->endText(), "16");
    ASSERT_EQ(m->itemCount(), 8);
    QStringList captions;
    for (const PortBatchItem& it : m->items())
        captions << it.caption;
    EXPECT_EQ(captions,
        (QStringList { "帐号开关", "帐号等级", "漫游范围", "维持时间", "帐号密码", "押金方式", "累计押金",
            "押金余额" }));
    EXPECT_EQ(m->items()[1].lines, PortBatchDialog::numbers(1, 8)) << "the classes the grid takes";
    EXPECT_EQ(m->value(3), "5");
    EXPECT_FALSE(m->enabled(AccBatchDialog::kDepositSumIndex));

    m->setEnd(QStringLiteral("256"));
    // Read mode has this box disabled, so the tick is dropped and no trace of it appears in the
    // entries below.
    m->setChecked(AccBatchDialog::kDepositSumIndex, true);
    m->setChecked(0, true);
    m->setChecked(3, true);
    ASSERT_TRUE(m->accept());
    EXPECT_EQ(x.batches.last().sMode, "Read");
    EXPECT_EQ(x.batches.last().colContent, (QStringList { "01", "05" }));
    EXPECT_EQ(x.batches.last().nStart, 0);
    EXPECT_EQ(x.batches.last().nEnd, 15) << "no further than AccountCount";
    EXPECT_TRUE(x.editor().gridEnabled());

    // An empty sum and a sum of zero are different results: the first means that the box was not
    // ticked, the second that zero was chosen.
    struct Case {
        std::vector<Tick> ticks;
        QStringList entries;
        std::optional<Money> sum;
        QString message; // not empty: refused
    };
    // The accumulated deposit travels in sum alone and adds no entry, unlike the extension
    // dialog's item 44: 100 with the switch off yields just "0100" beside the sum. " 50.5 " is
    // trimmed and follows item 10, giving "1050.5". The keep time takes 5 to 99, so 4 is refused,
    // and a negative balance is refused here though extensions may have one.
    const std::vector<Case> cases {
        { { { 0, "开" } }, { "0101" }, {}, {} },
        { { { 1, "8" } }, { "0208" }, {}, {} },
        { { { 2, "全局漫游" } }, { "04FFFF" }, {}, {} },
        { { { 2, "组内漫游" } }, { "04FF00" }, {}, {} },
        { { { 3, "10" } }, { "0510" }, {}, {} },
        { { { 4 } }, { "06FFFF" }, {}, {} },
        { { { 5, "押金" } }, { "0700" }, {}, {} },
        { { { 5, "非押金" } }, { "07FF" }, {}, {} },
        { { { 7, " 50.5 " } }, { "1050.5" }, {}, {} },
        { { { 6, "100" }, { 0, "关" } }, { "0100" }, Money::fromYuanFen(100, 0), {} },
        { { { 6, "0" } }, {}, Money {}, {} }, // a choice of the deposit alone
        { { { 3, "4" } }, {}, {}, "参数只能在5到99之间" },
        { { { 3, "abc" } }, {}, {}, "参数只能在5到99之间" },
        { { { 6, "10000" } }, {}, {}, "参数只能在0到9999之间" },
        { { { 6, "" } }, {}, {}, "参数只能在0到9999之间" },
        { { { 7, "-1" } }, {}, {}, "参数只能在0到9999之间" },
        { { { 1, "9" } }, {}, {}, "帐号等级设置错误，请检查！" },
    };
    // Starts from the count so far, as the Read above has already run once.
    size_t ran = x.batches.ran.size();
    for (const Case& c : cases) {
        x.rig.rig.ui.messages.clear();
        const bool accepted = acceptUnified(x.editor(), x.batches, c.ticks, "2", "3");
        EXPECT_EQ(accepted, c.message.isEmpty()) << c.message.toStdString();
        EXPECT_EQ(x.rig.messages(), c.message.isEmpty() ? QStringList {} : QStringList { c.message });
        if (accepted) {
            // The engine also runs for an empty entry list when a sum was chosen. Testing the list
            // alone would lose the case of the zero deposit.
            ASSERT_EQ(x.batches.ran.size(), ++ran);
            const PortBatchChoice& got = x.batches.last();
            EXPECT_EQ(got.colContent, c.entries);
            EXPECT_EQ(got.depositSum, c.sum);
            EXPECT_EQ(got.nStart, 1);
            EXPECT_EQ(got.nEnd, 2);
        } else {
            x.batches.model->cancel();
            EXPECT_EQ(x.batches.ran.size(), ran);
        }
        EXPECT_TRUE(x.editor().gridEnabled());
    }
    // Index 1 is the first account of the range 2 to 3, and two cases above chose a sum for it.
    EXPECT_EQ(x.rig.money(1, "CsIniFore"), Money {}) << "the dialog writes no deposit itself";

    x.rig.rig.ui.messages.clear();
    EXPECT_FALSE(acceptUnified(x.editor(), x.batches, {}, "17", "20"));
    EXPECT_EQ(x.rig.messages(), QStringList { "开始端口超出系统可用端口，请检查！" });
    x.batches.model->cancel();
    // Messages are not cleared between the two attempts, hence last().
    EXPECT_FALSE(acceptUnified(x.editor(), x.batches, {}, "0", "3"));
    EXPECT_EQ(x.rig.messages().last(), "请设置开始端口！") << "account numbers start at 1";
    x.batches.model->cancel();
}
