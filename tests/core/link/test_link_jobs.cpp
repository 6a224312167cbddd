// Link jobs over a transport in memory, on a clock that only moves when the
// test moves it. No event loop runs: the test plays the three ticks and the
// exchange itself, 10 ms of clock at a time, so every round of every wait
// happens at a known moment.
#include "FakeTransport.h"
#include "ManualClock.h"
#include "ScriptedUiServices.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "app/Timing.h"
#include "link/SwitchLink.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace quorvel;

namespace {

const QString kSet = QStringLiteral("CC2201000105");
const QString kPortStatus = QStringLiteral("CC910000000000FF00000000FFFFFFFFFFFFFFFF");

// One line the exchange sends, and when.
struct Arrival {
    qint64 atMs;
    QByteArray bytes;
};

class JobsTest : public ::testing::Test {
public:
    // How the exchange answers each line written to it: the lines it sends
    // back, each after a delay.
    using Rule = std::function<std::vector<Arrival>(const QString& written)>;

protected:
    void SetUp() override
    {
        settings.writeLong(slot::LinkType, 1);
        settings.writeString(slot::LinkHost, QStringLiteral("127.0.0.1"));
        settings.writeLong(slot::LinkTcpPort, 5000);
        auto t = std::make_unique<FakeTransport>();
        fake = t.get();
        link.start(std::move(t));
        // The ticks are played by hand.
        link.receiver().stop();
        link.supervisor().stop();
        link.clearSendQueue();
        QObject::connect(
            &link.jobs(), &JobRunner::finished, [this](const JobReport& r) { reports.push_back(r); });
        QObject::connect(&link.jobs(), &JobRunner::progress, [this](int done, int total) {
            progressSeen.push_back({ done, total });
        });
    }

    void exchangeAnswers(Rule rule) { m_rule = std::move(rule); }
    // A line the exchange sends on its own, after the delay.
    void exchangeSends(qint64 afterMs, const QString& line)
    {
        m_arrivals.push_back({ clock.monotonicMs() + afterMs, line.toLatin1() + '\r' });
    }

    // Moves the clock on, 10 ms at a time, playing the ticks on the way: the
    // send and receive ticks every 50 ms, the exchange's answers when due,
    // and the job runner's timer.
    void run(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += 10) {
            clock.advanceMs(10);
            const qint64 now = clock.monotonicMs();
            for (auto it = m_arrivals.begin(); it != m_arrivals.end();) {
                if (it->atMs <= now) {
                    fake->deliver(it->bytes);
                    it = m_arrivals.erase(it);
                } else {
                    ++it;
                }
            }
            if (now % 50 == 0) {
                link.sendQueue().tick();
                answerNewWrites();
                link.receiver().tick();
            }
            link.jobs().poll();
        }
    }
    // Runs until no job runs, for at most boundMs of clock.
    void runToEnd(qint64 boundMs = 60000)
    {
        for (qint64 t = 0; t < boundMs && link.jobs().busy(); t += 10)
            run(10);
    }

    int written(const QString& line) const { return int(m_writeTimes.count(line)); }
    std::vector<qint64> writeTimes(const QString& line) const
    {
        std::vector<qint64> out;
        const auto range = m_writeTimes.equal_range(line);
        for (auto it = range.first; it != range.second; ++it)
            out.push_back(it->second);
        return out;
    }

    QTemporaryDir dir;
    Settings settings { dir.path() };
    ManualClock clock;
    Timing timing;
    test::ScriptedUiServices ui;
    StatusPanes panes;
    SwitchLink link { settings, clock, timing, ui, panes, dir.path() };
    FakeTransport* fake = nullptr;
    std::vector<JobReport> reports;
    std::vector<std::pair<int, int>> progressSeen;

private:
    void answerNewWrites()
    {
        while (m_seenWrites < fake->writes.size()) {
            const QString line = QString::fromLatin1(fake->writes[m_seenWrites]).chopped(1);
            ++m_seenWrites;
            m_writeTimes.insert({ line, clock.monotonicMs() });
            if (!m_rule)
                continue;
            for (Arrival a : m_rule(line)) {
                a.atMs += clock.monotonicMs();
                m_arrivals.push_back(a);
            }
        }
    }

    Rule m_rule;
    std::vector<Arrival> m_arrivals;
    qsizetype m_seenWrites = 0;
    std::multimap<QString, qint64> m_writeTimes;
};

// An exchange that echoes every set command after the delay, then (when
// asked) a status line right behind it.
JobsTest::Rule echoing(qint64 delayMs, std::vector<std::pair<qint64, QString>> behind = {})
{
    return [delayMs, behind](const QString& line) {
        std::vector<Arrival> out;
        if (line == QLatin1String("CC0909"))
            return out;
        out.push_back({ delayMs, line.toLatin1() + '\r' });
        for (const auto& [after, extra] : behind)
            out.push_back({ delayMs + after, extra.toLatin1() + '\r' });
        return out;
    };
}

TEST_F(JobsTest, AnEchoFollowedByOtherLinesConfirmsTheCommandOnce)
{
    struct Case {
        const char* name;
        std::vector<std::pair<qint64, QString>> behind; // lines after the echo
    };
    const std::vector<Case> cases {
        { "echo alone", {} },
        { "a port status line in the same read", { { 0, kPortStatus } } },
        { "a port status line 20 ms later", { { 20, kPortStatus } } },
        { "two lines 40 ms later", { { 40, kPortStatus }, { 40, QStringLiteral("CC2101000100") } } },
        { "status and heartbeat", { { 10, QStringLiteral("CC1300") }, { 30, QStringLiteral("CC0909") } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        exchangeAnswers(echoing(20, c.behind));
        bool result = false;
        LinkJob job(QStringLiteral("测试"));
        job.sendAndConfirm(kSet, [&](bool ok) { result = ok; });
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        runToEnd();
        run(3000); // long enough for any second copy to leave
        EXPECT_TRUE(result);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].end, JobEnd::Completed);
        EXPECT_EQ(reports[0].confirmed, 1);
    }
    // Every case wrote its command exactly once.
    EXPECT_EQ(written(kSet), int(cases.size()));
}

TEST_F(JobsTest, ASilentExchangeGetsFourAttemptsAtTheExchangesPace)
{
    bool result = true;
    LinkJob job(QStringLiteral("测试"));
    job.sendAndConfirm(kSet, [&](bool ok) { result = ok; });
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    runToEnd();
    EXPECT_FALSE(result);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].unconfirmed, 1);
    // Four attempts; each gives up after eleven silent rounds of 0.1 s and
    // pauses 0.2 s before the next one is queued.
    const std::vector<qint64> at = writeTimes(kSet);
    ASSERT_EQ(at.size(), 4u);
    for (std::size_t i = 1; i < at.size(); ++i) {
        const qint64 gap = at[i] - at[i - 1];
        EXPECT_GE(gap, 1300) << "attempt " << i;
        EXPECT_LE(gap, 1400) << "attempt " << i;
    }
    EXPECT_FALSE(link.sendQueue().holds(kSet));
}

TEST_F(JobsTest, OtherLinesKeepTheWaitGoingStatusLinesDoNot)
{
    struct Case {
        const char* name;
        QString chatter; // sent every 300 ms while the command waits
        int expectedWrites;
        bool confirmed;
    };
    const std::vector<Case> cases {
        // Reports that replace the last received line: the exchange is busy,
        // not silent, so the late echo (3.5 s) still confirms the first attempt.
        { "reports", QStringLiteral("CC2101000100"), 1, true },
        // Status lines and heartbeats are no answer: the wait counts silence
        // through them: attempts one and two give up, the echo after 3.5 s
        // confirms attempt three.
        { "status lines", QStringLiteral("CC1300"), 3, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        const int before = written(kSet);
        exchangeAnswers(nullptr);
        for (int i = 1; i <= 15; ++i)
            exchangeSends(300 * i, c.chatter);
        exchangeSends(3500, kSet);
        bool result = false;
        LinkJob job(QStringLiteral("测试"));
        job.sendAndConfirm(kSet, [&](bool ok) { result = ok; });
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        runToEnd();
        EXPECT_EQ(result, c.confirmed);
        EXPECT_EQ(written(kSet) - before, c.expectedWrites);
        run(2000); // the chatter ends before the next case
    }
}

TEST_F(JobsTest, OnlyAnEchoAfterTheWriteConfirmsAndALateEchoInThePauseIsNotSentAgain)
{
    // An echo that arrives while the command still waits behind other lines
    // in the queue is not the answer to it: only an echo after the write
    // confirms. The exchange then stays silent.
    for (int i = 0; i < 3; ++i)
        link.SendCommand(QStringLiteral("CC650%1").arg(i));
    bool result = true;
    LinkJob first(QStringLiteral("测试"));
    first.sendAndConfirm(kSet, [&](bool ok) { result = ok; });
    ASSERT_FALSE(link.jobs().start(std::move(first)).has_value());
    exchangeSends(20, kSet);
    run(100);
    ASSERT_EQ(link.LastReceivedLine(), kSet);
    ASSERT_EQ(written(kSet), 0);
    runToEnd();
    EXPECT_FALSE(result);
    EXPECT_EQ(written(kSet), 4);

    // An echo that comes in the 0.2 s pause after a failed attempt confirms
    // it: no fifth copy goes out.
    const QString other = QStringLiteral("CC2202000106");
    exchangeAnswers([](const QString& line) {
        std::vector<Arrival> out;
        if (line != QLatin1String("CC0909"))
            out.push_back({ 1180, line.toLatin1() + '\r' }); // written + 1.18 s: inside the pause
        return out;
    });
    LinkJob second(QStringLiteral("测试"));
    second.sendAndConfirm(other, [&](bool ok) { result = ok; });
    ASSERT_FALSE(link.jobs().start(std::move(second)).has_value());
    runToEnd();
    EXPECT_TRUE(result);
    EXPECT_EQ(written(other), 1);
}

TEST_F(JobsTest, AnEchoWaitIsTrueAtOnceWhenTheEchoWasTheLastLineReceived)
{
    fake->deliver(kSet.toLatin1() + '\r');
    link.receiver().tick();
    bool result = false;
    LinkJob job(QStringLiteral("测试"));
    job.awaitEcho(kSet, [&](bool ok) { result = ok; });
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    // Started and ended in the same call: no clock had to pass.
    EXPECT_FALSE(link.jobs().busy());
    EXPECT_TRUE(result);
    EXPECT_TRUE(fake->writes.isEmpty());
}

TEST_F(JobsTest, WhileTheLinkIsDownNoUnconfirmedCopyIsLeftInTheQueue)
{
    fake->setState(LinkTransport::State::Closed);
    bool result = true;
    LinkJob job(QStringLiteral("测试"));
    job.sendAndConfirm(kSet, [&](bool ok) { result = ok; });
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    runToEnd();
    EXPECT_FALSE(result);
    EXPECT_FALSE(link.sendQueue().holds(kSet));
    fake->setState(LinkTransport::State::Connected);
    run(500);
    EXPECT_EQ(written(kSet), 0);
}

TEST_F(JobsTest, ClosingTheProgressWindowCancelsTheJobAtItsNextStep)
{
    exchangeAnswers(echoing(20));
    LinkJob job(QStringLiteral("批量读取"));
    std::vector<QString> lines;
    for (int port = 0; port < 10; ++port) {
        lines.push_back(
            QStringLiteral("CC2201%1").arg(port, 4, 16, QLatin1Char('0')).toUpper() + QStringLiteral("05"));
        job.sendAndConfirm(lines.back());
    }
    job.send(QStringLiteral("CC0400"));
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    EXPECT_TRUE(ui.progressShown);
    EXPECT_EQ(ui.progressMaximum, 11);

    // Let two commands be confirmed; a ticket acknowledgement of the
    // receive path waits in the queue beside the job.
    for (int i = 0; i < 500 && written(lines[2]) == 0; ++i)
        run(10);
    ASSERT_EQ(written(lines[2]), 1);
    link.SendCommand(QStringLiteral("CC6501"));

    ui.hideProgress(); // the operator closes the window
    run(20);
    EXPECT_FALSE(link.jobs().busy());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].end, JobEnd::Cancelled);
    run(3000);
    // Nothing after the step it was in went out, nothing of it is queued,
    // and the line that was not its own still left.
    for (std::size_t i = 3; i < lines.size(); ++i)
        EXPECT_EQ(written(lines[i]), 0) << i;
    EXPECT_EQ(written(QStringLiteral("CC0400")), 0);
    EXPECT_EQ(written(QStringLiteral("CC6501")), 1);
    for (const QString& l : link.sendQueue().lines())
        EXPECT_FALSE(l.startsWith(QLatin1String("CC22"))) << l.toStdString();
}

TEST_F(JobsTest, ProgressCountsStepsAndTheWindowFollowsTheJob)
{
    exchangeAnswers(echoing(20));
    LinkJob job(QStringLiteral("上传"));
    job.send(QStringLiteral("CC0600")).sendAndConfirm(kSet).pause(0.06).send(QStringLiteral("CC0601"));
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    EXPECT_TRUE(ui.progressShown);
    runToEnd();
    EXPECT_FALSE(ui.progressShown);
    EXPECT_EQ(progressSeen, (std::vector<std::pair<int, int>> { { 1, 4 }, { 2, 4 }, { 3, 4 }, { 4, 4 } }));
    run(500);
    EXPECT_EQ(written(QStringLiteral("CC0600")), 1);
    EXPECT_EQ(written(QStringLiteral("CC0601")), 1); // queued by a completed job, it still leaves

    // A job that does not show progress leaves the window alone and cannot
    // be cancelled through it.
    LinkJob quiet(QStringLiteral("快速叫醒"));
    quiet.showProgress(false).sendAndConfirm(QStringLiteral("CC2218000012"));
    ASSERT_FALSE(link.jobs().start(std::move(quiet)).has_value());
    EXPECT_FALSE(ui.progressShown);
    runToEnd();
    EXPECT_EQ(reports.back().end, JobEnd::Completed);
}

TEST_F(JobsTest, OneJobAtATimeTheSecondIsRefusedWithTheFirstsName)
{
    LinkJob first(QStringLiteral("提取参数"));
    first.pause(1.0);
    ASSERT_FALSE(link.jobs().start(std::move(first)).has_value());
    LinkJob second(QStringLiteral("保存参数"));
    second.send(QStringLiteral("CC0907"));
    const std::optional<QString> refused = link.jobs().start(std::move(second));
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->contains(QStringLiteral("提取参数")));
    EXPECT_EQ(link.jobs().currentCaption(), QStringLiteral("提取参数"));
    runToEnd();
    run(200);
    EXPECT_EQ(written(QStringLiteral("CC0907")), 0);

    LinkJob third(QStringLiteral("保存参数"));
    third.send(QStringLiteral("CC0907"));
    EXPECT_FALSE(link.jobs().start(std::move(third)).has_value());
    run(200);
    EXPECT_EQ(written(QStringLiteral("CC0907")), 1);
}

TEST_F(JobsTest, JobsStopOnACheckALinkDownOrAFailureWhenAskedTo)
{
    struct Case {
        const char* name;
        std::function<void(LinkJob&)> build;
        bool linkUp;
        int stepsDone;
    };
    const std::vector<Case> cases {
        { "a check says stop",
            [](LinkJob& j) {
                j.send(QStringLiteral("CC0600")).check([] { return false; }).send(QStringLiteral("CC0601"));
            },
            true, 1 },
        { "the link is down", [](LinkJob& j) { j.stopWhenLinkDown().send(QStringLiteral("CC0600")); }, false,
            0 },
        { "a failure under stopOnFailure",
            [](LinkJob& j) { j.stopOnFailure().sendAndConfirm(kSet).send(QStringLiteral("CC0601")); }, true,
            1 },
        { "a step that throws",
            [](LinkJob& j) {
                j.run([] { throw std::runtime_error("broken"); }).send(QStringLiteral("CC0601"));
            },
            true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        if (c.linkUp) {
            link.supervisor().markAlive();
        } else {
            clock.advanceMs(60000);
        }
        link.supervisor().tick();
        ASSERT_EQ(link.LinkUp(), c.linkUp);
        link.clearSendQueue();
        LinkJob job(QStringLiteral("测试"));
        c.build(job);
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        runToEnd();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].end, JobEnd::Stopped);
        EXPECT_EQ(reports[0].stepsDone, c.stepsDone);
        EXPECT_FALSE(link.sendQueue().holds(QStringLiteral("CC0601")));
    }
}

TEST_F(JobsTest, AwaitLineTakesTheFirstMatchingLineEvenWhenOthersFollowAtOnce)
{
    QString got;
    LinkJob job(QStringLiteral("提取参数"));
    job.send(QStringLiteral("CC18FF"))
        .awaitLine([](const QString& l) { return l.startsWith(QLatin1String("CC1802")); },
            [&](const QString& l) { got = l; });
    exchangeAnswers([](const QString& line) {
        std::vector<Arrival> out;
        if (line == QLatin1String("CC18FF")) {
            out.push_back({ 20, QByteArray("CC1801FFFF\r") });
            out.push_back({ 20, QByteArray("CC1802121E\rCC910000000000FF00000000FFFFFFFFFFFFFFFF\r") });
        }
        return out;
    });
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    runToEnd();
    EXPECT_EQ(got, QStringLiteral("CC1802121E"));
    EXPECT_EQ(reports.back().confirmed, 1);
}

} // namespace
