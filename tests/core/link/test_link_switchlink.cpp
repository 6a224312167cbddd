// The link as the session wires it: handlers and hooks on the facade, with
// the real ticks running over a transport in memory.
#include "FakeTransport.h"
#include "ManualClock.h"
#include "ScriptedUiServices.h"
#include "WaitFor.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "app/Timing.h"
#include "link/SwitchLink.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;
using test::waitFor;

namespace {

class SwitchLinkTest : public ::testing::Test {
protected:
    void start(int linkType)
    {
        settings.writeLong(slot::LinkType, linkType);
        settings.writeString(slot::LinkHost, QStringLiteral("127.0.0.1"));
        settings.writeLong(slot::LinkTcpPort, 5000);
        auto t = std::make_unique<FakeTransport>();
        fake = t.get();
        link.start(std::move(t));
        link.supervisor().stop(); // the link tick is driven by hand
    }

    QTemporaryDir dir;
    Settings settings { dir.path() };
    ManualClock clock;
    Timing timing;
    test::ScriptedUiServices ui;
    StatusPanes panes;
    SwitchLink link { settings, clock, timing, ui, panes, dir.path() };
    FakeTransport* fake = nullptr;
};

TEST_F(SwitchLinkTest, HandlersAndMonitorHooksSeeTheTraffic)
{
    QStringList received, sent, extension;
    int polls = 0;
    link.setReceivedLineHook([&](const QString& l) { received << l; });
    link.setSentLineHook([&](const QString& l) { sent << l; });
    link.setForwardPollHook([&] { ++polls; });
    ASSERT_TRUE(link.registerHandler(22, [&](const QString& l) { extension << l; }));
    start(0);

    fake->deliver("xx\r?CC2201000105\r");
    ASSERT_TRUE(waitFor([&] { return extension.size() == 1; }));
    EXPECT_EQ(extension.first(), QStringLiteral("CC2201000105"));
    EXPECT_EQ(received, (QStringList { QStringLiteral("xx"), QStringLiteral("?CC2201000105") }));
    EXPECT_EQ(link.LastReceivedLine(), QStringLiteral("?CC2201000105"));
    EXPECT_GE(polls, 1);

    link.SendCommand(QStringLiteral("CC2201000105"));
    ASSERT_TRUE(waitFor([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent, (QStringList { QStringLiteral("CC0909"), QStringLiteral("CC2201000105") }));
    EXPECT_EQ(fake->written(), QByteArray("CC0909\rCC2201000105\r"));
}

TEST_F(SwitchLinkTest, ARawTransferBypassesTheQueueAndDropsCommands)
{
    start(1);
    ASSERT_TRUE(waitFor([&] { return link.sendQueueContents().isEmpty(); }));
    link.clearSendQueue();
    link.setTransferInProgress(true);
    link.setNetSendComplete(false);
    link.SendCommand(QStringLiteral("CC0909"));
    link.supervisor().tick(); // the heartbeat is dropped as well
    EXPECT_TRUE(link.sendQueueContents().isEmpty());

    EXPECT_EQ(link.writeRaw(QByteArray("\x01\x02\x03", 3)), 3);
    EXPECT_FALSE(link.NetSendComplete());
    fake->completeWrites();
    EXPECT_TRUE(link.NetSendComplete());
    EXPECT_EQ(fake->writes.last(), QByteArray("\x01\x02\x03", 3));

    fake->setState(LinkTransport::State::Closed);
    EXPECT_EQ(link.writeRaw("x"), -1);
}

TEST_F(SwitchLinkTest, ALostLinkIsReopenedEveryThirdTickAndThePortPaneSaysSo)
{
    struct Case {
        int linkType;
        const char* paneWhileLost; // the port pane after the loss, before the third tick
        const char* paneAfter;     // after the third tick has reopened it
    };
    // A serial adapter unplugged and plugged in again is reopened like a
    // dropped TCP connection.
    const std::vector<Case> cases {
        { 0, "串口不可用", "使用串口1" },
        { 1, "使用网络连接：127.0.0.1:5000", "使用网络连接：127.0.0.1:5000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linkType);
        SwitchLink l(settings, clock, timing, ui, panes, dir.path());
        settings.writeLong(slot::LinkType, c.linkType);
        settings.writeString(slot::LinkHost, QStringLiteral("127.0.0.1"));
        settings.writeLong(slot::LinkTcpPort, 5000);
        auto t = std::make_unique<FakeTransport>();
        FakeTransport* f = t.get();
        l.start(std::move(t));
        l.supervisor().stop();
        EXPECT_EQ(f->openCount, 1);
        f->setState(LinkTransport::State::Closed);
        for (int i = 0; i < 2; ++i)
            l.supervisor().tick();
        EXPECT_EQ(f->openCount, 1);
        EXPECT_EQ(panes.text(StatusPanes::LinkPort), QString::fromUtf8(c.paneWhileLost));

        // The third tick: a reopen that fails keeps saying so, the next
        // third tick tries again.
        f->openResult = FakeTransport::OpenResult::Fail;
        l.supervisor().tick();
        EXPECT_EQ(f->openCount, 2);
        EXPECT_FALSE(f->isConnected());
        f->openResult = FakeTransport::OpenResult::Connect;
        for (int i = 0; i < 3; ++i)
            l.supervisor().tick();
        EXPECT_EQ(f->openCount, 3);
        EXPECT_TRUE(f->isConnected());
        EXPECT_EQ(panes.text(StatusPanes::LinkPort), QString::fromUtf8(c.paneAfter));
    }
}

} // namespace
