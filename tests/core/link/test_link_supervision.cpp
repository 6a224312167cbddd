// Supervision by heartbeat: the link tick is called by hand and the clock
// moved by hand.
#include "FakeTransport.h"
#include "ManualClock.h"
#include "app/Clock.h"
#include "app/StatusPanes.h"
#include "app/Timing.h"
#include "link/LinkSupervisor.h"
#include "link/SendQueue.h"
#include "params/SwitchClock.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

const QString kUp = QStringLiteral("交换机已连接");
const QString kDown = QStringLiteral("交换机通讯中断");

class SupervisionTest : public ::testing::Test {
protected:
    explicit SupervisionTest(QDateTime start = QDateTime(QDate(2024, 3, 6), QTime(12, 0, 0)))
        : clock(start)
    { }

    QString pane() const { return panes.text(StatusPanes::LinkState); }
    int queued(const QString& prefix) const
    {
        int n = 0;
        for (const QString& l : queue.contents().split(QLatin1Char('\r'), Qt::SkipEmptyParts))
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }

    Timing timing;
    ManualClock clock;
    StatusPanes panes;
    SendQueue queue { timing };
    LinkSupervisor supervisor { timing, clock, panes, queue };
};

TEST_F(SupervisionTest, UntilTheFirstAnswerTheLinkCountsAsDown)
{
    for (int i = 1; i <= 5; ++i) {
        supervisor.tick();
        // A heartbeat every tick, but while the link holds the queue only one
        // waits in it: the rest of the queue is not held up behind a pile.
        EXPECT_EQ(queued(QStringLiteral("CC0909")), 1);
    }
    queue.SendCommand(QStringLiteral("CC120909")); // ends in the same digits, is not a heartbeat
    queue.SendCommand(QStringLiteral("CC0907"));
    supervisor.tick();
    EXPECT_EQ(queued(QStringLiteral("CC0909")), 1);
    EXPECT_EQ(queue.contents(), QStringLiteral("CC0909\rCC120909\rCC0907\r"));
    EXPECT_FALSE(supervisor.LinkUp());
    EXPECT_FALSE(supervisor.FirstLinkDone());
    EXPECT_EQ(pane(), kDown);
    EXPECT_EQ(supervisor.interval(), 1000);
}

TEST_F(SupervisionTest, ASilenceOf31SecondsIsAliveAnd32IsDown)
{
    struct Case {
        int silenceMs;
        bool up;
    };
    const std::vector<Case> cases { { 0, true }, { 31000, true }, { 31499, true }, { 31500, false },
        { 32000, false }, { 600000, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silenceMs);
        supervisor.markAlive();
        clock.advanceMs(c.silenceMs);
        supervisor.tick();
        EXPECT_EQ(supervisor.LinkUp(), c.up);
        EXPECT_EQ(pane(), c.up ? kUp : kDown);
        EXPECT_EQ(supervisor.interval(), c.up ? 10000 : 1000);
    }
}

TEST_F(SupervisionTest, TheFirstSignOfLifeSynchronisesTheClockOnce)
{
    SwitchClock switchClock(clock, [this](const QString& l) { queue.SendCommand(l); });
    supervisor.setFirstLinkHook([&] { switchClock.SyncSwitchClock(); });

    supervisor.tick();
    EXPECT_EQ(queued(QStringLiteral("CC1201")), 0);
    for (int i = 0; i < 4; ++i) {
        supervisor.markAlive();
        clock.advanceMs(10000);
        supervisor.tick();
    }
    EXPECT_TRUE(supervisor.FirstLinkDone());
    EXPECT_EQ(queued(QStringLiteral("CC1201")), 1);
    EXPECT_EQ(queued(QStringLiteral("CC1202")), 1);
    // Wednesday 6 March 2024, 12:00:10 when the first answer was judged.
    EXPECT_TRUE(queue.contents().contains(QStringLiteral("CC120124030603\rCC1202120010\r")));

    // Down and up again: still only once per run.
    clock.advanceMs(40000);
    supervisor.tick();
    supervisor.markAlive();
    supervisor.tick();
    EXPECT_EQ(queued(QStringLiteral("CC1201")), 1);
}

TEST_F(SupervisionTest, TheThirdTickReconnectsATcpLinkThatIsNotConnected)
{
    FakeTransport tcp;
    supervisor.setReconnectTransport(&tcp);
    int forwardReconnects = 0;
    supervisor.setForwardReconnectHook([&] { ++forwardReconnects; });

    supervisor.tick();
    supervisor.tick();
    EXPECT_EQ(tcp.openCount, 0);
    supervisor.tick();
    EXPECT_EQ(tcp.openCount, 1);
    EXPECT_EQ(tcp.closeCount, 0); // it was closed already
    EXPECT_EQ(forwardReconnects, 1);

    // Still connecting three ticks later: closed first, then connected again.
    tcp.openResult = FakeTransport::OpenResult::StayConnecting;
    tcp.setState(LinkTransport::State::Connecting);
    for (int i = 0; i < 3; ++i)
        supervisor.tick();
    EXPECT_EQ(tcp.closeCount, 1);
    EXPECT_EQ(tcp.openCount, 2);
    EXPECT_EQ(forwardReconnects, 2);

    // Connected: left alone.
    tcp.setState(LinkTransport::State::Connected);
    for (int i = 0; i < 3; ++i)
        supervisor.tick();
    EXPECT_EQ(tcp.openCount, 2);
    EXPECT_EQ(forwardReconnects, 3);
}

TEST_F(SupervisionTest, ForwardingIsConnectedOnEveryTickThatFindsTheLinkAlive)
{
    int connects = 0;
    supervisor.setForwardConnectHook([&] { ++connects; });
    supervisor.tick();
    EXPECT_EQ(connects, 0);
    supervisor.markAlive();
    supervisor.tick();
    supervisor.tick();
    EXPECT_EQ(connects, 2);
}

TEST_F(SupervisionTest, AFailingHookDoesNotStopTheTick)
{
    supervisor.setFirstLinkHook([] { throw std::runtime_error("no clock"); });
    supervisor.markAlive();
    supervisor.tick();
    EXPECT_TRUE(supervisor.FirstLinkDone());
    EXPECT_TRUE(supervisor.LinkUp());
    EXPECT_EQ(pane(), kUp);
}

// The PC's clock reads 23:59:50 when the exchange last answers; the silence
// runs on across midnight and is judged like any other.
class MidnightTest : public SupervisionTest {
protected:
    MidnightTest()
        : SupervisionTest(QDateTime(QDate(2024, 3, 6), QTime(23, 59, 50)))
    { }
};

TEST_F(MidnightTest, ASilenceAcrossMidnightIsMeasuredCorrectly)
{
    supervisor.markAlive();
    clock.advanceMs(20000); // 00:00:10 next day
    ASSERT_EQ(clock.now().time(), QTime(0, 0, 10));
    supervisor.tick();
    EXPECT_TRUE(supervisor.LinkUp());
    clock.advanceMs(11000); // 31 s of silence
    supervisor.tick();
    EXPECT_TRUE(supervisor.LinkUp());
    clock.advanceMs(1000); // 32 s
    supervisor.tick();
    EXPECT_FALSE(supervisor.LinkUp());
    EXPECT_EQ(pane(), kDown);

    // The wall clock being set back (a correction) changes nothing either.
    supervisor.markAlive();
    clock.setNow(QDateTime(QDate(2024, 3, 6), QTime(8, 0, 0)));
    clock.advanceMs(5000);
    supervisor.tick();
    EXPECT_TRUE(supervisor.LinkUp());
}

} // namespace
