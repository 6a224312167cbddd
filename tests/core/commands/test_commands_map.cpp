// The command map: every command queues the save command first, the right
// is tested next, the handler runs last; the rows drive the ribbon.
#include "ScriptedUiServices.h"
#include "commands/CommandMap.h"
#include "operators/Operators.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class CommandMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        map.setBeforeEveryCommand([this] { trace << QStringLiteral("hide"); });
        map.setNotBuilt([this] { trace << QStringLiteral("ready"); });
        for (Command& c : standardCommands()) {
            const int id = c.id;
            c.handler = [this, id] { trace << QString::number(id); };
            map.add(std::move(c));
        }
    }
    void loginWith(std::initializer_list<Right> rights)
    {
        CurrentOperator op;
        op.name = QStringLiteral("值班员");
        for (Right r : rights)
            op.rights[rightName(r)] = true;
        operators.setCurrent(op);
    }

    Operators operators;
    ScriptedUiServices ui;
    QStringList trace;
    CommandMap map { operators, ui, [this](const QString& line) { trace << line; } };
};

} // namespace

TEST_F(CommandMapTest, NobodyLoggedInIsRefusedEveryGuardedCommandButStillSaves)
{
    ASSERT_FALSE(operators.current().loggedIn());
    const QSet<int> open = { 5011, 5007, 5016, 5017 };
    int guarded = 0;
    for (const Command& c : standardCommands()) {
        trace.clear();
        ui.messages.clear();
        const auto result = map.RunRibbonCommand(c.id);
        if (open.contains(c.id)) {
            EXPECT_EQ(result, CommandMap::RunResult::Ran) << c.id;
            EXPECT_EQ(trace,
                QStringList({ QStringLiteral("hide"), QStringLiteral("CC0907"), QString::number(c.id) }));
            EXPECT_TRUE(ui.messages.isEmpty());
            continue;
        }
        ++guarded;
        EXPECT_EQ(result, CommandMap::RunResult::Refused) << c.id;
        // The edit box goes and "CC0907" is queued before the right is tested.
        EXPECT_EQ(trace, QStringList({ QStringLiteral("hide"), QStringLiteral("CC0907") })) << c.id;
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text,
            QStringLiteral("操作权限不够，请向管理员申请权限或登录有相应权限的帐号使用本功能。"));
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
    }
    EXPECT_EQ(guarded, kRightCount);
}

TEST_F(CommandMapTest, EachRightOpensExactlyItsOwnCommand)
{
    for (int r = 0; r < kRightCount; ++r) {
        loginWith({ Right(r) });
        int ran = 0;
        for (const Command& c : map.commands()) {
            if (!c.right)
                continue;
            const bool allowed = map.RunRibbonCommand(c.id) == CommandMap::RunResult::Ran;
            EXPECT_EQ(allowed, *c.right == Right(r)) << c.id;
            // The right guards the command of the same caption.
            if (allowed) {
                EXPECT_EQ(c.caption, rightName(Right(r)));
            }
            ran += allowed ? 1 : 0;
        }
        EXPECT_EQ(ran, 1) << rightName(Right(r)).toStdString();
    }
}

TEST_F(CommandMapTest, TheTableHoldsTheTwoTabsTheirGroupsAndTheOrder)
{
    EXPECT_EQ(map.tabs(), QStringList({ QStringLiteral("开始"), QStringLiteral("参数设置") }));
    EXPECT_EQ(map.groups(QStringLiteral("开始")), QStringList({ QStringLiteral("常用") }));
    EXPECT_EQ(map.groups(QStringLiteral("参数设置")),
        QStringList({ QStringLiteral("主机参数"), QStringLiteral("费率参数"), QStringLiteral("系统参数") }));
    QList<int> ids;
    for (const Command& c : map.commands())
        ids << c.id;
    EXPECT_EQ(ids,
        QList<int>({ 5011, 5007, 5012, 5014, 5015, 5013, 5016, 5017, 5000, 5001, 5002, 5003, 5004, 5005, 5006,
            5008, 5009, 5010, 5019, 5020, 5021, 5018 }));
    EXPECT_EQ(map.find(5011)->toolTip, QStringLiteral("登录不同帐号管理系统"));
    QSet<QString> icons;
    for (const Command& c : map.commands())
        icons << c.icon;
    EXPECT_EQ(icons.size(), 22); // one icon of its own per command
}

TEST_F(CommandMapTest, ACommandWithoutAHandlerOnlyShowsReadyAndAnUnknownOneNothing)
{
    loginWith({ Right::CommSetup });
    map.setHandler(5010, {});
    trace.clear();
    EXPECT_EQ(map.RunRibbonCommand(5010), CommandMap::RunResult::NotBuilt);
    EXPECT_EQ(
        trace, QStringList({ QStringLiteral("hide"), QStringLiteral("CC0907"), QStringLiteral("ready") }));
    trace.clear();
    EXPECT_EQ(map.RunRibbonCommand(4242), CommandMap::RunResult::Unknown);
    EXPECT_EQ(trace, QStringList({ QStringLiteral("hide"), QStringLiteral("CC0907") }));
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(CommandMapTest, AddingARowReplacesInPlaceOrAppendsAndIsAnnounced)
{
    int changes = 0;
    QObject::connect(&map, &CommandMap::changed, [&] { ++changes; });
    Command extra;
    extra.id = 6000;
    extra.caption = QStringLiteral("新命令");
    extra.tab = QStringLiteral("参数设置");
    extra.group = QStringLiteral("维护");
    extra.handler = [this] { trace << QStringLiteral("extra"); };
    map.add(extra);
    EXPECT_EQ(map.commands().last().id, 6000);
    EXPECT_EQ(map.groups(QStringLiteral("参数设置")).last(), QStringLiteral("维护"));
    Command renamed = *map.find(5016);
    renamed.caption = QStringLiteral("关于");
    map.add(renamed);
    EXPECT_EQ(map.commands()[6].caption, QStringLiteral("关于"));
    EXPECT_EQ(map.commands().size(), 23);
    EXPECT_EQ(changes, 2);
    trace.clear();
    EXPECT_EQ(map.RunRibbonCommand(6000), CommandMap::RunResult::Ran);
    EXPECT_EQ(trace.last(), QStringLiteral("extra"));
}

TEST_F(CommandMapTest, PermitsFollowsTheOperatorLoggedInAtTheMomentItIsAsked)
{
    const struct {
        int id;
        std::initializer_list<Right> rights;
        bool permitted;
    } cases[] = {
        { 5005, { Right::NightService }, true }, { 5005, { Right::Discount }, false },
        { 5012, { Right::TicketManage }, true }, { 5012, {}, false },
        { 5007, {}, true },                       // the traffic watch needs no right
        { 0, {}, true },                          // shown by no command
        { 6999, { Right::NightService }, false }, // not in the map
    };
    for (const auto& c : cases) {
        loginWith(c.rights);
        EXPECT_EQ(map.permits(c.id), c.permitted) << c.id;
    }
    // The same command, another login: the answer changes with it.
    loginWith({ Right::NightService });
    ASSERT_TRUE(map.permits(5005));
    loginWith({ Right::TicketManage });
    EXPECT_FALSE(map.permits(5005));
}

TEST_F(CommandMapTest, TheRunningCommandIsKnownWhileItsHandlerRunsOnly)
{
    loginWith({ Right::TicketManage });
    QList<int> seen;
    map.setHandler(5007, [&] { seen << map.runningCommand(); });
    // A handler that runs another command gets its own id back afterwards.
    map.setHandler(5012, [&] {
        seen << map.runningCommand();
        map.RunRibbonCommand(5007);
        seen << map.runningCommand();
    });
    EXPECT_EQ(map.runningCommand(), 0);
    map.RunRibbonCommand(5012);
    EXPECT_EQ(seen, QList<int>({ 5012, 5007, 5012 }));
    EXPECT_EQ(map.runningCommand(), 0);
    // A refused command never counts as running.
    map.setHandler(5000, [&] { seen << -1; });
    map.RunRibbonCommand(5000);
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(map.runningCommand(), 0);
}
