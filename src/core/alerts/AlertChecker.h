#pragma once

#include "alerts/AlertRules.h"
#include "tickets/TicketRecord.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <deque>
#include <vector>

namespace quorvel {

// A rule that matched a ticket, and what it says.
struct AlertHit {
    QString rule;
    QString text; // for the operator, in Chinese
    QString why;  // for the log: "min_charge", "calls_per_hour=6", ...
};

// Checks stored tickets against the rules. Conditions on the ticket alone
// cost a few comparisons; the per-caller ones (daily charge, calls per
// hour) keep for each rule and caller the start times of the last hour and
// the charge of the current day, counting only the tickets that meet the
// rule's other conditions. That state starts empty with the program (and
// afresh when the rules change).
class AlertChecker {
public:
    void setRules(std::vector<AlertRule> rules);
    const std::vector<AlertRule>& rules() const { return m_rules; }

    // The rules the ticket matches, in the rules' order.
    std::vector<AlertHit> check(const TicketRecord& t);

    // Whether the ticket meets the conditions of the rule that need no
    // history (types, time of day, duration, charge, callers).
    static bool meetsTicketConditions(const AlertRule& r, const TicketRecord& t);

private:
    struct CallerState {
        std::deque<qint64> starts; // seconds since the epoch, ascending
        bool over = false;         // calls_per_hour already raised for this burst
        QDate day;
        Money dayCharge;
        bool dayRaised = false;
    };
    std::vector<AlertRule> m_rules;
    std::vector<QHash<QString, CallerState>> m_state; // per rule
};

} // namespace quorvel
