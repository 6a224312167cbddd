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

// A bill.db of a later program is refused after the window has shown (only
// Switch.db is read before it): the link is never started, the file is left
// as it was, and the program ends with 1 once the message is gone (here, the
// termination signal takes it away).
TEST_F(E2eTest, ABillDbOfALaterProgramIsRefusedAfterTheWindowAndTheLinkNeverStarts)
{
    ASSERT_TRUE(linkToSimulator(data, freeLoopbackPort()));
    const QString bill = QDir(data).filePath(QStringLiteral("bill.db"));
    ASSERT_TRUE(withDatabase(bill,
        [](QSqlDatabase& db) { return QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 40")); }));

    QuorvelProcess program(data);
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(waitFor([&] { return program.log().contains(QStringLiteral("has schema version 40")); }))
        << program.log().toStdString();
    const QString log = program.log();
    EXPECT_LT(log.indexOf(QStringLiteral("parameter database open")),
        log.indexOf(QStringLiteral("has schema version 40")));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_FALSE(program.log().contains(QStringLiteral("link type"))) << "the link was started";
    EXPECT_FALSE(program.log().contains(QStringLiteral("session started")));
    EXPECT_TRUE(program.log().contains(QStringLiteral("ended")));
    EXPECT_EQ(withDatabase(bill,
                  [](QSqlDatabase& db) {
                      QSqlQuery q(db);
                      return q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt()
                                                                                       : -1;
                  }),
        40);
}
