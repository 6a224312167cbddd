// Pacing of the send queue and framing of received lines, over a transport
// that lives in memory. The ticks are called by hand: one call, one tick.
#include "FakeTransport.h"
#include "ManualClock.h"
#include "app/Clock.h"
#include "app/Timing.h"
#include "link/LineReceiver.h"
#include "link/SendQueue.h"

#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace quorvel;

namespace {

class SendQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue.setTransport(&link);
        link.setState(LinkTransport::State::Connected);
    }
    Timing timing;
    FakeTransport link;
    SendQueue queue { timing };
};

TEST_F(SendQueueTest, TwoLinesQueuedTogetherLeaveInTwoTicksInOrderEachWithItsCr)
{
    queue.SendCommand(QStringLiteral("CC0909"));
    queue.SendCommand(QStringLiteral("CC2201000105"));
    EXPECT_EQ(queue.contents(), QStringLiteral("CC0909\rCC2201000105\r"));

    queue.tick();
    ASSERT_EQ(link.writes.size(), 1);
    EXPECT_EQ(link.writes[0], QByteArray("CC0909\r"));
    queue.tick();
    ASSERT_EQ(link.writes.size(), 2);
    EXPECT_EQ(link.writes[1], QByteArray("CC2201000105\r"));
    EXPECT_TRUE(queue.tickEnabled());

    // Nothing left: the tick writes nothing and switches itself off.
    queue.tick();
    EXPECT_EQ(link.writes.size(), 2);
    EXPECT_FALSE(queue.tickEnabled());
    // The next command switches it on again.
    queue.SendCommand(QStringLiteral("CC0907"));
    EXPECT_TRUE(queue.tickEnabled());
}

TEST_F(SendQueueTest, QueueHoldsWhileTheLinkIsDownAndDrainsInOrderOnceUp)
{
    const QStringList lines { QStringLiteral("CC0909"), QStringLiteral("CC0600"),
        QStringLiteral("CC2201000105"), QStringLiteral("CC0601") };
    for (const LinkTransport::State down :
        { LinkTransport::State::Closed, LinkTransport::State::Connecting }) {
        SCOPED_TRACE(int(down));
        link.writes.clear();
        queue.clear();
        link.setState(down);
        for (const QString& l : lines)
            queue.SendCommand(l);
        for (int i = 0; i < 10; ++i)
            queue.tick();
        EXPECT_TRUE(link.writes.isEmpty());
        EXPECT_EQ(queue.contents(), lines.join(QLatin1Char('\r')) + QLatin1Char('\r'));
        EXPECT_TRUE(queue.tickEnabled());

        link.setState(LinkTransport::State::Connected);
        for (int i = 0; i < lines.size(); ++i)
            queue.tick();
        ASSERT_EQ(link.writes.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(link.writes[i], (lines[i] + QLatin1Char('\r')).toLatin1());
        EXPECT_TRUE(queue.contents().isEmpty());
    }
}

TEST_F(SendQueueTest, AFailedOrPartWriteKeepsTheLineUntilTheLinkHasTakenAllOfIt)
{
    queue.SendCommand(QStringLiteral("CC2201000105"));
    queue.SendCommand(QStringLiteral("CC0907"));
    QStringList written;
    QObject::connect(
        &queue, &SendQueue::lineWritten, [&](const QString& l, quint64, quint64) { written << l; });

    // Two refused writes: nothing leaves the queue, nothing is reported as sent.
    link.failingWrites = 2;
    queue.tick();
    queue.tick();
    EXPECT_TRUE(link.writes.isEmpty());
    EXPECT_EQ(queue.lines(), (QStringList { QStringLiteral("CC2201000105"), QStringLiteral("CC0907") }));
    EXPECT_TRUE(written.isEmpty());

    // The link takes five bytes: the rest follows on the next tick, never a
    // second copy of what it took.
    link.acceptAtMost = 5;
    queue.tick();
    EXPECT_EQ(queue.size(), 2);
    queue.tick();
    queue.tick();
    EXPECT_EQ(link.written(), QByteArray("CC2201000105\rCC0907\r"));
    EXPECT_EQ(written, (QStringList { QStringLiteral("CC2201000105"), QStringLiteral("CC0907") }));
    EXPECT_TRUE(queue.isEmpty());
}

TEST_F(SendQueueTest, AnOwnerWithdrawsItsUnsentLinesAndLeavesTheOthers)
{
    constexpr SendQueue::Owner job = 7;
    queue.SendCommand(QStringLiteral("CC6501"));
    const SendQueue::Ticket first = queue.SendCommand(QStringLiteral("CC2201000105"), job);
    queue.SendCommand(QStringLiteral("CC2202000105"), job);
    queue.SendCommand(QStringLiteral("CC0909"));
    EXPECT_TRUE(queue.isQueued(first));

    // A line half written cannot be taken back: the exchange would see a broken line.
    queue.tick(); // CC6501
    link.acceptAtMost = 3;
    queue.tick(); // "CC2" of the first line of the job
    EXPECT_FALSE(queue.withdrawTicket(first));
    EXPECT_EQ(queue.withdraw(job), 1);
    EXPECT_EQ(queue.lines(), (QStringList { QStringLiteral("CC2201000105"), QStringLiteral("CC0909") }));
    EXPECT_EQ(queue.withdraw(SendQueue::kNoOwner), 0);
    for (int i = 0; i < 3; ++i)
        queue.tick();
    EXPECT_EQ(link.written(), QByteArray("CC6501\rCC2201000105\rCC0909\r"));
}

// Acknowledgements of tickets go ahead of the commands waiting, noise
// acknowledgements behind everything; a line half written finishes first.
TEST_F(SendQueueTest, LanesOrderTheLinesAndAHalfWrittenLineFinishesFirst)
{
    using Lane = SendQueue::Lane;
    queue.sendInLane(QStringLiteral("CC65ZZ"), Lane::Noise);
    queue.SendCommand(QStringLiteral("CC2201000105"));
    queue.SendCommand(QStringLiteral("CC0909"));
    queue.sendInLane(QStringLiteral("CC653A"), Lane::Ticket);
    queue.sendInLane(QStringLiteral("CC65Z?"), Lane::Noise);
    queue.sendInLane(QStringLiteral("CC6511"), Lane::Command); // a line kept in BadTicket
    queue.sendInLane(QStringLiteral("CC653B"), Lane::Ticket);
    EXPECT_EQ(queue.lines(),
        (QStringList { "CC653A", "CC653B", "CC2201000105", "CC0909", "CC6511", "CC65ZZ", "CC65Z?" }));

    // The front line half written: a ticket's acknowledgement queued now
    // waits for its rest.
    link.acceptAtMost = 3;
    queue.tick();
    queue.sendInLane(QStringLiteral("CC653C"), Lane::Ticket);
    queue.SendCommand(QStringLiteral("CC0907"));
    EXPECT_EQ(queue.lines(),
        (QStringList { "CC653A", "CC653B", "CC653C", "CC2201000105", "CC0909", "CC6511", "CC0907", "CC65ZZ",
            "CC65Z?" }));
    while (!queue.isEmpty())
        queue.tick();
    EXPECT_EQ(link.written(),
        QByteArray("CC653A\rCC653B\rCC653C\rCC2201000105\rCC0909\rCC6511\rCC0907\rCC65ZZ\rCC65Z?\r"));

    // A half-written line of a later lane still finishes before a ticket's
    // acknowledgement.
    link.writes.clear();
    queue.SendCommand(QStringLiteral("CC2201000105"));
    link.acceptAtMost = 3;
    queue.tick();
    queue.sendInLane(QStringLiteral("CC653D"), Lane::Ticket);
    while (!queue.isEmpty())
        queue.tick();
    EXPECT_EQ(link.written(), QByteArray("CC2201000105\rCC653D\r"));
}

TEST_F(SendQueueTest, AnAcknowledgementWaitingInItsLaneIsNotQueuedTwiceAndNoiseIsBounded)
{
    using Lane = SendQueue::Lane;
    const SendQueue::Ticket ack = queue.sendInLane(QStringLiteral("CC653A"), Lane::Ticket);
    EXPECT_EQ(queue.sendInLane(QStringLiteral("CC653A"), Lane::Ticket), ack);
    queue.SendCommand(QStringLiteral("CC653A")); // SendCommand queues whatever it is given
    for (int i = 0; i < 10 * SendQueue::kNoiseLaneMax; ++i)
        queue.sendInLane(QStringLiteral("CC65Z%1").arg(i % (2 * SendQueue::kNoiseLaneMax)), Lane::Noise);
    EXPECT_EQ(queue.size(), 2 + SendQueue::kNoiseLaneMax);
    EXPECT_EQ(queue.lines().filter(QStringLiteral("CC653A")).size(), 2);
    // Each of twice the lane's room of texts came five times: the first half
    // waits once each, the rest is dropped every time.
    EXPECT_EQ(queue.noiseDropped(), 5 * SendQueue::kNoiseLaneMax);

    // Once its line has left, the same acknowledgement is queued again.
    queue.tick();
    const SendQueue::Ticket again = queue.sendInLane(QStringLiteral("CC653A"), Lane::Ticket);
    EXPECT_NE(again, ack);
    EXPECT_TRUE(queue.isQueued(again));
}

TEST_F(SendQueueTest, NoTransportHoldsTheQueue)
{
    queue.setTransport(nullptr);
    queue.SendCommand(QStringLiteral("CC0909"));
    queue.tick();
    EXPECT_EQ(queue.contents(), QStringLiteral("CC0909\r"));
}

TEST_F(SendQueueTest, SendCommandDuringATransferIsDroppedAndDoesNotEnableTheTick)
{
    queue.tick(); // empty: the tick switches itself off
    ASSERT_FALSE(queue.tickEnabled());
    queue.setTransferInProgress(true);
    queue.SendCommand(QStringLiteral("CC0909"));
    EXPECT_TRUE(queue.contents().isEmpty());
    EXPECT_FALSE(queue.tickEnabled());

    queue.setTransferInProgress(false);
    queue.SendCommand(QStringLiteral("CC0909"));
    EXPECT_EQ(queue.contents(), QStringLiteral("CC0909\r"));
}

TEST_F(SendQueueTest, NetSendCompleteFollowsTheLinkHavingSentEverything)
{
    queue.setNetSendComplete(false);
    queue.SendCommand(QStringLiteral("CC0909"));
    queue.tick();
    EXPECT_FALSE(queue.NetSendComplete());
    Q_EMIT link.bytesWritten(3, false); // part of it left
    EXPECT_FALSE(queue.NetSendComplete());
    link.completeWrites();
    EXPECT_TRUE(queue.NetSendComplete());
}

TEST_F(SendQueueTest, SentLineHookSeesEachLineWithoutItsCr)
{
    QStringList seen;
    queue.setSentLineHook([&](const QString& l) { seen << l; });
    queue.SendCommand(QStringLiteral("CC0909"));
    queue.SendCommand(QString());
    queue.tick();
    queue.tick();
    EXPECT_EQ(seen, (QStringList { QStringLiteral("CC0909"), QString() }));
    EXPECT_EQ(link.writes.value(1), QByteArray("\r")); // an empty command is a lone CR
}

TEST_F(SendQueueTest, AFailingSentLineHookDoesNotStopTheQueue)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
    };
    const std::vector<Case> cases {
        { "standard exception", [] { throw std::runtime_error("monitor grid gone"); } },
        { "anything else", [] { throw 42; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.writes.clear();
        queue.setSentLineHook([&](const QString&) { c.fail(); });
        queue.SendCommand(QStringLiteral("CC0909"));
        queue.SendCommand(QStringLiteral("CC0907"));
        EXPECT_NO_THROW(queue.tick());
        EXPECT_NO_THROW(queue.tick());
        EXPECT_EQ(link.writes, (QList<QByteArray> { "CC0909\r", "CC0907\r" }));
    }
}

// The tick's own timer path (poll) on a manual clock: the exchange's pacing
// holds whatever is queued, and a line queued into a quiet queue leaves at
// once.
class SendPacingTest : public SendQueueTest {
protected:
    void SetUp() override
    {
        SendQueueTest::SetUp();
        queue.setPaceClock(&clock);
        QObject::connect(&queue, &SendQueue::lineWritten, [this](const QString& l, quint64, quint64) {
            writtenAt.push_back({ l, clock.monotonicMs() });
        });
    }
    // Moves the clock in steps of stepMs, polling at every step, as the
    // timer would fire at any moment.
    void run(qint64 ms, qint64 stepMs)
    {
        for (qint64 t = 0; t < ms; t += stepMs) {
            queue.poll();
            clock.advanceMs(stepMs);
        }
    }
    ManualClock clock;
    std::vector<std::pair<QString, qint64>> writtenAt;
};

TEST_F(SendPacingTest, NoTwoLinesWithinTheTickWhateverIsQueued)
{
    for (const qint64 step : { 1, 7, 50, 60 }) {
        SCOPED_TRACE(step);
        writtenAt.clear();
        for (int i = 0; i < 40; ++i)
            queue.SendCommand(QStringLiteral("CC65%1").arg(i, 2, 10, QLatin1Char('0')));
        run(40 * 60 + 200, step);
        ASSERT_EQ(writtenAt.size(), 40u);
        for (size_t i = 1; i < writtenAt.size(); ++i)
            ASSERT_GE(writtenAt[i].second - writtenAt[i - 1].second, timing.sendTickMs) << i;
        for (size_t i = 0; i < writtenAt.size(); ++i)
            ASSERT_EQ(writtenAt[i].first, QStringLiteral("CC65%1").arg(int(i), 2, 10, QLatin1Char('0')));
        if (step <= 50) { // polled often enough, the queue drains at the full rate
            EXPECT_LE(writtenAt.back().second - writtenAt.front().second, 39 * (timing.sendTickMs + step));
        }
        clock.advanceMs(1000);
    }
}

TEST_F(SendPacingTest, ALineQueuedIntoAQuietQueueLeavesAtOnceOrWhenTheTickHasPassed)
{
    struct Case {
        qint64 sinceLastLine; // ms between the last line written and the new one queued
        qint64 leavesAfter;   // ms after it was queued
    };
    for (const Case c :
        { Case { 1000, 0 }, Case { 50, 0 }, Case { 49, 1 }, Case { 20, 30 }, Case { 0, 50 } }) {
        SCOPED_TRACE(c.sinceLastLine);
        writtenAt.clear();
        queue.SendCommand(QStringLiteral("CC0909"));
        queue.poll();
        ASSERT_EQ(writtenAt.size(), 1u);
        clock.advanceMs(c.sinceLastLine);
        const qint64 queuedAt = clock.monotonicMs();
        EXPECT_EQ(queue.waitBeforeNextLine(), c.leavesAfter);
        queue.SendCommand(QStringLiteral("CC6501"));
        run(100, 1);
        ASSERT_EQ(writtenAt.size(), 2u);
        EXPECT_EQ(writtenAt[1].second - queuedAt, c.leavesAfter);
        clock.advanceMs(1000);
    }
}

class LineReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        receiver.setTransport(&link);
        receiver.setLineHandler([this](const QString& l) { dispatched << l; });
        link.setState(LinkTransport::State::Connected);
    }
    Timing timing;
    ManualClock clock;
    FakeTransport link;
    LineReceiver receiver { timing, clock };
    QStringList dispatched;
};

TEST_F(LineReceiverTest, EveryCompleteLineIsDispatchedInOneTickUpToTheBound)
{
    struct Case {
        int lines;
        int firstTick; // dispatched by the first tick
    };
    const int bound = timing.receiveLinesPerTick;
    const std::vector<Case> cases { { 2, 2 }, { bound, bound }, { bound + 7, bound }, { 3 * bound, bound } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        dispatched.clear();
        QByteArray flood;
        for (int i = 0; i < c.lines; ++i)
            flood += "CC22" + QByteArray::number(i) + '\r';
        link.deliver(flood + "CC09");
        receiver.tick();
        ASSERT_EQ(dispatched.size(), c.firstTick);
        EXPECT_EQ(dispatched.first(), QStringLiteral("CC220"));
        EXPECT_EQ(dispatched.last(), QStringLiteral("CC22%1").arg(c.firstTick - 1));
        // The rest follows on the next ticks, in order; the unfinished line waits.
        for (int t = 0; t < 10 && dispatched.size() < c.lines; ++t)
            receiver.tick();
        ASSERT_EQ(dispatched.size(), c.lines);
        for (int i = 0; i < c.lines; ++i)
            ASSERT_EQ(dispatched[i], QStringLiteral("CC22%1").arg(i));
        EXPECT_EQ(receiver.ReceiveBuffer(), QStringLiteral("CC09"));
        receiver.clearBuffer();
    }
}

TEST_F(LineReceiverTest, ATickStopsFramingOnceItsTimeBudgetIsSpent)
{
    timing.receiveTickBudgetMs = 0; // spent after the first line
    link.deliver("CC2201\rCC2202\rCC2203\r");
    receiver.tick();
    EXPECT_EQ(dispatched, QStringList { QStringLiteral("CC2201") });
    receiver.tick();
    receiver.tick();
    EXPECT_EQ(dispatched,
        (QStringList { QStringLiteral("CC2201"), QStringLiteral("CC2202"), QStringLiteral("CC2203") }));
}

TEST_F(LineReceiverTest, ALineArrivingInPiecesIsFramedWhole)
{
    const QByteArray ticket = "CC6501240306120005000000" + QByteArray(64, '0') + '\r';
    struct Case {
        const char* name;
        int piece; // bytes per read
    };
    for (const Case c : { Case { "one character a read", 1 }, Case { "seven a read", 7 },
             Case { "thirty a read", 30 }, Case { "all at once", int(ticket.size()) } }) {
        SCOPED_TRACE(c.name);
        dispatched.clear();
        for (qsizetype at = 0; at < ticket.size(); at += c.piece) {
            link.deliver(ticket.mid(at, c.piece) + (at + c.piece >= ticket.size() ? "CC13" : ""));
            receiver.tick();
        }
        EXPECT_EQ(dispatched, QStringList { QString::fromLatin1(ticket.chopped(1)) });
        EXPECT_EQ(receiver.ReceiveBuffer(), QStringLiteral("CC13"));
        receiver.clearBuffer();
    }
    EXPECT_EQ(receiver.overlongLinesDropped(), 0);
}

TEST_F(LineReceiverTest, ALineLongerThanAnyOfTheExchangeIsDroppedWholeAndTheNextOneFramed)
{
    const QByteArray next = "CC6502240306120005\r";
    struct Case {
        const char* name;
        qsizetype length; // characters before the CR
        qsizetype piece;  // bytes per read (0: all in one read)
        bool dropped;
    };
    const qsizetype limit = timing.maxFramedLineLength;
    const std::vector<Case> cases {
        { "as long as a line may be", limit, 0, false },
        { "one longer", limit + 1, 0, true },
        { "a mebibyte in one read", 1 << 20, 0, true },
        { "a mebibyte in pieces of 64 KiB", 1 << 20, 64 * 1024, true },
        { "a mebibyte in pieces of 200 characters", 1 << 20, 200, true },
        { "longer than the limit, the rest short", 1000, 700, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dispatched.clear();
        receiver.clearBuffer();
        const qint64 droppedBefore = receiver.overlongLinesDropped();
        // A ticket line carrying a mebibyte: its serial must never be acknowledged.
        QByteArray line = "CC6501" + QByteArray(c.length - 6, '7') + '\r';
        line += next;
        const qsizetype piece = c.piece > 0 ? c.piece : line.size();
        for (qsizetype at = 0; at < line.size(); at += piece) {
            link.deliver(line.mid(at, piece));
            receiver.tick();
        }
        for (int i = 0; i < 3; ++i)
            receiver.tick();
        ASSERT_FALSE(dispatched.isEmpty());
        EXPECT_EQ(dispatched.last(), QString::fromLatin1(next.chopped(1)));
        if (c.dropped) {
            EXPECT_TRUE(dispatched.filter(QRegularExpression(QStringLiteral("^CC6501"))).isEmpty())
                << "no part of the long line reached the ticket handler";
            // What followed text emptied for want of a CR is framed as a
            // fresh line when it is short (the exchange started a new one).
            EXPECT_LE(dispatched.size(), 2);
        } else {
            EXPECT_EQ(dispatched,
                (QStringList {
                    QString::fromLatin1(line.left(c.length)), QString::fromLatin1(next.chopped(1)) }));
        }
        EXPECT_EQ(receiver.overlongLinesDropped() - droppedBefore, c.dropped ? 1 : 0)
            << "one record (and one log line) per dropped line";
        EXPECT_TRUE(receiver.ReceiveBuffer().isEmpty());
    }
}

TEST_F(LineReceiverTest, AFloodKeepsTheBufferBoundedDropsTheOldestAndFramesTheNewest)
{
    // Two mebibytes of status lines in one read, then a ticket.
    QByteArray flood;
    const QByteArray status = "CC1300\r";
    while (flood.size() < 2 * 1024 * 1024)
        flood += status;
    const QByteArray ticket = "CC6501240306120005\r";
    link.deliver(flood + ticket);
    int ticks = 0;
    while (!dispatched.contains(QString::fromLatin1(ticket.chopped(1))) && ticks < 1000) {
        receiver.tick();
        ++ticks;
        ASSERT_LE(receiver.ReceiveBuffer().size(), timing.receiveBufferMax);
    }
    EXPECT_EQ(dispatched.last(), QString::fromLatin1(ticket.chopped(1)));
    EXPECT_GT(receiver.droppedForSpace(), 0);
    EXPECT_EQ(receiver.overlongLinesDropped(), 0) << "a flood of short lines is no over-long line";
    EXPECT_LE(dispatched.size() * status.size(), timing.receiveBufferMax + ticket.size())
        << "only what fitted was framed";
    EXPECT_GE(dispatched.size() * status.size(), timing.receiveBufferMax - 3 * status.size())
        << "everything that fitted was framed";
    EXPECT_EQ(dispatched.filter(QStringLiteral("CC1300")).size(), dispatched.size() - 1)
        << "no line cut in two by the drop";
    EXPECT_TRUE(receiver.ReceiveBuffer().isEmpty());
}

TEST_F(LineReceiverTest, ASplitLineIsCompletedByTheNextRead)
{
    link.deliver("CC22010");
    receiver.tick();
    EXPECT_TRUE(dispatched.isEmpty());
    link.deliver("00105\rCC09");
    receiver.tick();
    EXPECT_EQ(dispatched, QStringList { QStringLiteral("CC2201000105") });
    EXPECT_EQ(receiver.ReceiveBuffer(), QStringLiteral("CC09"));
}

TEST_F(LineReceiverTest, OverlongTextWithoutCrIsEmptiedAndALaterCrStartsAFreshLine)
{
    struct Case {
        int length;
        bool kept;
    };
    const std::vector<Case> cases { { 256, true }, { 257, false }, { 300, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        receiver.clearBuffer();
        dispatched.clear();
        link.deliver(QByteArray(c.length, 'A'));
        receiver.tick();
        EXPECT_EQ(receiver.ReceiveBuffer().size(), c.kept ? c.length : 0);
        EXPECT_TRUE(dispatched.isEmpty());

        link.deliver("CC1300\r");
        receiver.tick();
        const QString expected
            = (c.kept ? QString(c.length, QLatin1Char('A')) : QString()) + QStringLiteral("CC1300");
        EXPECT_EQ(dispatched, QStringList { expected });
    }
}

TEST_F(LineReceiverTest, AHalfLineCutOffByALostConnectionIsNotJoinedToTheNextOne)
{
    // The connection drops in the middle of a ticket; the exchange repeats
    // the whole ticket on the new connection.
    struct Case {
        const char* name;
        QByteArray before;    // what arrived on the old connection
        QStringList oldLines; // its complete lines, framed after the reconnect too
    };
    const std::vector<Case> cases {
        { "half a ticket", "CC6501AB12", {} },
        { "complete lines before the half one", "CC2201000105\rCC2202000106\rCC6501AB12",
            { QStringLiteral("CC2201000105"), QStringLiteral("CC2202000106") } },
        { "nothing unfinished", "CC2201000105\r", { QStringLiteral("CC2201000105") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        receiver.clearBuffer();
        dispatched.clear();
        link.deliver(c.before);
        receiver.tick();

        link.setState(LinkTransport::State::Closed);
        receiver.tick();
        link.setState(LinkTransport::State::Connected);
        link.deliver("CC0909\r");
        for (int i = 0; i < 5; ++i)
            receiver.tick();
        EXPECT_EQ(dispatched, c.oldLines + QStringList { QStringLiteral("CC0909") });
        EXPECT_TRUE(receiver.ReceiveBuffer().isEmpty());
    }
}

TEST_F(LineReceiverTest, HeartbeatAndStatusLinesDoNotReplaceTheLastReceivedLine)
{
    struct Case {
        const char* line;
        bool replaces;
    };
    const std::vector<Case> cases {
        { "CC2201000105", true },
        { "CC0909", false },
        { "CC0901", false },
        { "CC1300FF00", false },
        { "CC13", false },
        { "?CC0909", true },
        { "CC6501AB", true },
        { "garbage", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString before = QStringLiteral("CC4201FF");
        link.deliver(before.toLatin1() + '\r');
        receiver.tick();
        ASSERT_EQ(receiver.LastReceivedLine(), before);
        const qint64 firstAt = *receiver.LastReceivedTime();

        clock.advanceMs(1500);
        link.deliver(QByteArray(c.line) + '\r');
        receiver.tick();
        EXPECT_EQ(dispatched.last(), QString::fromLatin1(c.line)); // dispatched either way
        EXPECT_EQ(receiver.LastReceivedLine(), c.replaces ? QString::fromLatin1(c.line) : before);
        EXPECT_EQ(*receiver.LastReceivedTime(), c.replaces ? firstAt + 1500 : firstAt);
    }
}

TEST_F(LineReceiverTest, BytesAreTakenOneCharacterEach)
{
    link.deliver(QByteArray("CC22\xB0\xFF\r"));
    receiver.tick();
    ASSERT_EQ(dispatched.size(), 1);
    EXPECT_EQ(dispatched[0].size(), 6);
    EXPECT_EQ(dispatched[0][4].unicode(), 0xB0);
}

TEST_F(LineReceiverTest, ClosedLinkIsNotReadButTheForwardingPollStillRuns)
{
    QStringList order;
    receiver.setPollHook([&] { order << QStringLiteral("poll"); });
    receiver.setLineHandler([&](const QString& l) { order << l; });
    link.deliver("CC1300\r");
    link.setState(LinkTransport::State::Closed);
    receiver.tick();
    EXPECT_EQ(order, QStringList { QStringLiteral("poll") });

    link.setState(LinkTransport::State::Connected);
    receiver.tick();
    EXPECT_EQ(
        order, (QStringList { QStringLiteral("poll"), QStringLiteral("poll"), QStringLiteral("CC1300") }));
}

TEST_F(LineReceiverTest, AFailingHandlerOrPollDoesNotStopTheNextTick)
{
    receiver.start();
    receiver.setPollHook([] { throw std::runtime_error("forwarding port gone"); });
    receiver.setLineHandler([this](const QString& l) {
        dispatched << l;
        throw std::runtime_error("handler failed");
    });
    link.deliver("CC2201\rCC2202\r");
    receiver.tick();
    receiver.tick();
    EXPECT_EQ(dispatched, (QStringList { QStringLiteral("CC2201"), QStringLiteral("CC2202") }));
    EXPECT_TRUE(receiver.tickEnabled());
}

TEST_F(LineReceiverTest, TheTickIsOffWhileAHandlerRunsAndIsNeverReentered)
{
    receiver.start();
    bool enabledInside = true;
    receiver.setLineHandler([&](const QString& l) {
        dispatched << l;
        enabledInside = receiver.tickEnabled();
        receiver.tick(); // a handler that waits would run the tick's events
    });
    link.deliver("CC2201\rCC2202\r");
    receiver.tick();
    EXPECT_EQ(dispatched, (QStringList { QStringLiteral("CC2201"), QStringLiteral("CC2202") }))
        << "the inner tick framed nothing; the outer one framed both lines in order";
    EXPECT_FALSE(enabledInside);
    EXPECT_TRUE(receiver.tickEnabled());
}

} // namespace
