// The simulator's side of the program's batches: it keeps whether it is
// inside the batch brackets, answers none of them, and echoes or answers
// every form of command a batch sends.
#include "SimTestExchange.h"

#include <gtest/gtest.h>

#include <ostream>

// Lines show as text in failed expectations.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace quorvel::sim;
using namespace quorvel::sim::test;

TEST(SimBatch, TheBracketsOpenAndCloseABatchWithoutAnAnswer)
{
    struct Case {
        const char* name;
        QStringList lines;
        bool inside;
        const char* state;
    };
    const std::vector<Case> cases {
        { "nothing yet", {}, false, "state batch outside opened 0 closed 0 unmatched 0" },
        { "both opened", { "CC0600", "CC911000" }, true,
            "state batch inside CC0600 CC911000 opened 1 closed 0 unmatched 0" },
        { "one still open", { "CC0600", "CC911000", "CC911001" }, true,
            "state batch inside CC0600 opened 1 closed 0 unmatched 0" },
        { "a whole batch", { "CC0600", "CC911000", "CC911001", "CC0601" }, false,
            "state batch outside opened 1 closed 1 unmatched 0" },
        { "two batches",
            { "CC0600", "CC911000", "CC911001", "CC0601", "CC0600", "CC911000", "CC911001", "CC0601" }, false,
            "state batch outside opened 2 closed 2 unmatched 0" },
        { "a closing line without its opening one", { "CC0601" }, false,
            "state batch outside opened 0 closed 0 unmatched 1" },
        { "only the bulk bracket", { "CC911000" }, true,
            "state batch inside CC911000 opened 1 closed 0 unmatched 0" },
        { "other lines of the same kind change nothing", { "CC0602", "CC911002", "CC0400" }, false,
            "state batch outside opened 0 closed 0 unmatched 0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestExchange ex;
        for (const QString& line : c.lines)
            EXPECT_TRUE(ex.handle(line).isEmpty()) << line.toStdString();
        EXPECT_EQ(ex.brackets.inside(), c.inside);
        EXPECT_EQ(ex.brackets.describe(), QString::fromLatin1(c.state));
    }
}

TEST(SimBatch, EveryFormABatchSendsIsEchoedOrAnswered)
{
    struct Case {
        const char* line;
        QStringList replies;
    };
    const std::vector<Case> cases {
        // Sets: an extension number, a talk-limit slot, a wake-up, a trunk's
        // operator, an account's balance; each echoed as it came.
        { "CC2200000A8000FFFF", { "CC2200000A8000FFFF" } },
        { "CC221403000C1E", { "CC221403000C1E" } },
        { "CC22180004070001", { "CC22180004070001" } },
        { "CC42110001000C", { "CC42110001000C" } },
        { "CC3210000200000C32", { "CC3210000200000C32" } },
        // Reads: one answer line for the range, never an echo.
        { "CC200300000003", { "CC2103000001010101" } },
        { "CC4009"
          "0000"
          "0001",
            { "CC410900000000" } },
        { "CC3005"
          "0000"
          "0001",
            { "CC3105"
              "0000"
              "0A0A" } },
        // A blank inside a hex line is refused, not stored.
        { "CC2200000A80 0FFFF", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TestExchange ex;
        EXPECT_EQ(ex.handle(QString::fromLatin1(c.line)), c.replies);
    }
    // What a set stored is what the next read answers.
    TestExchange ex;
    ex.handle(QStringLiteral("CC221403000C1E"));
    EXPECT_EQ(
        ex.handle(QStringLiteral("CC201403000C000C")), QStringList { QStringLiteral("CC211403000C1E") });
}
