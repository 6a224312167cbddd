/*
 * Matches one stored ticket at a time against the alert rules and words a message for each rule
 * that fires. A ticket must first pass the conditions it can meet by itself; only then do rules
 * with per-caller limits add it to that caller's history and decide from it whether to raise. The
 * history lies in m_state at the index of its rule in m_rules, so setRules() replaces both
 * together.
 */
#include "alerts/AlertChecker.h"

#include "app/Conversions.h"
#include "app/NameTables.h"

#include <algorithm>

namespace quorvel {

namespace {

QString ticketText(const TicketRecord& t)
{
    static const QStringList names = BuildTicketTypeNames();
    const QString type
        = t.TShCls >= 0 && t.TShCls < names.size() ? names.at(t.TShCls) : QString::number(t.TShCls);
    return QStringLiteral("主叫%1 被叫%2（%3，%4） 始话%5 时长%6 话费%7元")
        .arg(t.Caller, t.Recver, t.Dest, type, t.StartTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            SecondsToHms(t.TimeLen), FormatMoney(t.Total));
}

} // namespace

void AlertChecker::setRules(std::vector<AlertRule> rules)
{
    m_rules = std::move(rules);
    // check() indexes m_state by the rule's position, so it needs exactly one table per rule.
    m_state.assign(m_rules.size(), {});
}

bool AlertChecker::meetsTicketConditions(const AlertRule& r, const TicketRecord& t)
{
    if (!r.anyType && (t.TShCls < 0 || t.TShCls >= int(r.types.size()) || !r.types[size_t(t.TShCls)]))
        return false;
    if (r.fromMinute >= 0) {
        const QTime time = t.StartTime.time();
        const int m = time.hour() * 60 + time.minute();
        // The first minute is inside, the last outside; a start later than the end runs past
        // midnight. From 1320 to 360 (22:00 to 06:00), 23:00 is minute 1380 and inside, 06:00 is
        // 360 and outside. Equal ends cover the whole day.
        const bool inside = r.fromMinute < r.toMinute ? m >= r.fromMinute && m < r.toMinute
                                                      : m >= r.fromMinute || m < r.toMinute;
        if (!inside)
            return false;
    }
    if (r.minSeconds >= 0 && t.TimeLen < r.minSeconds)
        return false;
    if (r.minCharge && t.Total < *r.minCharge)
        return false;
    if (!r.callers.isEmpty() || !r.prefixes.isEmpty()) {
        bool listed = r.callers.contains(t.Caller);
        for (qsizetype i = 0; !listed && i < r.prefixes.size(); ++i)
            listed = t.Caller.startsWith(r.prefixes.at(i));
        if (!listed)
            return false;
    }
    return true;
}

std::vector<AlertHit> AlertChecker::check(const TicketRecord& t)
{
    std::vector<AlertHit> hits;
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const AlertRule& r = m_rules[i];
        if (!r.enabled || !meetsTicketConditions(r, t))
            continue;
        QString why;
        QString said;
        if (r.perCaller()) {
            CallerState& s = m_state[i][t.Caller];
            bool raise = true;
            if (r.callsPerHour >= 0) {
                const qint64 at = t.StartTime.toSecsSinceEpoch();
                // Start times in (at - 3600, at]; a late ticket goes into its place.
                s.starts.insert(std::upper_bound(s.starts.begin(), s.starts.end(), at), at);
                while (!s.starts.empty() && s.starts.front() <= s.starts.back() - 3600)
                    s.starts.pop_front();
                // Counts only up to this ticket, since a late one can have newer starts behind it
                // in the deque.
                const int calls = int(std::count_if(
                    s.starts.begin(), s.starts.end(), [&](qint64 x) { return x > at - 3600 && x <= at; }));
                const bool over = calls > r.callsPerHour;
                // Raises only on crossing the limit: with callsPerHour 5 the sixth call in the
                // hour raises, the seventh finds over set and stays quiet. A count of 5 or less
                // clears it.
                raise = over && !s.over;
                s.over = over;
                why = QStringLiteral("calls_per_hour=%1").arg(calls);
                said = QStringLiteral("一小时内第%1次呼叫").arg(calls);
            }
            if (r.dailyCharge) {
                const QDate day = t.StartTime.date();
                if (day != s.day) {
                    s.day = day;
                    s.dayCharge = Money {};
                    s.dayRaised = false;
                }
                s.dayCharge += t.Total;
                const bool reached = s.dayCharge >= *r.dailyCharge;
                // With both limits set, both must agree. dayRaised is set only when the alert goes
                // out, so a reached sum held back by the call count leaves the day open.
                raise = raise && reached && !s.dayRaised;
                if (reached && raise)
                    s.dayRaised = true;
                why += (why.isEmpty() ? QString() : QStringLiteral(" "))
                    + QStringLiteral("daily_charge=%1").arg(FormatMoney(s.dayCharge));
                said += (said.isEmpty() ? QString() : QStringLiteral("，"))
                    + QStringLiteral("当日话费累计%1元").arg(FormatMoney(s.dayCharge));
            }
            if (!raise)
                continue;
        }
        AlertHit h;
        h.rule = r.name;
        h.why = why;
        h.text = QStringLiteral("告警规则%1：").arg(r.name) + ticketText(t)
            + (said.isEmpty() ? QString() : QStringLiteral("，") + said);
        hits.push_back(std::move(h));
    }
    return hits;
}

} // namespace quorvel
