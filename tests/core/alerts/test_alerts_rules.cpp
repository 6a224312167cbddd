// The rules of alerts.ini as read (a bad rule refused with its reason, the
// others kept) and the checks of a ticket against them, with the per-caller
// counts of calls an hour and charge a day.
#include "alerts/AlertChecker.h"
#include "alerts/AlertRules.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

TicketRecord ticket(const QString& caller, int type, const QString& start, qint32 seconds, qint64 fen)
{
    TicketRecord t;
    t.Caller = caller;
    t.Recver = QStringLiteral("0044207946");
    t.Dest = QStringLiteral("英国");
    t.TShCls = type;
    t.StartTime = QDateTime::fromString(start, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // setTimeSpec relabels the time as UTC without shifting its digits. 22:00 in the text stays
    // 22:00 whatever zone the test machine is in, which the window and day checks rely on.
    t.StartTime.setTimeSpec(Qt::UTC);
    t.TimeLen = seconds;
    t.Total = Money::fromFen(fen);
    t.ID = 1;
    return t;
}

// One text mixes good and bad sections, so the parser must carry on after each refusal. Of eleven
// sections, three are kept and eight refused, both in file order.
TEST(AlertRules, EveryKeyReadsAndABadRuleIsRefusedWithItsReasonWhileTheOthersStay)
{
    const AlertRuleSet set = parseAlertRules(QStringLiteral("; night calls abroad\n"
                                                            "[night-intl]\n"
                                                            "types = 国际长途, 港澳台\n"
                                                            "from = 22:00\n"
                                                            "to = 06:00\n"
                                                            "min_seconds = 60\n"
                                                            "min_charge = 10.5\n"
                                                            "callers = 8001 8002, 81*\n"
                                                            "enabled = yes\n"
                                                            "\n"
                                                            "[typo]\n"
                                                            "min_charg = 10\n"
                                                            "[bad-time]\n"
                                                            "from = 25:00\n"
                                                            "to = 06:00\n"
                                                            "[half-window]\n"
                                                            "from = 22:00\n"
                                                            "[bad-type]\n"
                                                            "types = 长途\n"
                                                            "[nothing]\n"
                                                            "enabled = true\n"
                                                            "[bad-money]\n"
                                                            "daily_charge = ten\n"
                                                            "[not-a-line]\n"
                                                            "calls_per_hour 5\n"
                                                            "[burst]\n"
                                                            "calls_per_hour = 5\n"
                                                            "daily_charge = 200\n"
                                                            "[burst]\n"
                                                            "min_seconds = 1\n"
                                                            "[off]\n"
                                                            "min_charge = 1\n"
                                                            "enabled = false\n"));
    // The three kept are night-intl, the first burst and off. The size is asserted first because
    // the lines below index into the vector.
    ASSERT_EQ(set.rules.size(), 3u);
    const AlertRule& night = set.rules[0];
    EXPECT_EQ(night.name, QStringLiteral("night-intl"));
    EXPECT_FALSE(night.anyType);
    // Type names become flags indexed by the ticket's type number: the two names listed set 0 and
    // 8, and 1 stays clear. anyType is false once a types line is given.
    EXPECT_TRUE(night.types[0]);
    EXPECT_TRUE(night.types[8]);
    EXPECT_FALSE(night.types[1]);
    // Times of day are held as minutes from midnight, 1320 and 360 here. A from later than to is
    // accepted and means a window over midnight.
    EXPECT_EQ(night.fromMinute, 22 * 60);
    EXPECT_EQ(night.toMinute, 6 * 60);
    EXPECT_EQ(night.minSeconds, 60);
    EXPECT_EQ(night.minCharge, Money::fromYuanFen(10, 50));
    // Blanks and commas both separate callers. An entry ending in * goes to the prefixes without
    // its star, so 81* is kept as 81.
    EXPECT_EQ(night.callers, (QStringList { QStringLiteral("8001"), QStringLiteral("8002") }));
    EXPECT_EQ(night.prefixes, QStringList { QStringLiteral("81") });
    EXPECT_TRUE(night.enabled);
    // The first burst keeps its own values; the later section of that name neither replaces it nor
    // adds its min_seconds.
    EXPECT_EQ(set.rules[1].name, QStringLiteral("burst"));
    EXPECT_EQ(set.rules[1].callsPerHour, 5);
    EXPECT_EQ(set.rules[1].dailyCharge, Money::fromYuanFen(200, 0));
    // A disabled rule is still a valid one: it stays in the list with its flag off and is not
    // counted as refused.
    EXPECT_FALSE(set.rules[2].enabled);

    // Section name and a part of the reason, in file order. Half a window, an unknown key or a
    // section with nothing but enabled refuses the whole rule, so a typing error cannot leave a
    // rule that matches more than was meant.
    const std::vector<std::pair<const char*, const char*>> refused {
        { "typo", "unknown key min_charg" },
        { "bad-time", "from = 25:00: not a time of day" },
        { "half-window", "from and to go together" },
        { "bad-type", "unknown type name \"长途\"" },
        { "nothing", "no condition" },
        { "bad-money", "daily_charge = ten: not an amount" },
        { "not-a-line", "is not key = value" },
        { "burst", "a second rule of this name" },
    };
    ASSERT_EQ(set.refused.size(), refused.size());
    for (size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(set.refused[i].name, QString::fromUtf8(refused[i].first));
        // Matching a part of the reason leaves its remaining wording free to change.
        EXPECT_TRUE(set.refused[i].reason.contains(QString::fromUtf8(refused[i].second)))
            << set.refused[i].reason.toStdString();
    }
}

// The conditions of a rule are joined by "and": each failing case below breaks one of them and
// meets the others.
TEST(AlertRules, TicketConditionsIncludingAWindowOverMidnight)
{
    const AlertRuleSet set
        = parseAlertRules(QStringLiteral("[n]\ntypes = 国际长途\nfrom = 22:00\nto = 06:00\n"
                                         "min_charge = 10\nmin_seconds = 30\ncallers = 80*, 9000\n"));
    ASSERT_EQ(set.rules.size(), 1u);
    const AlertRule& r = set.rules[0];
    struct Case {
        const char* what;
        TicketRecord t;
        bool match;
    };
    // The window holds its first minute but not its last: 05:59:59 is minute 359 and inside,
    // 06:00:00 is minute 360 and outside. The charge limit itself matches, so 1000 fen passes and
    // 999 does not.
    const std::vector<Case> cases {
        { "at the window's first minute", ticket("8001", 0, "2024-03-06 22:00:00", 60, 1000), true },
        { "after midnight", ticket("8001", 0, "2024-03-07 05:59:59", 60, 1000), true },
        { "the window's end is outside", ticket("8001", 0, "2024-03-07 06:00:00", 60, 1000), false },
        { "by day", ticket("8001", 0, "2024-03-06 12:00:00", 60, 1000), false },
        { "below the charge", ticket("8001", 0, "2024-03-06 23:00:00", 60, 999), false },
        { "too short", ticket("8001", 0, "2024-03-06 23:00:00", 29, 5000), false },
        { "another type", ticket("8001", 1, "2024-03-06 23:00:00", 60, 5000), false },
        { "a listed number", ticket("9000", 0, "2024-03-06 23:00:00", 60, 5000), true },
        { "neither listed nor of the prefix", ticket("9001", 0, "2024-03-06 23:00:00", 60, 5000), false },
    };
    // Called without a checker object, so no counts from earlier tickets can affect these cases.
    for (const Case& c : cases)
        EXPECT_EQ(AlertChecker::meetsTicketConditions(r, c.t), c.match) << c.what;
}

// The limit is the number of calls still allowed: with 5, the sixth within an hour raises. Further
// calls of the same burst stay quiet until the count has dropped again.
TEST(AlertChecker, TheCallThatGoesOverTheHourlyCountRaisesOncePerBurst)
{
    // One checker serves the whole sequence, since it keeps the counts per caller between calls of
    // check.
    AlertChecker checker;
    checker.setRules(parseAlertRules(QStringLiteral("[burst]\ncalls_per_hour = 5\n")).rules);
    // Turns minutes after 10:00 into a start time, for example 200 into 13:20. The minute is
    // padded to two digits because the format that reads it back demands them.
    auto at = [](int minute) {
        return QStringLiteral("2024-03-06 10:00:00")
            .replace(QStringLiteral("10:00"),
                QStringLiteral("%1:%2").arg(10 + minute / 60).arg(minute % 60, 2, 10, QLatin1Char('0')));
    };
    std::vector<int> raisedAt;
    // Six calls within 50 minutes, a seventh; another caller's in between;
    // then a quiet hour and a new burst of six.
    const std::vector<std::pair<const char*, int>> calls { { "8001", 0 }, { "8001", 10 }, { "8001", 20 },
        { "8002", 21 }, { "8001", 30 }, { "8001", 40 }, { "8001", 50 }, { "8001", 55 }, { "8001", 200 },
        { "8001", 201 }, { "8001", 202 }, { "8001", 203 }, { "8001", 204 }, { "8001", 205 } };
    // Order matters: 8001 reaches six calls at minute 50, and the call of 8002 at 21 must not
    // bring that forward to 40. At 200 the earlier calls are more than an hour old, so counting
    // starts over.
    for (size_t i = 0; i < calls.size(); ++i) {
        const auto hits
            = checker.check(ticket(QString::fromLatin1(calls[i].first), 5, at(calls[i].second), 60, 10));
        if (!hits.empty()) {
            raisedAt.push_back(calls[i].second);
            EXPECT_TRUE(hits[0].text.contains(QStringLiteral("一小时内第6次呼叫")))
                << hits[0].text.toStdString();
            // The reason carries the count reached, 6, and not the limit of 5 set in the rule.
            EXPECT_EQ(hits[0].why, QStringLiteral("calls_per_hour=6"));
        }
    }
    // The call at 55 is the seventh within the hour and must not appear here; 205 is the sixth of
    // the second burst.
    EXPECT_EQ(raisedAt, (std::vector<int> { 50, 205 }));
}

// The charges of a caller are added up per calendar day, and the ticket that brings the sum to the
// limit or past it raises the alert.
TEST(AlertChecker, TheDailyChargeIsRaisedByTheTicketThatReachesItOnceADay)
{
    AlertChecker checker;
    // The rule's type condition also decides which tickets enter the sum, not just which may
    // raise.
    checker.setRules(parseAlertRules(QStringLiteral("[day]\ndaily_charge = 20\ntypes = 国内长途\n")).rules);
    struct Step {
        const char* start;
        int type;
        qint64 fen;
        bool raised;
    };
    // 900 + 1100 = 2000 fen is exactly the limit and raises. Had the 5000 fen of type 5 counted,
    // the second step would have raised already. The next day starts from zero, so 2500 fen raise
    // on their own.
    const std::vector<Step> steps {
        { "2024-03-06 09:00:00", 1, 900, false },
        { "2024-03-06 10:00:00", 5, 5000, false }, // another type does not count
        { "2024-03-06 11:00:00", 1, 1100, true },  // 20.00 reached
        { "2024-03-06 12:00:00", 1, 500, false },  // once a day
        { "2024-03-07 09:00:00", 1, 2500, true },  // a new day
    };
    for (const Step& s : steps)
        EXPECT_EQ(
            !checker.check(ticket("8001", s.type, QString::fromLatin1(s.start), 60, s.fen)).empty(), s.raised)
            << s.start;
}

} // namespace
