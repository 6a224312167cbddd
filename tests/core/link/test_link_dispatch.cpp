// ComDataHandling: what reaches which handler, what counts as a sign of
// life, and that a failing handler fails alone.
#include "ManualClock.h"
#include "ScriptedUiServices.h"
#include "app/Clock.h"
#include "app/ConversionError.h"
#include "app/StatusPanes.h"
#include "app/Timing.h"
#include "link/LinkSupervisor.h"
#include "link/MessageDispatcher.h"
#include "link/SendQueue.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace quorvel;

namespace {

// Compared with the notice text by equality, so a change of wording in the dispatcher has to be
// made here as well.
const QString kUpgradeDone = QStringLiteral("交换机升级完成，请重新进行初始化参数！");

// One dispatcher with its supervisor. Extension echoes (22) are recorded;
// system parameters (12) and night times (17, 18) throw, as handlers facing
// bad input or a failing store do.
struct Rig {
    explicit Rig(test::ScriptedUiServices& ui)
        : dispatcher(ui, supervisor)
    {
        // The handler keeps a pointer to this Rig, so a Rig has to stay where it was built; a copy
        // or move would leave the handler writing to the old object.
        dispatcher.registerHandler(22, [this](const QString& l) { handled << l; });
        dispatcher.registerHandler(
            12, [](const QString& l) { throw ConversionError(QStringLiteral("not hex: ") + l); });
        dispatcher.registerHandler(17, [](const QString&) { throw std::runtime_error("database locked"); });
        // An int is no std::exception, so only a catch-all handler stops it; type 17 covers the
        // ordinary exception path.
        dispatcher.registerHandler(18, [](const QString&) { throw 42; });
    }
    // True once any sign of life has been recorded since the Rig was built; it does not say
    // whether the link is up now.
    bool alive() const { return supervisor.LastAliveTime().has_value(); }

    // The declaration order matters: queue, supervisor and dispatcher each take references to
    // members above them, and C++ builds members in this order whatever the initializer list says.
    Timing timing;
    ManualClock clock;
    StatusPanes panes;
    SendQueue queue { timing };
    LinkSupervisor supervisor { timing, clock, panes, queue };
    MessageDispatcher dispatcher;
    QStringList handled;
};

class DispatchTest : public ::testing::Test {
protected:
    test::ScriptedUiServices ui;
    // Built after ui, which it is given, and before the two references below, which bind to its
    // members.
    Rig rig { ui };
    MessageDispatcher& dispatcher = rig.dispatcher;
    QStringList& handled = rig.handled;
    QString queued() const { return rig.queue.contents(); }
};

struct DispatchCase {
    const char* name;
    QStringList lines;
    // Expected after the last line of the case, so one heartbeat or status line anywhere in the
    // list makes it true.
    bool alive;
    QStringList handled; // what the type-22 handler got
    int upgradeMessages;
};

TEST(Dispatch, LinesReachTheirHandlers)
{
    const std::vector<DispatchCase> cases {
        { "heartbeat answer", { "CC0909" }, true, {}, 0 },
        { "heartbeat answer after '?'", { "?CC0909" }, true, {}, 0 },
        { "heartbeat after another stray character", { "xCC0909" }, false, {}, 0 },
        { "other type 09 line", { "CC0901" }, false, {}, 0 },
        { "heartbeat with a tail", { "CC09090" }, false, {}, 0 },
        { "status line", { "CC1300FF" }, true, {}, 0 },
        { "bare status type", { "CC13" }, true, {}, 0 },
        { "echo", { "CC2201000105" }, false, { "CC2201000105" }, 0 },
        { "echo after '?' loses the '?'", { "?CC2201000105" }, false, { "CC2201000105" }, 0 },
        { "two stray characters", { "??CC2201000105" }, false, {}, 0 },
        { "lower case", { "cc2201000105" }, false, {}, 0 },
        { "unknown type", { "CC9901", "CC00" }, false, {}, 0 },
        { "no type", { "CC", "C", "", "CCA1", "CC2" }, false, {}, 0 },
        { "upgrade finished, each time", { "CC05", "CC0500", "CC05" }, false, {}, 3 },
        { "handlers that throw leave the next line alone",
            { "CC12ZZ", "CC2201000105", "CC1701", "CC2202000106", "CC1801", "CC0909" }, true,
            { "CC2201000105", "CC2202000106" }, 0 },
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, because signs of life, handled lines and notices add up over a
        // Rig's lifetime.
        test::ScriptedUiServices caseUi;
        Rig r(caseUi);
        for (const QString& l : c.lines)
            r.dispatcher.ComDataHandling(l);
        EXPECT_EQ(r.alive(), c.alive);
        EXPECT_EQ(r.handled, c.handled);
        // Told without waiting for the operator, never as a box that holds
        // the receive tick.
        EXPECT_TRUE(caseUi.messages.isEmpty());
        // A wrong count ends the whole test, so the cases after it do not run.
        ASSERT_EQ(caseUi.notices.size(), c.upgradeMessages);
        for (const auto& m : caseUi.notices) {
            EXPECT_EQ(m.text, kUpgradeDone);
            EXPECT_EQ(m.icon, MsgIcon::Warning);
        }
        EXPECT_TRUE(r.queue.contents().isEmpty()); // the dispatcher itself sends nothing
    }
}

TEST_F(DispatchTest, TheMonitorSeesEveryLineRawBeforeAnyCheck)
{
    QStringList seen;
    dispatcher.setMonitorHook([&](const QString& l) { seen << l; });
    const QStringList lines { QStringLiteral("garbage"), QStringLiteral("?CC2201000105"),
        QStringLiteral("CC12ZZ"), QString() };
    for (const QString& l : lines)
        dispatcher.ComDataHandling(l);
    EXPECT_EQ(seen, lines);
    // The same line was seen by the monitor with its '?', and the handler for type 12 threw on the
    // line after it without keeping the empty line from the monitor.
    EXPECT_EQ(handled, QStringList { QStringLiteral("CC2201000105") });
}

TEST_F(DispatchTest, AFailingMonitorDoesNotKeepTheLineFromItsHandler)
{
    int calls = 0;
    dispatcher.setMonitorHook([&](const QString&) {
        // The first line meets a std::exception and the second an int, so both kinds of failure
        // are covered by two calls.
        if (++calls == 1)
            throw std::runtime_error("monitor grid gone");
        throw 42;
    });
    EXPECT_NO_THROW(dispatcher.ComDataHandling(QStringLiteral("CC2201000105")));
    EXPECT_NO_THROW(dispatcher.ComDataHandling(QStringLiteral("CC2202000106")));
    EXPECT_EQ(handled, (QStringList { QStringLiteral("CC2201000105"), QStringLiteral("CC2202000106") }));
}

TEST_F(DispatchTest, TicketsAreAnOrdinaryRegisteredType)
{
    // Before the ticket module registers, a ticket is only logged: no
    // acknowledgement goes out from here.
    dispatcher.ComDataHandling(QStringLiteral("CC6501AB"));
    EXPECT_TRUE(queued().isEmpty());

    QStringList tickets;
    EXPECT_TRUE(dispatcher.registerHandler(65, [&](const QString& l) { tickets << l; }));
    dispatcher.ComDataHandling(QStringLiteral("CC6501AB"));
    dispatcher.ComDataHandling(QStringLiteral("?CC6501AB"));
    // Two entries for three tickets: the one that came before registration is not kept and handed
    // over later.
    EXPECT_EQ(tickets, (QStringList { QStringLiteral("CC6501AB"), QStringLiteral("CC6501AB") }));
    EXPECT_TRUE(queued().isEmpty());
}

TEST_F(DispatchTest, TheDispatchersOwnTypesCannotBeTakenOver)
{
    struct Case {
        int type;
        bool accepted;
    };
    // A type is two decimal digits on the line, so 0 and 99 are the outermost accepted values and
    // -1 and 100 fall just outside; 5, 9 and 13 are handled by the dispatcher itself.
    const std::vector<Case> cases { { 5, false }, { 9, false }, { 13, false }, { -1, false }, { 100, false },
        { 3, true }, { 91, true }, { 0, true }, { 99, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(dispatcher.registerHandler(c.type, [](const QString&) {}), c.accepted);
    }
    // The refused registration for type 9 must leave the built-in handling in place, so the
    // heartbeat still counts as a sign of life.
    dispatcher.ComDataHandling(QStringLiteral("CC0909"));
    EXPECT_TRUE(rig.alive());
    // Type 40 is free and in range, so the refusal comes from the empty handler alone.
    EXPECT_FALSE(dispatcher.registerHandler(40, nullptr));
}

TEST_F(DispatchTest, AHandlerMayReplaceHandlersWhileItRuns)
{
    QStringList seen;
    dispatcher.registerHandler(42, [&](const QString& l) {
        seen << l;
        // Replaces the very handler that is running. The current line is not dispatched again, so
        // CC4201 is recorded once without a prefix, and the new handler takes over from CC4202.
        dispatcher.registerHandler(42, [&](const QString& m) { seen << QStringLiteral("second:") + m; });
    });
    dispatcher.ComDataHandling(QStringLiteral("CC4201"));
    dispatcher.ComDataHandling(QStringLiteral("CC4202"));
    EXPECT_EQ(seen, (QStringList { QStringLiteral("CC4201"), QStringLiteral("second:CC4202") }));
}

} // namespace
