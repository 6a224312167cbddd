/*
 * Runs the two checks on typed input, CheckTextLength and CheckRange, against limits that belong
 * to the allowed span. A scripted UI stands in for the message box and records what would have
 * been shown. A check that passes must return true and show nothing; one that refuses must return
 * false and show exactly one message, built from the limits it was given.
 */
#include "app/InputChecks.h"

#include "ScriptedUiServices.h"

#include <gtest/gtest.h>
#include <vector>

using namespace quorvel;
using quorvel::test::ScriptedUiServices;

// Readable failures: texts print as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

enum class Check { TextLength, Range };

// One input with its limits. refusal is the full message text, with min and max in it, not just a
// part.
struct Case {
    const char* name;
    Check check;
    QString text;
    qint64 min;
    qint64 max;
    const char* refusal; // nullptr: the check passes silently
};

} // namespace

TEST(InputChecks, PassSilentlyOrRefuseWithTheStandardMessage)
{
    // Halves round to the even neighbour before the comparison: 2.5 becomes 2 and passes a maximum
    // of 2, 3.5 becomes 4 and fails a maximum of 3. Text without a number counts as 0, so it
    // passes from 0 up and fails from 1 up. Numbers beyond the range of a double, such as 1e400,
    // are refused.
    const std::vector<Case> cases = {
        { "length inside", Check::TextLength, "8001", 1, 8, nullptr },
        { "length at max", Check::TextLength, "12345678", 1, 8, nullptr },
        { "length empty", Check::TextLength, "", 1, 8, "该字符个数只能在1到8之间" },
        { "length over", Check::TextLength, "123456789", 1, 8, "该字符个数只能在1到8之间" },
        { "length counts characters not bytes", Check::TextLength, "话单", 2, 2, nullptr },
        { "length blanks count", Check::TextLength, "  ", 0, 1, "该字符个数只能在0到1之间" },
        { "range 2.5 rounds to 2", Check::Range, "2.5", 0, 2, nullptr },
        { "range 3.5 rounds to 4", Check::Range, "3.5", 0, 3, "参数只能在0到3之间" },
        { "range no number reads 0", Check::Range, "abc", 1, 255, "参数只能在1到255之间" },
        { "range empty reads 0", Check::Range, "", 0, 255, nullptr },
        { "range low end", Check::Range, "0", 0, 255, nullptr },
        { "range high end", Check::Range, "255", 0, 255, nullptr },
        { "range over", Check::Range, "256", 0, 255, "参数只能在0到255之间" },
        { "range under", Check::Range, "-1", 0, 255, "参数只能在0到255之间" },
        { "range lenient blanks", Check::Range, " 1 2", 0, 255, nullptr },
        { "range lenient tail", Check::Range, "12abc", 0, 12, nullptr },
        { "range huge", Check::Range, "1e400", 0, 65535, "参数只能在0到65535之间" },
        { "range huge negative", Check::Range, "-1e400", -10, 10, "参数只能在-10到10之间" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUiServices ui;
        const bool passed = c.check == Check::TextLength ? CheckTextLength(ui, c.text, c.min, c.max)
                                                         : CheckRange(ui, c.text, c.min, c.max);
        if (!c.refusal) {
            EXPECT_TRUE(passed);
            EXPECT_TRUE(ui.messages.isEmpty());
            continue;
        }
        EXPECT_FALSE(passed);
        // Asserted before front(), which must not be called on an empty list.
        ASSERT_EQ(ui.messages.size(), 1);
        const auto& m = ui.messages.front();
        EXPECT_EQ(m.text, QString::fromUtf8(c.refusal));
        EXPECT_EQ(m.icon, MsgIcon::Information);
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
        EXPECT_EQ(m.title, QStringLiteral("Quorvel程控电话交换机管理系统"));
    }
}
