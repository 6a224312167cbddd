// The one text every module logs or shows for a database error.
#include "db/SqlErrorText.h"

#include <QSqlError>
#include <gtest/gtest.h>
#include <vector>

using quorvel::db::sqlErrorText;

// A QSqlError takes the driver's text first and the database's second, so the second argument of
// each case is the one preferred.
TEST(SqlErrorText, TheEnginesTextElseTheDriversOnOneLine)
{
    struct Case {
        const char* name;
        QSqlError error;
        const char* text;
    };
    // Runs of whitespace fold to one space and the ends are trimmed: "FATAL:
    // password\nauthentication failed\n" loses its double blank, its inner line break and its last
    // one. A text of blanks alone counts as no text.
    const std::vector<Case> cases = {
        { "the engine's text", QSqlError(QStringLiteral("driver"), QStringLiteral("no such table: Ticket")),
            "no such table: Ticket" },
        { "the driver's text when the engine says nothing",
            QSqlError(QStringLiteral("Unable to fetch row"), {}), "Unable to fetch row" },
        { "blanks around the engine's text",
            QSqlError(QStringLiteral("driver"), QStringLiteral("  locked \n")), "locked" },
        { "a text over several lines",
            QSqlError({}, QStringLiteral("FATAL:  password\nauthentication failed\n")),
            "FATAL: password authentication failed" },
        { "nothing at all", QSqlError(), "unknown database error" },
        { "blanks only", QSqlError(QStringLiteral(" "), QStringLiteral("\n")), "unknown database error" },
    };
    // EXPECT_EQ lets the remaining cases run after a failure.
    for (const Case& c : cases)
        EXPECT_EQ(sqlErrorText(c.error).toStdString(), c.text) << c.name;
}
