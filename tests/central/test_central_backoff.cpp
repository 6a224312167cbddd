// quorvel-ship's waits between attempts, on a clock that moves only when
// told to: doubling up to the longest, back to the shortest after a success,
// the longest at once after a refused login, and measured on the monotonic
// counter alone.
#include "ManualClock.h"

#include "central/Backoff.h"

#include <gtest/gtest.h>
#include <vector>

using namespace quorvel;
using namespace quorvel::central;

namespace {

enum class Event { Failed, FailedForLong, Succeeded };

TEST(CentralBackoff, WaitsDoubleUpToTheLongestAndStartAgainAfterASuccess)
{
    struct Case {
        const char* name;
        qint64 first, longest;
        std::vector<Event> events;
        std::vector<qint64> waits; // what each Failed / FailedForLong returned
    };
    using E = Event;
    const std::vector<Case> cases = {
        { "doubling-to-the-cap", 1000, 60000,
            { E::Failed, E::Failed, E::Failed, E::Failed, E::Failed, E::Failed, E::Failed, E::Failed },
            { 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000 } },
        { "success-starts-afresh", 1000, 60000, { E::Failed, E::Failed, E::Failed, E::Succeeded, E::Failed },
            { 1000, 2000, 4000, 1000 } },
        { "refused-login-waits-longest", 1000, 60000,
            { E::Failed, E::FailedForLong, E::Failed, E::Succeeded, E::Failed },
            { 1000, 60000, 60000, 1000 } },
        // --retry-max-ms below a second: the first wait is the longest too.
        { "longest-below-the-first", 1000, 300, { E::Failed, E::Failed, E::Succeeded, E::Failed },
            { 300, 300, 300 } },
        { "odd-cap", 100, 250, { E::Failed, E::Failed, E::Failed }, { 100, 200, 250 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        Backoff backoff(clock, c.first, c.longest);
        std::vector<qint64> waits;
        for (const Event e : c.events) {
            if (e == Event::Failed)
                waits.push_back(backoff.failed());
            else if (e == Event::FailedForLong)
                waits.push_back(backoff.failedForLong());
            else
                backoff.succeeded();
        }
        EXPECT_EQ(waits, c.waits);
    }
}

TEST(CentralBackoff, AWaitEndsOnTheMonotonicCounterWhateverThePcTimeDoes)
{
    ManualClock clock;
    Backoff backoff(clock, 1000, 60000);
    EXPECT_EQ(backoff.remainingMs(), 0) << "nothing to wait for before a failure";
    EXPECT_EQ(backoff.failed(), 1000);
    EXPECT_EQ(backoff.remainingMs(), 1000);
    clock.advanceMs(400);
    EXPECT_EQ(backoff.remainingMs(), 600);
    // The PC's time set back a day, then forward a year: the wait goes on.
    clock.setNow(clock.now().addDays(-1));
    EXPECT_EQ(backoff.remainingMs(), 600);
    clock.setNow(clock.now().addYears(1));
    EXPECT_EQ(backoff.remainingMs(), 600);
    clock.advanceMs(600);
    EXPECT_EQ(backoff.remainingMs(), 0);
    clock.advanceMs(5000);
    EXPECT_EQ(backoff.remainingMs(), 0) << "never below zero";

    // A wait that is no back-off leaves the back-off as it was; a negative
    // one (a batch that took longer than its share of the rate) is none.
    backoff.waitFor(250);
    EXPECT_EQ(backoff.remainingMs(), 250);
    EXPECT_EQ(backoff.nextFailureWaitMs(), 2000);
    backoff.waitFor(-40);
    EXPECT_EQ(backoff.remainingMs(), 0);
    EXPECT_EQ(backoff.failed(), 2000);
}

} // namespace
