#pragma once

#include "app/Money.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace quorvel {

// The file of call alert rules in the data directory.
inline constexpr const char* kAlertRulesFileName = "alerts.ini";

// One rule of alerts.ini: a section [NAME] whose keys are conditions a
// stored ticket must all meet for the rule to raise an alert.
//
//   types          ticket type names (国际长途, 港澳台, ...), "," or spaces between
//   from, to       start time of day, hh:mm, both or neither; from after to
//                  wraps midnight (22:00 .. 06:00); from included, to not
//   min_seconds    duration at least this many seconds
//   min_charge     charge at least this much, in yuan ("10", "10.50")
//   daily_charge   the caller's charge on the ticket's day, counting only
//                  tickets meeting the other conditions, reaches this
//                  (raised once a day, by the ticket that reaches it)
//   calls_per_hour more than this many of the caller's tickets meeting the
//                  other conditions within 60 minutes of start times
//                  (raised by the one that goes over, once per burst)
//   callers        numbers, or prefixes ending in "*" (80*), "," or spaces
//   enabled        true/false, yes/no, 1/0 (default true)
//
// Comments start with ";" or "#". A rule with an unknown key, a value that
// does not read, or no condition at all is refused as a whole.
struct AlertRule {
    QString name;
    bool enabled = true;
    std::array<bool, 10> types {}; // ticket type codes the rule takes
    bool anyType = true;
    int fromMinute = -1; // minutes after midnight; -1: any time of day
    int toMinute = -1;
    qint64 minSeconds = -1;
    std::optional<Money> minCharge;
    std::optional<Money> dailyCharge;
    int callsPerHour = -1;
    QStringList callers;  // exact numbers
    QStringList prefixes; // "80*" kept as "80"

    bool perCaller() const { return dailyCharge.has_value() || callsPerHour >= 0; }
};

// A rule that was not taken, and why (for the log line naming it).
struct RefusedRule {
    QString name;
    QString reason;
};

struct AlertRuleSet {
    std::vector<AlertRule> rules; // in the file's order; disabled ones kept
    std::vector<RefusedRule> refused;
};

// Reads the text of alerts.ini.
AlertRuleSet parseAlertRules(const QString& text);

} // namespace quorvel
