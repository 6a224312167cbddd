// The command map: every command queues the save command first, the right
// is tested next, the handler runs last; the rows drive the ribbon.
#include "LogLines.h"
#include "ScriptedUiServices.h"
#include "commands/CommandMap.h"
#include "operators/Operators.h"

#include <QSet>
#include <gtest/gtest.h>
#include <ostream>

namespace quorvel {
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CommandId; failed comparisons then show the ribbon number, such as 5000, instead of the default
// form.
inline void PrintTo(CommandId id, std::ostream* os)
{
    *os << commandNumber(id);
}
} // namespace quorvel

using namespace quorvel;
using namespace quorvel::test;

namespace {

using C = CommandId;

// Gives the tests below the standard command table with handlers that only write to a shared
// trace. The hide step, the queued save command and the handler all append to that one list, so
// comparing it with an expected list checks both which steps ran and in what order.
class CommandMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        map.setBeforeEveryCommand([this] { trace << QStringLiteral("hide"); });
        map.setNotBuilt([this] { trace << QStringLiteral("ready"); });
        for (Command& c : standardCommands()) {
            // The handler captures the number by value, because c is moved into the map two lines
            // later and the handler runs long after this loop.
            const int id = commandNumber(c.id);
            c.handler = [this, id] { trace << QString::number(id); };
            map.add(std::move(c));
        }
    }
    // Builds a new operator on every call, so rights from an earlier login do not carry over. An
    // empty list gives an operator with a name but no rights, which differs from the state before
    // the first call.
    void loginWith(std::initializer_list<Right> rights)
    {
        CurrentOperator op;
        op.name = QStringLiteral("值班员");
        for (Right r : rights)
            op.rights[rightName(r)] = true;
        operators.setCurrent(op);
    }

    // The map takes operators and ui in its initialiser, and its lambda writes to trace, so map is
    // declared last: members are built in this order and destroyed in reverse.
    Operators operators;
    ScriptedUiServices ui;
    QStringList trace;
    CommandMap map { operators, ui, [this](const QString& line) { trace << line; } };
};

} // namespace

TEST_F(CommandMapTest, NobodyLoggedInIsRefusedEveryGuardedCommandButStillSaves)
{
    ASSERT_FALSE(operators.current().loggedIn());
    // These four run without a login. With the 23 rows of the standard table that leaves 19
    // guarded ones, which the final check compares with kRightCount + 1.
    const QSet<CommandId> open = { C::Login, C::TrafficWatch, C::About, C::Exit };
    int guarded = 0;
    for (const Command& c : standardCommands()) {
        trace.clear();
        ui.messages.clear();
        const auto result = map.RunRibbonCommand(c.id);
        if (open.contains(c.id)) {
            EXPECT_EQ(result, CommandMap::RunResult::Ran) << commandNumber(c.id);
            EXPECT_EQ(trace,
                QStringList({ QStringLiteral("hide"), QStringLiteral("CC0907"),
                    QString::number(commandNumber(c.id)) }));
            EXPECT_TRUE(ui.messages.isEmpty());
            continue;
        }
        ++guarded;
        EXPECT_EQ(result, CommandMap::RunResult::Refused) << commandNumber(c.id);
        // The edit box goes and "CC0907" is queued before the right is tested.
        EXPECT_EQ(trace, QStringList({ QStringLiteral("hide"), QStringLiteral("CC0907") }))
            << commandNumber(c.id);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text,
            QStringLiteral("操作权限不够，请向管理员申请权限或登录有相应权限的帐号使用本功能。"));
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
    }
    // Every right guards its own command; 话单管理 also guards 话单告警.
    EXPECT_EQ(guarded, kRightCount + 1);
}

TEST_F(CommandMapTest, EachRightOpensExactlyItsOwnCommand)
{
    // Tries each right alone against all guarded commands. The cast needs the Right values to run
    // from 0 to kRightCount - 1 without gaps.
    for (int r = 0; r < kRightCount; ++r) {
        loginWith({ Right(r) });
        int ran = 0;
        for (const Command& c : map.commands()) {
            // Rows with no right run for any operator, so counting them would spoil the total, and
            // the comparison below would read an absent right.
            if (!c.right)
                continue;
            const bool allowed = map.RunRibbonCommand(c.id) == CommandMap::RunResult::Ran;
            EXPECT_EQ(allowed, *c.right == Right(r)) << commandNumber(c.id);
            // The right guards the command of the same caption (and
            // 话单管理 the call alerts, which belong to the tickets).
            if (allowed && c.id != C::CallAlerts) {
                EXPECT_EQ(c.caption, rightName(Right(r)));
            }
            ran += allowed ? 1 : 0;
        }
        EXPECT_EQ(ran, Right(r) == Right::TicketManage ? 2 : 1) << rightName(Right(r)).toStdString();
    }
}

TEST_F(CommandMapTest, TheTableHoldsTheTwoTabsTheirGroupsAndTheOrder)
{
    EXPECT_EQ(map.tabs(), QStringList({ QStringLiteral("开始"), QStringLiteral("参数设置") }));
    EXPECT_EQ(map.groups(QStringLiteral("开始")), QStringList({ QStringLiteral("常用") }));
    EXPECT_EQ(map.groups(QStringLiteral("参数设置")),
        QStringList({ QStringLiteral("主机参数"), QStringLiteral("费率参数"), QStringLiteral("系统参数") }));
    QList<CommandId> ids;
    for (const Command& c : map.commands())
        ids << c.id;
    EXPECT_EQ(ids,
        QList<CommandId>({ C::Login, C::TrafficWatch, C::TicketManage, C::QuickGrade, C::QuickWakeUp,
            C::WakeUpRecords, C::CallAlerts, C::About, C::Exit, C::SysPara, C::ExtPara, C::AccountPara,
            C::TrunkPara, C::PrefixPara, C::NightService, C::Discount, C::HostRate, C::TicketPrefix,
            C::CommSetup, C::VoiceDownload, C::OnlineUpgrade, C::BackupRestore, C::Permissions }));
    // The ribbon's numbers of the commands, 5000 to 5021 and 5023, each
    // once (5022 is a group's).
    QSet<int> numbers;
    for (const Command& c : map.commands())
        numbers << commandNumber(c.id);
    EXPECT_EQ(numbers.size(), 23);
    // The range 5000 to 5021 holds 22 numbers and 5023 makes 23, so 23 distinct values that all
    // pass this test mean that no permitted number is left out.
    for (int n : numbers)
        EXPECT_TRUE((n >= 5000 && n <= 5021) || n == 5023) << n;
    EXPECT_EQ(map.find(C::Login)->toolTip, QStringLiteral("登录不同帐号管理系统"));
    // The parameter commands show the tables 1 to 9 in ribbon order; the
    // others show none.
    QList<int> tables;
    for (const Command& c : map.commands())
        tables << c.paramTable;
    // Nine rows come before SysPara, which is index 9 and shows table 1; TicketPrefix at index 17
    // shows table 9, and the last five rows return to 0.
    EXPECT_EQ(tables, QList<int>({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0 }));
    QSet<QString> icons;
    for (const Command& c : map.commands())
        icons << c.icon;
    EXPECT_EQ(icons.size(), 23); // one icon of its own per command
}

TEST_F(CommandMapTest, ACommandWithoutAHandlerOnlyShowsReadyAndAnUnknownOneNothing)
{
    // The right has to be granted here, because it is tested before the handler is looked at;
    // without it the result would be Refused and not NotBuilt.
    loginWith({ Right::CommSetup });
    map.setHandler(C::CommSetup, {});
    trace.clear();
    EXPECT_EQ(map.RunRibbonCommand(C::CommSetup), CommandMap::RunResult::NotBuilt);
    EXPECT_EQ(
        trace, QStringList({ QStringLiteral("hide"), QStringLiteral("CC0907"), QStringLiteral("ready") }));
    trace.clear();
    LogLines log("quorvel.app");
    EXPECT_EQ(map.RunRibbonCommand(commandFromNumber(4242)), CommandMap::RunResult::Unknown);
    // The hide step and the save command come before the lookup, so even a number outside the
    // table leaves both in the trace, with no ready step and no message.
    EXPECT_EQ(trace, QStringList({ QStringLiteral("hide"), QStringLiteral("CC0907") }));
    EXPECT_TRUE(ui.messages.isEmpty());
    // The log names a command by its number.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0].text, QStringLiteral("ribbon command 4242 is not in the command map"));
}

TEST_F(CommandMapTest, AddingARowReplacesInPlaceOrAppendsAndIsAnnounced)
{
    int changes = 0;
    // Connected after SetUp has added the standard rows, so the counter sees only the two add
    // calls of this test.
    QObject::connect(&map, &CommandMap::changed, [&] { ++changes; });
    Command extra;
    extra.id = commandFromNumber(6000);
    extra.caption = QStringLiteral("新命令");
    extra.tab = QStringLiteral("参数设置");
    extra.group = QStringLiteral("维护");
    extra.handler = [this] { trace << QStringLiteral("extra"); };
    map.add(extra);
    EXPECT_EQ(map.commands().last().id, commandFromNumber(6000));
    EXPECT_EQ(map.groups(QStringLiteral("参数设置")).last(), QStringLiteral("维护"));
    // Copying the found row keeps its id, and the id decides between replacing and appending:
    // About stays at index 7 under the new caption, while 6000 goes to the end, giving 23 + 1 = 24
    // rows.
    Command renamed = *map.find(C::About);
    renamed.caption = QStringLiteral("关于");
    map.add(renamed);
    EXPECT_EQ(map.commands()[7].caption, QStringLiteral("关于"));
    EXPECT_EQ(map.commands().size(), 24);
    EXPECT_EQ(changes, 2);
    trace.clear();
    EXPECT_EQ(map.RunRibbonCommand(commandFromNumber(6000)), CommandMap::RunResult::Ran);
    EXPECT_EQ(trace.last(), QStringLiteral("extra"));
}

TEST_F(CommandMapTest, PermitsFollowsTheOperatorLoggedInAtTheMomentItIsAsked)
{
    const struct {
        CommandId id;
        std::initializer_list<Right> rights;
        bool permitted;
    } cases[] = {
        { C::NightService, { Right::NightService }, true }, { C::NightService, { Right::Discount }, false },
        { C::TicketManage, { Right::TicketManage }, true }, { C::TicketManage, {}, false },
        { C::TrafficWatch, {}, true },                               // the traffic watch needs no right
        { C::None, {}, true },                                       // shown by no command
        { commandFromNumber(6999), { Right::NightService }, false }, // not in the map
    };
    // Each row logs in again before asking. The last two rows are easy to mix up: None is
    // permitted with no rights at all, while an id absent from the map is denied even to an
    // operator who holds a right.
    for (const auto& c : cases) {
        loginWith(c.rights);
        EXPECT_EQ(map.permits(c.id), c.permitted) << commandNumber(c.id);
    }
    // The same command, another login: the answer changes with it.
    loginWith({ Right::NightService });
    ASSERT_TRUE(map.permits(C::NightService));
    loginWith({ Right::TicketManage });
    EXPECT_FALSE(map.permits(C::NightService));
}

TEST_F(CommandMapTest, TheRunningCommandIsKnownWhileItsHandlerRunsOnly)
{
    loginWith({ Right::TicketManage });
    QList<CommandId> seen;
    map.setHandler(C::TrafficWatch, [&] { seen << map.runningCommand(); });
    // A handler that runs another command gets its own id back afterwards.
    map.setHandler(C::TicketManage, [&] {
        seen << map.runningCommand();
        map.RunRibbonCommand(C::TrafficWatch);
        seen << map.runningCommand();
    });
    EXPECT_EQ(map.runningCommand(), C::None);
    map.RunRibbonCommand(C::TicketManage);
    EXPECT_EQ(seen, QList<CommandId>({ C::TicketManage, C::TrafficWatch, C::TicketManage }));
    EXPECT_EQ(map.runningCommand(), C::None);
    // A refused command never counts as running.
    map.setHandler(C::SysPara, [&] { seen << C::None; });
    map.RunRibbonCommand(C::SysPara);
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(map.runningCommand(), C::None);
}
