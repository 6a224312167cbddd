// The windowed confirmed send of a link job (see JobRig.h): several commands
// in flight, each confirmed by its own echo and tried again on its own, the
// lines leaving at the send queue's pace and never more in flight than the
// window allows.
#include "JobRig.h"
#include "app/Conversions.h"

#include <set>

using namespace quorvel;
using namespace quorvel::test;

namespace {

QStringList setLines(int count)
{
    QStringList lines;
    for (int port = 0; port < count; ++port)
        lines << QStringLiteral("CC2203%1").arg(WordToHex(port)) + QStringLiteral("01");
    return lines;
}

class WindowTest : public JobsTest {
protected:
    // Runs one windowed send of the lines and keeps what it reported.
    void runWindow(const QStringList& lines, int window, qint64 boundMs = 120000)
    {
        results.clear();
        LinkJob job(QStringLiteral("批量"));
        job.send(QStringLiteral("CC0600"))
            .sendAndConfirmWindowed(lines, window,
                [this](int index, bool ok) {
                    results.push_back({ index, ok });
                })
            .finally(LinkJob().send(QStringLiteral("CC0601")));
        startedAt = clock.monotonicMs();
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        runToEnd(boundMs);
        ASSERT_FALSE(link.jobs().busy());
    }

    std::vector<std::pair<int, bool>> results;
    qint64 startedAt = 0;
};

} // namespace

TEST_F(WindowTest, CommandsLeaveAtTheQueuesPaceWhileTheirEchoesAreOnTheWay)
{
    struct Case {
        const char* name;
        qint64 echoDelayMs;
        int window;
    };
    // An echo round trip longer than the pacing: one command at a time
    // would take three ticks a command; a window of four keeps every tick busy.
    const std::vector<Case> cases {
        { "echo after 120 ms, window 4", 120, 4 },
        { "echo after 20 ms, window 4", 20, 4 },
        { "echo after 120 ms, window 1", 120, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        progressSeen.clear();
        exchangeAnswers(echoing(c.echoDelayMs));
        const QStringList lines = setLines(24);
        alignToTick();
        runWindow(lines, c.window);

        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].end, JobEnd::Completed);
        EXPECT_EQ(reports[0].confirmed, 24);
        EXPECT_EQ(reports[0].unconfirmed, 0);
        ASSERT_EQ(results.size(), 24u);
        for (const auto& [index, ok] : results)
            EXPECT_TRUE(ok) << index;
        // Every command once, in order, never two lines within 50 ms.
        std::vector<qint64> at;
        for (const QString& line : lines) {
            ASSERT_EQ(writtenSince(line, startedAt), 1) << line.toStdString();
            at.push_back(writeTimes(line).back());
        }
        for (std::size_t i = 1; i < at.size(); ++i)
            EXPECT_GE(at[i] - at[i - 1], 50) << "line " << i;
        // In flight at each write, as the exchange sees it: written before,
        // echo not yet sent back.
        for (std::size_t k = 0; k < at.size(); ++k) {
            int flying = 0;
            for (std::size_t j = 0; j < k; ++j)
                flying += at[j] + c.echoDelayMs > at[k] ? 1 : 0;
            EXPECT_LT(flying, c.window) << "line " << k;
        }
        if (c.window > 1) {
            // At the pace: one line per tick, the last echo a round trip after.
            EXPECT_LE(at.back() - at.front(), 23 * 50 + 50);
        } else {
            EXPECT_GE(at.back() - at.front(), 23 * c.echoDelayMs);
        }
        // Progress counts the commands: the opening line, 24 sets, the closing line.
        ASSERT_FALSE(progressSeen.empty());
        EXPECT_EQ(progressSeen.back(), std::make_pair(26, 26));
        run(3000);
    }
}

TEST_F(WindowTest, ALostEchoIsTriedAgainOnItsOwnAndANeverEchoedLineIsGivenUp)
{
    struct Case {
        const char* name;
        int lostEchoes; // of line 5, from its first attempt on
        int writesOfLine5;
        bool line5Confirmed;
    };
    const std::vector<Case> cases {
        { "first echo lost", 1, 2, true },
        { "three echoes lost", 3, 4, true },
        { "never echoed", 99, 4, false },
    };
    const QStringList lines = setLines(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        auto lost = std::make_shared<int>(c.lostEchoes);
        const QString line5 = lines.at(5);
        exchangeAnswers([line5, lost](const QString& line) {
            std::vector<Arrival> out;
            if (!line.startsWith(QLatin1String("CC2203")))
                return out;
            if (line == line5 && *lost > 0) {
                --*lost;
                return out;
            }
            out.push_back({ 30, line.toLatin1() + '\r' });
            return out;
        });
        alignToTick();
        runWindow(lines, 4);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].end, JobEnd::Completed);
        EXPECT_EQ(reports[0].confirmed, c.line5Confirmed ? 12 : 11);
        EXPECT_EQ(reports[0].unconfirmed, c.line5Confirmed ? 0 : 1);
        ASSERT_EQ(results.size(), 12u);
        std::set<int> seen;
        for (const auto& [index, ok] : results) {
            EXPECT_TRUE(seen.insert(index).second) << "line " << index << " reported twice";
            EXPECT_EQ(ok, index != 5 || c.line5Confirmed) << index;
        }
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(writtenSince(lines.at(i), startedAt), i == 5 ? c.writesOfLine5 : 1) << i;
        EXPECT_FALSE(link.sendQueue().holds(line5));
        run(3000);
    }
}

TEST_F(WindowTest, TheSameLineTwiceIsConfirmedByTwoEchoes)
{
    exchangeAnswers(echoing(120));
    const QString line = setLines(1).front();
    alignToTick();
    runWindow({ line, line, line }, 4);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].confirmed, 3);
    EXPECT_EQ(writtenSince(line, startedAt), 3);
}

TEST_F(WindowTest, ACancelWithdrawsTheLinesNotWrittenAndTheFinallyPartStillRuns)
{
    exchangeAnswers(echoing(30));
    const QStringList lines = setLines(40);
    results.clear();
    LinkJob job(QStringLiteral("批量"));
    job.sendAndConfirmWindowed(lines, 4,
           [this](int index, bool ok) {
               results.push_back({ index, ok });
           })
        .finally(LinkJob().send(QStringLiteral("CC0601")));
    startedAt = clock.monotonicMs();
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    run(500);
    link.jobs().cancel();
    runToEnd();
    run(2000);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].end, JobEnd::Cancelled);
    const std::vector<QString> out = writtenSince(startedAt);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), QStringLiteral("CC0601"));
    const int sets = int(out.size()) - 1;
    EXPECT_GT(sets, 0);
    EXPECT_LT(sets, 40);
    // Nothing of the body left in the queue; no result after the cancel
    // for a line that was never written.
    EXPECT_TRUE(link.sendQueue().isEmpty());
    for (const auto& [index, ok] : results)
        EXPECT_LT(index, sets);
}

TEST_F(WindowTest, AFailureStopsTheJobUnderStopOnFailure)
{
    const QStringList lines = setLines(10);
    const QString never = lines.at(2);
    exchangeAnswers([never](const QString& line) {
        std::vector<Arrival> out;
        if (line.startsWith(QLatin1String("CC2203")) && line != never)
            out.push_back({ 30, line.toLatin1() + '\r' });
        return out;
    });
    LinkJob job(QStringLiteral("批量"));
    job.stopOnFailure().sendAndConfirmWindowed(lines, 4).send(QStringLiteral("CC0400"));
    startedAt = clock.monotonicMs();
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    runToEnd();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].end, JobEnd::Stopped);
    EXPECT_EQ(reports[0].unconfirmed, 1);
    EXPECT_EQ(writtenSince(QStringLiteral("CC0400"), startedAt), 0);
}

TEST_F(WindowTest, UncountedStepsLeaveProgressToTheCommands)
{
    exchangeAnswers(echoing(20));
    LinkJob job(QStringLiteral("批量"));
    int ran = 0;
    job.run([&] { ++ran; })
        .uncounted()
        .sendAndConfirmWindowed(setLines(5), 4)
        .generate([&] {
            LinkJob more;
            more.run([&] { ++ran; }).uncounted().send(QStringLiteral("CC0400"));
            return more;
        })
        .uncounted()
        .finally(LinkJob().run([&] { ++ran; }).uncounted().send(QStringLiteral("CC0601")));
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    runToEnd();
    EXPECT_EQ(ran, 3);
    ASSERT_EQ(reports.size(), 1u);
    // Five sets, "CC0400", "CC0601".
    EXPECT_EQ(reports[0].stepsTotal, 7);
    EXPECT_EQ(reports[0].stepsDone, 7);
    ASSERT_FALSE(progressSeen.empty());
    EXPECT_EQ(progressSeen.back(), std::make_pair(7, 7));
    for (const auto& [done, total] : progressSeen)
        EXPECT_LE(done, total);
}
