// Link jobs over a transport in memory, on a clock that only moves when the
// test moves it (see JobRig.h): echo waits, cancelling, progress, one job at
// a time, the finally part and the job's context.
#include "JobRig.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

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

const QString kBatchEnd = QStringLiteral("CC0601");
const QString kStatusEnd = QStringLiteral("CC911001");

TEST_F(JobsTest, EveryEndRunsTheFinallyPartAfterTheBodysUnsentLinesAreWithdrawn)
{
    const QString a = QStringLiteral("CC2202000105");
    const QString b = QStringLiteral("CC2203000105");
    const QString open = QStringLiteral("CC0600");
    struct Case {
        const char* name;
        std::function<void(LinkJob&)> body;
        bool exchangeEchoes;
        QString cancelOnceWritten; // the operator closes the window once this line has left ("": at once)
        bool cancels;
        JobEnd end;
        std::vector<QString> written; // every line written from the start, in order
    };
    const std::vector<Case> cases {
        { "completed", [&](LinkJob& j) { j.send(open).sendAndConfirm(kSet); }, true, {}, false,
            JobEnd::Completed, { open, kSet, kStatusEnd, kBatchEnd } },
        // The body's lines still wait in the queue when the window closes:
        // none of them leaves afterwards, the finally lines do.
        { "cancelled before the send tick", [&](LinkJob& j) { j.send(open).send(a).sendAndConfirm(b); }, true,
            {}, true, JobEnd::Cancelled, { kStatusEnd, kBatchEnd } },
        { "cancelled while a confirmation waits",
            [&](LinkJob& j) { j.send(open).sendAndConfirm(kSet).sendAndConfirm(a).sendAndConfirm(b); }, false,
            kSet, true, JobEnd::Cancelled, { open, kSet, kStatusEnd, kBatchEnd } },
        { "a check says stop",
            [&](LinkJob& j) { j.send(open).pause(0.2).check([] { return false; }).send(a); }, true, {}, false,
            JobEnd::Stopped, { open, kStatusEnd, kBatchEnd } },
        { "a failure under stopOnFailure",
            [&](LinkJob& j) { j.stopOnFailure().sendAndConfirm(kSet).send(a); }, false, {}, false,
            JobEnd::Stopped, { kSet, kSet, kSet, kSet, kStatusEnd, kBatchEnd } },
        { "a step that throws",
            [&](LinkJob& j) {
                j.send(open).pause(0.2).run([] { throw std::runtime_error("broken"); }).send(a);
            },
            true, {}, false, JobEnd::Stopped, { open, kStatusEnd, kBatchEnd } },
        // The link counts as down until the exchange has answered once.
        { "the link is down", [&](LinkJob& j) { j.stopWhenLinkDown().send(open); }, true, {}, false,
            JobEnd::Stopped, { kStatusEnd, kBatchEnd } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        exchangeAnswers(c.exchangeEchoes ? echoing(20) : Rule());
        const qint64 from = clock.monotonicMs();
        LinkJob job(QStringLiteral("批量替换"));
        c.body(job);
        job.finally(LinkJob().send(kStatusEnd).send(kBatchEnd));
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        if (c.cancels) {
            for (int i = 0;
                 i < 500 && !c.cancelOnceWritten.isEmpty() && writtenSince(c.cancelOnceWritten, from) == 0;
                 ++i)
                run(10);
            ui.hideProgress(); // the operator closes the window
        }
        runToEnd();
        run(3000); // long enough for anything left in the queue to leave
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].end, c.end);
        EXPECT_EQ(writtenSince(from), c.written);
        EXPECT_TRUE(link.sendQueue().isEmpty());
    }
}

TEST_F(JobsTest, FinallyLinesWaitForTheLinkAndLeaveOnceWhenItReturns)
{
    fake->setState(LinkTransport::State::Closed);
    bool closed = true;
    LinkJob job(QStringLiteral("批量替换"));
    job.sendAndConfirm(kSet).finally(
        LinkJob().send(kBatchEnd).sendAndConfirm(kStatusEnd, [&](bool ok) { closed = ok; }));
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    runToEnd();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(closed);
    // The body's unconfirmed command was taken back; the closing lines stay,
    // each once, in order.
    EXPECT_EQ(link.sendQueue().lines(), (QStringList { kBatchEnd, kStatusEnd }));

    fake->setState(LinkTransport::State::Connected);
    run(500);
    EXPECT_EQ(writtenSince(0), (std::vector<QString> { kBatchEnd, kStatusEnd }));
}

TEST_F(JobsTest, AJobWhoseContextIsDestroyedEndsWithoutRunningItsNextSteps)
{
    const QString first = QStringLiteral("CC2202000105");
    const QString next = QStringLiteral("CC2203000105");
    enum class Destroy { Never, BeforeStart, AfterFirstWrite };
    struct Case {
        const char* name;
        Destroy destroy;
        JobEnd end;
        std::vector<QString> written;
    };
    const std::vector<Case> cases {
        { "the context lives", Destroy::Never, JobEnd::Completed, { first, next, kBatchEnd } },
        { "destroyed before the job starts", Destroy::BeforeStart, JobEnd::Cancelled, { kBatchEnd } },
        { "destroyed while the first command waits for its echo", Destroy::AfterFirstWrite, JobEnd::Cancelled,
            { first, kBatchEnd } },
    };
    exchangeAnswers(echoing(500));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        const qint64 from = clock.monotonicMs();
        auto* context = new QObject;
        bool gone = false;
        int calledAfterGone = 0;
        QObject::connect(context, &QObject::destroyed, [&] { gone = true; });
        // What the steps capture stands for the dialog's own state: touched
        // after the context went, it would be a dangling capture.
        bool result = false;
        bool nextStep = false;
        bool finallyRun = false;
        bool finallyInContext = false;
        const auto touch = [&](bool& flag) {
            flag = true;
            calledAfterGone += gone ? 1 : 0;
        };
        LinkJob job(QStringLiteral("提取参数"));
        job.setContext(context)
            .sendAndConfirm(first, [&](bool) { touch(result); })
            .run([&] { touch(nextStep); })
            .sendAndConfirm(next)
            .finally(LinkJob().send(kBatchEnd).run([&] { finallyRun = true; }).runInContext([&] {
                touch(finallyInContext);
            }));
        if (c.destroy == Destroy::BeforeStart)
            delete context;
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        if (c.destroy == Destroy::AfterFirstWrite) {
            for (int i = 0; i < 500 && writtenSince(first, from) == 0; ++i)
                run(10);
            delete context;
        }
        runToEnd();
        run(2000);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].end, c.end);
        EXPECT_EQ(reports[0].contextGone, c.destroy != Destroy::Never);
        EXPECT_EQ(writtenSince(from), c.written);
        EXPECT_EQ(calledAfterGone, 0);
        EXPECT_TRUE(finallyRun); // the finally part's code runs whatever became of the context
        const bool lived = c.destroy == Destroy::Never;
        EXPECT_EQ(result, lived);
        EXPECT_EQ(nextStep, lived);
        EXPECT_EQ(finallyInContext, lived);
        if (lived)
            delete context;
    }
}

} // namespace
