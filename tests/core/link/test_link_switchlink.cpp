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

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace quorvel;
using test::waitFor;

namespace {

class SwitchLinkTest : public ::testing::Test {
protected:
    void start(int linkType)
    {
        settings.write(key::LinkType, linkType);
        settings.write(key::LinkHost, QStringLiteral("127.0.0.1"));
        settings.write(key::LinkTcpPort, 5000);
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
        settings.write(key::LinkType, c.linkType);
        settings.write(key::LinkHost, QStringLiteral("127.0.0.1"));
        settings.write(key::LinkTcpPort, 5000);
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

// The exchange closes the TCP connection while the link is up and its tick
// is at the slow pace: the close is an event, and the link connects again
// on the third fast tick after it, not after the silence that follows. The
// slow tick is made longer than the bound, so only the close can bring the
// reconnection within it.
TEST(SwitchLinkTcp, AConnectionClosedByTheExchangeIsReconnectedWithinSeconds)
{
    QTcpServer exchange;
    ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> accepted;
    QObject::connect(&exchange, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = exchange.nextPendingConnection()) {
            accepted << s;
            // Answers every heartbeat.
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (s->readAll().contains("CC0909\r"))
                    s->write("CC0909\r");
            });
        }
    });

    QTemporaryDir dir;
    Settings settings { dir.path() };
    settings.write(key::LinkType, 1);
    settings.write(key::LinkHost, QStringLiteral("127.0.0.1"));
    settings.write(key::LinkTcpPort, exchange.serverPort());
    ManualClock clock; // still: once the exchange has answered, it never falls silent
    Timing timing;
    timing.linkTickSlowMs = 120000;
    test::ScriptedUiServices ui;
    StatusPanes panes;
    SwitchLink link { settings, clock, timing, ui, panes, dir.path() };
    link.start();

    ASSERT_TRUE(
        waitFor([&] { return link.LinkUp() && link.supervisor().interval() == timing.linkTickSlowMs; }));
    ASSERT_EQ(accepted.size(), 1);
    accepted.first()->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return !link.transport()->isConnected(); }));

    constexpr int kBoundMs = 20000; // about 3 s are expected; generous for a busy machine
    EXPECT_TRUE(waitFor([&] { return accepted.size() == 2 && link.transport()->isConnected(); }, kBoundMs))
        << "not reconnected";
    EXPECT_EQ(panes.text(StatusPanes::LinkState), QStringLiteral("交换机已连接"));
    // Connected again, the tick returns to its slow pace.
    EXPECT_TRUE(waitFor([&] { return link.supervisor().interval() == timing.linkTickSlowMs; }, kBoundMs));
    qDeleteAll(accepted);
}

// A flood of status lines with a ticket in every receive tick, on the manual
// clock: each acknowledgement leaves on the tick that framed its ticket, and
// no two lines ever leave within the send tick.
TEST_F(SwitchLinkTest, UnderAFloodEveryAckLeavesOnItsTicketsTickAndThePacingHolds)
{
    std::map<QString, qint64> framedAt; // ticket serial -> when its line was handled
    ASSERT_TRUE(link.registerHandler(65, [&](const QString& l) {
        framedAt[l.mid(4, 2)] = clock.monotonicMs();
        link.SendCommand(QStringLiteral("CC65") + l.mid(4, 2));
    }));
    start(1);
    link.receiver().stop(); // both ticks driven by hand below
    link.sendQueue().setPaceClock(&clock);
    std::vector<std::pair<QString, qint64>> writes;
    QObject::connect(&link.sendQueue(), &SendQueue::lineWritten, [&](const QString& l, quint64, quint64) {
        writes.push_back({ l, clock.monotonicMs() });
    });

    constexpr int kTickets = 40;
    QByteArray statusBurst;
    for (int i = 0; i < 200; ++i)
        statusBurst += "CC1300\r";
    // The first heartbeat leaves in the first tick; the tickets start after it.
    for (qint64 t = 0, ticket = 0; t < (kTickets + 10) * 50; t += 10) {
        if (t % 50 == 0) {
            if (t >= 100 && ticket < kTickets) {
                const QString serial = QStringLiteral("%1").arg(ticket++, 2, 16, QLatin1Char('0')).toUpper();
                fake->deliver(statusBurst + "CC65" + serial.toLatin1() + "240306120005" + QByteArray(70, '0')
                    + '\r' + statusBurst);
            }
            link.receiver().tick();
        }
        link.sendQueue().poll();
        clock.advanceMs(10);
    }

    ASSERT_EQ(framedAt.size(), size_t(kTickets));
    int acks = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(writes[i].second - writes[i - 1].second, timing.sendTickMs)
                << writes[i].first.toStdString();
        }
        if (writes[i].first.startsWith(QLatin1String("CC65"))) {
            ++acks;
            EXPECT_EQ(writes[i].second, framedAt[writes[i].first.mid(4, 2)])
                << "acknowledged on the tick of " << writes[i].first.toStdString();
        }
    }
    EXPECT_EQ(acks, kTickets);
}

} // namespace
