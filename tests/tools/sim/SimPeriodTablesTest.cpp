// The simulator's night-service and discount periods: set commands are kept
// and echoed, the reads answer from what was kept, and malformed commands
// are neither applied nor echoed.
#include "SimTestExchange.h"

#include <gtest/gtest.h>

using namespace quorvel::sim;

using Exchange = quorvel::sim::test::TestExchange;

// Feeds single command lines to an in-process exchange and compares the reply lines it returns.
// Set commands CC17 and CC78 write the two tables, and the reads CC18FF and CC76FF report them
// whole: two lines of twelve four-digit entries, and thirteen lines with a ten-character head. The
// tests find an entry by its offset in a reply, so they depend on head length and entry width.
// Each exchange holds its own state, so a new one shows the defaults again.
TEST(SimPeriodTables, AFreshExchangeAnswersItsReadsWithNoNightServiceAndPeriodsOff)
{
    Exchange ex;
    EXPECT_EQ(ex.handle(QStringLiteral("CC18FF")),
        (QStringList { QStringLiteral("CC1800") + QStringLiteral("FFFF").repeated(12),
            QStringLiteral("CC1801") + QStringLiteral("FFFF").repeated(12) }));
    const QStringList discounts = ex.handle(QStringLiteral("CC76FF"));
    ASSERT_EQ(discounts.size(), 13);
    EXPECT_EQ(discounts.at(0), QStringLiteral("CC77010000") + QStringLiteral("00").repeated(12));
    EXPECT_EQ(discounts.at(1), QStringLiteral("CC77020000") + QStringLiteral("0000").repeated(12));
    EXPECT_EQ(discounts.at(12), QStringLiteral("CC77130000") + QStringLiteral("64").repeated(12));
}

TEST(SimPeriodTables, SetCommandsAreEchoedAndTheReadsShowThem)
{
    Exchange ex;
    for (const char* line :
        { "CC17020000121E", "CC1701000B0700", "CC7801000302", "CC780300010F1E", "CC781200020032" })
        EXPECT_EQ(ex.handle(QString::fromUtf8(line)), QStringList { QString::fromUtf8(line) });
    const QStringList night = ex.handle(QStringLiteral("CC18FF"));
    ASSERT_EQ(night.size(), 2);
    // The set command counts its lists from 01 and the read from 00, so CC1701 shows in the first
    // line. Entry 000B is 11, at offset 6 + 4 * 11 = 50.
    EXPECT_EQ(night.at(0).mid(6 + 4 * 11, 4), QStringLiteral("0700"));
    EXPECT_EQ(night.at(1).mid(6, 4), QStringLiteral("121E"));
    const QStringList discounts = ex.handle(QStringLiteral("CC76FF"));
    ASSERT_EQ(discounts.size(), 13);
    EXPECT_EQ(discounts.at(0).mid(10 + 2 * 3, 2), QStringLiteral("02"));
    EXPECT_EQ(discounts.at(2).mid(10 + 4 * 1, 4), QStringLiteral("0F1E"));
    // The command carries the value as 0032, while this line has two digits per entry and shows
    // 32.
    EXPECT_EQ(discounts.at(11).mid(10 + 2 * 2, 2), QStringLiteral("32"));

    // A second run starts afresh: the state is the run's.
    Exchange fresh;
    EXPECT_EQ(fresh.handle(QStringLiteral("CC18FF")).at(1).mid(6, 4), QStringLiteral("FFFF"));
}

TEST(SimPeriodTables, MalformedCommandsAreNeitherKeptNorEchoed)
{
    Exchange ex;
    // The blanks are there for the reader's eye and are removed before the line is handled.
    for (const char* line : { "CC1703000012 1E", "CC1701000C0700", "CC170100000", "CC7814000000 01",
             "CC78010000010", "CC18FE", "CC7600" }) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(ex.handle(QString::fromUtf8(line).remove(QLatin1Char(' '))).isEmpty());
    }
    EXPECT_EQ(ex.handle(QStringLiteral("CC18FF")).at(0),
        QStringLiteral("CC1800") + QStringLiteral("FFFF").repeated(12));
}
