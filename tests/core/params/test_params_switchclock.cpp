// The clock lines that set the exchange's date and time.
#include "ManualClock.h"
#include "app/Clock.h"
#include "params/SwitchClock.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A fixed clock goes in and the queued lines come out. The fields are two decimal digits each,
// unlike the hexadecimal of the parameter lines: 6 March 2024 gives 24, 03, 06 and weekday 03.
TEST(SwitchClock, QueuesTheDateLineThenTheTimeLine)
{
    struct Case {
        QDateTime at;
        const char* date;
        const char* time;
    };
    const std::vector<Case> cases {
        { QDateTime(QDate(2024, 3, 6), QTime(14, 5, 9)), "CC120124030603", "CC1202140509" },   // a Wednesday
        { QDateTime(QDate(2024, 3, 10), QTime(0, 0, 0)), "CC120124031007", "CC1202000000" },   // Sunday is 07
        { QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59)), "CC120124010101", "CC1202235959" }, // Monday is 01
        { QDateTime(QDate(2000, 2, 29), QTime(9, 8, 7)), "CC120100022902", "CC1202090807" },   // year 00
        { QDateTime(QDate(2031, 12, 31), QTime(12, 30, 0)), "CC120131123103", "CC1202123000" }, // a Wednesday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        ManualClock clock(c.at);
        QStringList sent;
        // The sender only collects lines, so no link is needed.
        SwitchClock switchClock(clock, [&](const QString& l) { sent << l; });
        switchClock.SyncSwitchClock();
        // Comparing the joined text checks order and number of lines too: a swapped or extra line
        // fails.
        EXPECT_EQ(sent.join(QLatin1Char(' ')).toStdString(), std::string(c.date) + " " + c.time);
    }
}

} // namespace
