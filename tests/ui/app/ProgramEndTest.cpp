// The built Quorvel ends when its window closes and lets go of its
// single-instance lock: a second start right after runs at once.
#include "E2eSupport.h"

#include <gtest/gtest.h>

using namespace quorvel::test;

TEST_F(E2eTest, ClosingTheWindowEndsTheProgramAndASecondStartRunsAtOnce)
{
    QuorvelProcess first(data);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitUntilUp()) << first.log().toStdString();
    // The termination signal closes the main window without the question,
    // as the backup command does.
    ASSERT_TRUE(first.terminate());
    EXPECT_TRUE(first.log().contains(QStringLiteral("ended")));

    QuorvelProcess second(data);
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitUntilUp()) << second.log().toStdString();
    EXPECT_TRUE(second.running());
    EXPECT_FALSE(second.log().contains(QStringLiteral("another copy runs")));
    EXPECT_TRUE(second.terminate());
}
