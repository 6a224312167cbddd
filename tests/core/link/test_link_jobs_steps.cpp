// The steps of a link job beyond sending and echo waits: timed waits that
// keep their bound whatever the exchange sends, collecting until quiet,
// steps built while the job runs, and raw blocks written past the queue.
#include "JobRig.h"
#include "app/Conversions.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kWanted = QStringLiteral("CC1802121E");

bool isWanted(const QString& line)
{
    return line.startsWith(QLatin1String("CC1802"));
}

TEST_F(JobsTest, ATimedWaitKeepsItsBoundWhateverElseTheExchangeSends)
{
    struct Case {
        const char* name;
        qint64 lineAtMs; // when the wanted line comes (-1: never)
        QString chatter; // sent every 300 ms meanwhile ("": none)
        bool matched;
        qint64 endsFrom, endsTo; // when the wait ends, from its start
    };
    const std::vector<Case> cases {
        { "the line at 4.9 s of 5 s", 4900, {}, true, 4900, 4950 },
        { "the line at 4.9 s behind reports", 4900, QStringLiteral("CC2101000100"), true, 4900, 4950 },
        // The echo rule would have given up after about 1.1 s of silence.
        { "no line, a silent exchange", -1, {}, false, 5000, 5010 },
        // ... and would never have given up while reports kept coming.
        { "no line, reports all the time", -1, QStringLiteral("CC2101000100"), false, 5000, 5010 },
        { "the line just after the bound", 5200, {}, false, 5000, 5010 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(1000); // what the previous case left has come
        alignToTick();
        reports.clear();
        if (c.lineAtMs >= 0)
            exchangeSends(c.lineAtMs, kWanted);
        for (int i = 1; !c.chatter.isEmpty() && i <= 20; ++i)
            exchangeSends(300 * i, c.chatter);
        const qint64 from = clock.monotonicMs();
        QString got;
        std::optional<bool> result;
        qint64 endedAt = -1;
        LinkJob job(QStringLiteral("提取参数"));
        job.awaitLineFor(
            5.0, isWanted, [&](const QString& l) { got = l; },
            [&](bool ok) {
                result = ok;
                endedAt = clock.monotonicMs() - from;
            });
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        runToEnd();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.matched);
        EXPECT_EQ(got, c.matched ? kWanted : QString());
        EXPECT_GE(endedAt, c.endsFrom);
        EXPECT_LE(endedAt, c.endsTo);
        EXPECT_EQ(reports.back().confirmed, c.matched ? 1 : 0);
        run(6000); // the chatter ends before the next case
    }
}

TEST_F(JobsTest, CollectingEndsAQuietTimeAfterTheLastMatchOrAtItsBound)
{
    struct Case {
        const char* name;
        std::vector<qint64> matchesAtMs; // wanted lines, from the start
        double quietSec;
        double boundSec;
        int collected;
        qint64 endsFrom, endsTo;
    };
    std::vector<qint64> steady;
    for (int i = 1; i <= 60; ++i)
        steady.push_back(300 * i);
    const std::vector<Case> cases {
        { "three lines, then quiet", { 500, 1000, 1500 }, 1.0, 10.0, 3, 2500, 2550 },
        { "nothing at all", {}, 1.0, 10.0, 0, 1000, 1010 },
        { "lines that never stop", steady, 1.0, 3.0, 10, 3000, 3010 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(20000); // what the previous case left has come
        alignToTick();
        reports.clear();
        for (qint64 at : c.matchesAtMs)
            exchangeSends(at, kWanted);
        // Other lines all the time do not keep it going.
        for (int i = 1; i <= 40; ++i)
            exchangeSends(200 * i, QStringLiteral("CC2101000100"));
        const qint64 from = clock.monotonicMs();
        int handed = 0;
        int counted = -1;
        qint64 endedAt = -1;
        LinkJob job(QStringLiteral("提取参数"));
        job.collectUntilQuiet(
            isWanted, [&](const QString&) { ++handed; }, c.quietSec, c.boundSec,
            [&](int lines) {
                counted = lines;
                endedAt = clock.monotonicMs() - from;
            });
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        runToEnd();
        EXPECT_EQ(counted, c.collected);
        EXPECT_EQ(handed, c.collected);
        EXPECT_GE(endedAt, c.endsFrom);
        EXPECT_LE(endedAt, c.endsTo);
        EXPECT_EQ(reports.back().unconfirmed, c.collected == 0 ? 1 : 0);
    }
}

TEST_F(JobsTest, ALoopOverPortsIsBuiltWhenReachedAndTheTotalGrowsByItsSteps)
{
    exchangeAnswers(echoing(20));
    int ports = 0;
    int built = 0;
    LinkJob job(QStringLiteral("批量替换"));
    job.pause(0.1)
        .run([&] { ports = 10; }) // the count the exchange reported meanwhile
        .each([&] { return ports; },
            [&](int port) {
                ++built;
                return LinkJob().sendAndConfirm(
                    QStringLiteral("CC2201") + WordToHex(port) + QStringLiteral("05"));
            })
        .send(QStringLiteral("CC0400"));
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    EXPECT_EQ(built, 0);
    EXPECT_EQ(ui.progressMaximum, 4);
    runToEnd();
    run(200);

    EXPECT_EQ(built, 10);
    std::vector<QString> expected;
    for (int port = 0; port < 10; ++port)
        expected.push_back(QStringLiteral("CC2201") + WordToHex(port) + QStringLiteral("05"));
    expected.push_back(QStringLiteral("CC0400"));
    EXPECT_EQ(writtenSince(0), expected);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].end, JobEnd::Completed);
    EXPECT_EQ(reports[0].stepsTotal, 14);
    EXPECT_EQ(reports[0].stepsDone, 14);
    EXPECT_EQ(reports[0].confirmed, 10);
    // The window's maximum followed the total; done never passed it.
    EXPECT_EQ(ui.progressMaximum, 14);
    for (const auto& [done, total] : progressSeen)
        EXPECT_LE(done, total);
    EXPECT_EQ(progressSeen.back(), std::make_pair(14, 14));
}

TEST_F(JobsTest, ARetryUntilAcknowledgedStopsAtTheAcknowledgement)
{
    const QString request = QStringLiteral("CC5101");
    const QString ack = QStringLiteral("CC5100");
    struct Case {
        const char* name;
        int ackedRequest; // the request the exchange acknowledges (0: none)
        int requests;
        bool acknowledged;
        JobEnd end; // under stopOnFailure
    };
    const std::vector<Case> cases {
        { "acknowledged at once", 1, 1, true, JobEnd::Completed },
        { "acknowledged on the third request", 3, 3, true, JobEnd::Completed },
        { "never acknowledged", 0, 5, false, JobEnd::Stopped },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(2000);
        reports.clear();
        progressSeen.clear();
        int requests = 0;
        exchangeAnswers([&](const QString& line) {
            std::vector<Arrival> out;
            if (line == request && ++requests == c.ackedRequest)
                out.push_back({ 30, ack.toLatin1() + '\r' });
            return out;
        });
        const qint64 from = clock.monotonicMs();
        bool acked = false;
        std::optional<bool> result;
        LinkJob job(QStringLiteral("保存参数"));
        job.stopOnFailure()
            .repeatUntil(
                LinkJob().send(request).awaitLineFor(
                    1.0, [&](const QString& l) { return l == ack; }, [&](const QString&) { acked = true; }),
                [&] { return acked; }, 5, [&](bool ok) { result = ok; })
            .send(QStringLiteral("CC0400"));
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        runToEnd();
        run(200);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(result, std::optional<bool>(c.acknowledged));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].end, c.end);
        // The rounds' own waits are not counted: only the repeat's result.
        EXPECT_EQ(reports[0].confirmed, c.acknowledged ? 1 : 0);
        EXPECT_EQ(reports[0].unconfirmed, c.acknowledged ? 0 : 1);
        EXPECT_EQ(reports[0].stepsTotal, 2);
        std::vector<QString> expected(std::size_t(c.requests), request);
        if (c.acknowledged)
            expected.push_back(QStringLiteral("CC0400")); // the job went on
        EXPECT_EQ(writtenSince(from), expected);
    }
}

TEST_F(JobsTest, ARawBlockLeavesPastTheQueueAndTheStepWaitsUntilItIsSent)
{
    const QByteArray block("\x55\xAA\x01\x02\x03\x04\x05\x06", 8);
    struct Case {
        const char* name;
        bool connected;
        qint64 acceptFirst; // bytes the link takes of the first write (-1: all)
        qint64 sentAfterMs; // when the link reports everything sent (-1: never)
        bool sent;
        qint64 endsFrom, endsTo;
    };
    const std::vector<Case> cases {
        { "the link reports it sent", true, -1, 300, true, 300, 310 },
        { "taken in two pieces", true, 3, 300, true, 300, 310 },
        { "never sent", true, -1, -1, false, 2000, 2010 },
        { "the link is not connected", false, -1, -1, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->setState(c.connected ? LinkTransport::State::Connected : LinkTransport::State::Closed);
        fake->completeWrites();
        fake->acceptAtMost = c.acceptFirst;
        const qsizetype writesBefore = fake->writes.size();
        link.SendCommand(QStringLiteral("CC0400")); // a line of the queue meanwhile
        const qint64 from = clock.monotonicMs();
        std::optional<bool> result;
        qint64 endedAt = -1;
        LinkJob job(QStringLiteral("语音下载"));
        job.writeRaw(block, 2.0, [&](bool ok) {
            result = ok;
            endedAt = clock.monotonicMs() - from;
        });
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        for (int i = 0; i < 1000 && link.jobs().busy(); ++i) {
            run(10);
            if (c.sentAfterMs >= 0 && clock.monotonicMs() - from == c.sentAfterMs)
                fake->completeWrites();
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.sent);
        EXPECT_GE(endedAt, c.endsFrom);
        EXPECT_LE(endedAt, c.endsTo);
        QByteArray raw;
        for (qsizetype i = writesBefore; i < fake->writes.size(); ++i) {
            if (fake->writes[i] != QByteArray("CC0400\r"))
                raw += fake->writes[i];
        }
        // Written whole, once, without a CR, beside the queue's own line.
        EXPECT_EQ(raw, c.connected ? block : QByteArray());
        fake->setState(LinkTransport::State::Connected);
        run(200);
        EXPECT_TRUE(link.sendQueue().isEmpty());
    }
}

TEST_F(JobsTest, APacedUploadCountsItsPauseFromEachLinesWrite)
{
    // Each line is queued just after a send tick, so the tick writes it
    // 40 ms after it was queued: a pause counted from the queueing would let
    // the next line leave only 50 ms after it.
    run(100);
    alignToTick();
    run(10);
    LinkJob job(QStringLiteral("下传全部综合参数"));
    QStringList lines;
    for (int i = 0; i < 6; ++i) {
        lines << QStringLiteral("CC12%1").arg(i + 13) + QStringLiteral("05");
        job.send(lines.back()).paceAfterWrite(0.06);
    }
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    runToEnd(5000);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back().end, JobEnd::Completed);
    std::vector<qint64> at;
    for (const QString& l : lines) {
        ASSERT_EQ(written(l), 1) << l.toStdString();
        at.push_back(writeTimes(l).front());
    }
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], 60) << "line " << i;
}

} // namespace
