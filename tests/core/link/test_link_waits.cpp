// Pause, WaitForEcho and SendAndConfirm over a transport in memory, with the
// real send and receive ticks running inside the nested event loops.
#include "ScriptedUiServices.h"
#include "WaitFor.h"
#include "app/Clock.h"
#include "app/ProgressWindow.h"
#include "app/Timing.h"
#include "link/FakeTransport.h"
#include "link/LineReceiver.h"
#include "link/LinkWaits.h"
#include "link/SendQueue.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

Timing shortRounds()
{
    Timing t;
    t.echoRoundSec = 0.01;
    t.confirmRetryPauseSec = 0.01;
    return t;
}

class WaitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.setState(LinkTransport::State::Connected);
        queue.setTransport(&link);
        receiver.setTransport(&link);
        receiver.setLineHandler([this](const QString& l) { dispatched << l; });
        receiver.start();
        progress.ShowProgress(100);
        // The clock only moves when a test moves it, so a wait that has seen
        // a line never counts silence. Should a wait never end, this moves
        // the clock far ahead so the test fails instead of hanging.
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            watchdogFired = true;
            clock.advanceMs(3600 * 1000);
        });
        watchdog.start(60000);
    }

    // The exchange: answers each written line by the rule given, checked
    // every few milliseconds.
    void exchangeAnswers(std::function<QByteArray(const QByteArray& written, int nth)> rule)
    {
        QObject::connect(&exchange, &QTimer::timeout, [this, rule] {
            while (m_answered < link.writes.size()) {
                const QByteArray w = link.writes[m_answered];
                ++m_answered;
                link.deliver(rule(w, m_answered));
            }
        });
        exchange.start(5);
    }
    int sentCount(const QString& line) const
    {
        const QByteArray l = (line + QLatin1Char('\r')).toLatin1();
        return int(link.written().count(l)) + int(queue.contents().count(line + QLatin1Char('\r')));
    }

    Timing timing = shortRounds();
    ManualClock clock;
    FakeTransport link;
    SendQueue queue { timing };
    LineReceiver receiver { timing, clock };
    test::ScriptedUiServices ui;
    ProgressWindow progress { ui };
    LinkWaits waits { timing, clock, queue, receiver, progress };
    QStringList dispatched;
    QTimer watchdog;
    QTimer exchange;
    bool watchdogFired = false;

private:
    int m_answered = 0;
};

const QString kSet = QStringLiteral("CC2201000105");

TEST_F(WaitsTest, WaitForEchoIsTrueAtOnceWhenTheEchoHasAlreadyArrived)
{
    link.deliver(kSet.toLatin1() + '\r');
    receiver.tick();
    ASSERT_EQ(receiver.LastReceivedLine(), kSet);

    EXPECT_TRUE(waits.WaitForEcho(kSet));
    EXPECT_EQ(progress.value(), 0); // returned before stepping or waiting
    EXPECT_FALSE(watchdogFired);
}

TEST_F(WaitsTest, WaitForEchoGivesUpWhenTheExchangeIsSilent)
{
    // Nothing ever received.
    EXPECT_FALSE(waits.WaitForEcho(kSet));

    // Another line received, then more than the silence threshold passes.
    link.deliver("CC2101000100\r");
    receiver.tick();
    clock.advanceMs(900);
    EXPECT_FALSE(waits.WaitForEcho(kSet));
    EXPECT_EQ(progress.value(), 1); // the one new line it saw
    EXPECT_FALSE(watchdogFired);
}

TEST_F(WaitsTest, WaitForEchoWaitsWhileOtherLinesArriveAndTheReceiveTickRunsInside)
{
    // Three lines in one read: the receive tick running inside the wait
    // frames them one by one until the echo comes.
    link.deliver("CC2101000100\rCC2101000200\r" + kSet.toLatin1() + '\r');
    EXPECT_TRUE(waits.WaitForEcho(kSet));
    EXPECT_EQ(
        dispatched, (QStringList { QStringLiteral("CC2101000100"), QStringLiteral("CC2101000200"), kSet }));
    EXPECT_GE(progress.value(), 1);
    EXPECT_LE(progress.value(), 2);
    EXPECT_FALSE(watchdogFired);
}

TEST_F(WaitsTest, SendAndConfirmTriesFourTimesThenGivesUp)
{
    EXPECT_FALSE(waits.SendAndConfirm(kSet));
    EXPECT_EQ(sentCount(kSet), 4);
    EXPECT_EQ(progress.value(), 0);
    EXPECT_FALSE(watchdogFired);
}

TEST_F(WaitsTest, SendAndConfirmSucceedsWhenALaterAttemptIsEchoed)
{
    exchangeAnswers([](const QByteArray& w, int nth) { return nth >= 2 ? w : QByteArray("CC1300\r"); });
    EXPECT_TRUE(waits.SendAndConfirm(kSet));
    EXPECT_GE(sentCount(kSet), 2);
    EXPECT_LE(sentCount(kSet), 4);
    EXPECT_EQ(progress.value(), 1); // one step for the confirmed command
    EXPECT_FALSE(watchdogFired);
}

TEST_F(WaitsTest, SendAndConfirmDoesNotTrustAnEchoFromBefore)
{
    link.deliver(kSet.toLatin1() + '\r');
    receiver.tick();
    ASSERT_EQ(receiver.LastReceivedLine(), kSet);
    // The exchange now stays silent: the old echo must not confirm the new command.
    clock.advanceMs(1000);
    EXPECT_FALSE(waits.SendAndConfirm(kSet));
    EXPECT_EQ(sentCount(kSet), 4);
    EXPECT_FALSE(watchdogFired);
}

TEST_F(WaitsTest, APauseInsideAHandlerKeepsSendingButNeverReentersTheReceiveTick)
{
    int bufferedDuringPause = -1;
    receiver.setLineHandler([&](const QString& l) {
        dispatched << l;
        if (dispatched.size() != 1)
            return;
        queue.SendCommand(QStringLiteral("CC0907"));
        waits.Pause(0.3);
        bufferedDuringPause = int(dispatched.size());
    });
    link.deliver("CC2201000105\rCC2202000106\r");
    receiver.tick();
    EXPECT_EQ(bufferedDuringPause, 1); // the second line waited for the next tick
    EXPECT_TRUE(test::waitFor([&] { return link.written().contains("CC0907\r"); }));
    EXPECT_TRUE(test::waitFor([&] { return dispatched.size() == 2; }));
    EXPECT_EQ(dispatched.value(1), QStringLiteral("CC2202000106"));
}

TEST_F(WaitsTest, TheProgressBarWrapsToZeroAtItsMaximum)
{
    progress.ShowProgress(2);
    std::vector<int> values;
    for (int i = 0; i < 4; ++i) {
        progress.SetProgressBarValue();
        values.push_back(progress.value());
    }
    EXPECT_EQ(values, (std::vector<int> { 1, 2, 0, 1 }));
    // Showing it again starts from 0.
    progress.ShowProgress(5);
    EXPECT_EQ(progress.value(), 0);
}

TEST_F(WaitsTest, PauseRunsTheEventLoop)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    waits.Pause(0.05);
    EXPECT_TRUE(ran);
    waits.Pause(0); // returns
    waits.Pause(-1);
}

} // namespace
