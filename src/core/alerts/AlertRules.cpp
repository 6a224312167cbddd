/*
 * Turns the text of the rules file into rules ready to apply, together with a list of refusals and
 * their reasons. parseAlertRules works in two passes: it sorts the lines into sections first, then
 * hands each section with a new name to buildRule, which reads the values through the small
 * helpers. A helper answers nothing when a value does not have its form, and one such value
 * refuses the whole rule, so a typing mistake cannot leave a rule with fewer conditions than were
 * written. Nothing is logged here; the refusals go back to the caller.
 */
#include "alerts/AlertRules.h"

#include "app/NameTables.h"

#include <QRegularExpression>
#include <QSet>
#include <QTime>

namespace quorvel {

namespace {

// A run of separators counts as one and empty parts are dropped: "a, b,,c" gives three items, and
// a value of commas alone gives none, which buildRule refuses.
QStringList items(const QString& value)
{
    static const QRegularExpression sep(QStringLiteral("[,，\\s]+"));
    return value.split(sep, Qt::SkipEmptyParts);
}

// "12", "12.5", "12.50": yuan with up to four decimals.
std::optional<Money> yuan(const QString& text)
{
    // Nine whole digits at most keep the product with Money::kScale inside qint64. A sign or a
    // fifth decimal does not match, so it is refused rather than rounded.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,9})(?:\\.(\\d{1,4}))?$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The fraction is filled up to four digits so that it counts ten-thousandths: "12.5" captures
    // "5", which becomes 5000 and gives 12 * Money::kScale + 5000 units. Without a fraction it
    // becomes 0000.
    QString frac = m.captured(2);
    while (frac.size() < 4)
        frac += QLatin1Char('0');
    return Money::fromUnits(m.captured(1).toLongLong() * Money::kScale + frac.toLongLong());
}

std::optional<qint64> count(const QString& text)
{
    // Nine digits fit an int as well, so a caller may narrow the result without loss.
    static const QRegularExpression form(QStringLiteral("^\\d{1,9}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

// Minutes after midnight, 0 to 1439: "22:30" gives 22 * 60 + 30 = 1350. The hour may have one
// digit, the minutes need two, and 24:00 is refused.
std::optional<int> minuteOfDay(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    if (h > 23 || min > 59)
        return std::nullopt;
    return h * 60 + min;
}

std::optional<bool> flag(const QString& text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

struct Section {
    QString name;
    int line = 0;
    // Kept in the file's order with repeats, so that buildRule can tell a key given twice.
    std::vector<std::pair<QString, QString>> keys;
    QString problem; // a line of the section that is not "key = value"
};

// Builds a rule from its keys; the reason of a refusal otherwise.
std::optional<AlertRule> buildRule(const Section& s, QString& reason)
{
    AlertRule r;
    r.name = s.name;
    // A line that could not be read may have been meant as a condition, so it refuses the rule
    // before its keys are looked at.
    if (!s.problem.isEmpty()) {
        reason = s.problem;
        return std::nullopt;
    }
    static const QStringList typeNames = BuildTicketTypeNames();
    QSet<QString> seen;
    bool hasFrom = false;
    bool hasTo = false;
    bool hasCondition = false;
    for (const auto& [key, value] : s.keys) {
        if (seen.contains(key)) {
            reason = QStringLiteral("key %1 given twice").arg(key);
            return std::nullopt;
        }
        seen.insert(key);
        // Fills reason and answers an empty optional, so "return bad(...)" explains and refuses in
        // one step.
        auto bad = [&](const char* what) {
            reason = QStringLiteral("%1 = %2: %3").arg(key, value, QString::fromUtf8(what));
            return std::nullopt;
        };
        if (key == QLatin1String("types")) {
            const QStringList names = items(value);
            if (names.isEmpty())
                return bad("no type name");
            // From here on only the types marked below match. An unknown name further on refuses
            // the rule, so a partly filled table never leaves this function.
            r.anyType = false;
            for (const QString& n : names) {
                // The position of a name in typeNames is its ticket type code, and so its index in
                // r.types.
                const auto code = typeNames.indexOf(n);
                if (code < 0) {
                    reason = QStringLiteral("types: unknown type name \"%1\" (the types are %2)")
                                 .arg(n, typeNames.join(QLatin1Char(' ')));
                    return std::nullopt;
                }
                r.types[size_t(code)] = true;
            }
            hasCondition = true;
        } else if (key == QLatin1String("from") || key == QLatin1String("to")) {
            const auto m = minuteOfDay(value);
            if (!m)
                return bad("not a time of day as hh:mm");
            (key == QLatin1String("from") ? r.fromMinute : r.toMinute) = *m;
            (key == QLatin1String("from") ? hasFrom : hasTo) = true;
            hasCondition = true;
        } else if (key == QLatin1String("min_seconds")) {
            const auto n = count(value);
            if (!n)
                return bad("not a number of seconds");
            r.minSeconds = *n;
            hasCondition = true;
        } else if (key == QLatin1String("min_charge") || key == QLatin1String("daily_charge")) {
            const auto m = yuan(value);
            if (!m)
                return bad("not an amount in yuan");
            (key == QLatin1String("min_charge") ? r.minCharge : r.dailyCharge) = *m;
            hasCondition = true;
        } else if (key == QLatin1String("calls_per_hour")) {
            const auto n = count(value);
            if (!n || *n < 1 || *n > 100000)
                return bad("not a number of calls from 1 up");
            r.callsPerHour = int(*n);
            hasCondition = true;
        } else if (key == QLatin1String("callers")) {
            const QStringList list = items(value);
            if (list.isEmpty())
                return bad("no number");
            for (const QString& c : list) {
                // "80*" goes into prefixes as "80", "8001" into callers as it stands. One list may
                // mix both kinds.
                if (c.endsWith(QLatin1Char('*')))
                    r.prefixes << c.chopped(1);
                else
                    r.callers << c;
            }
            hasCondition = true;
        } else if (key == QLatin1String("enabled")) {
            const auto f = flag(value);
            if (!f)
                return bad("not true or false");
            r.enabled = *f;
        } else {
            reason = QStringLiteral("unknown key %1 (the keys are types, from, to, min_seconds, min_charge, "
                                    "daily_charge, calls_per_hour, callers, enabled)")
                         .arg(key);
            return std::nullopt;
        }
    }
    // Flags rather than the minutes tell whether a key was given. One end alone would leave the
    // other at -1, which stands for no time limit.
    if (hasFrom != hasTo) {
        reason = QStringLiteral("from and to go together");
        return std::nullopt;
    }
    // As from is included and to is not, equal times could mean no minute at all or the whole day.
    if (hasFrom && r.fromMinute == r.toMinute) {
        reason = QStringLiteral("from and to are the same time");
        return std::nullopt;
    }
    // The key enabled does not count as a condition, so a section holding nothing else is refused
    // too.
    if (!hasCondition) {
        reason = QStringLiteral("no condition: it would match every ticket");
        return std::nullopt;
    }
    return r;
}

} // namespace

AlertRuleSet parseAlertRules(const QString& text)
{
    std::vector<Section> sections;
    QStringList outside; // lines before the first section
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also takes off the carriage return of a file with CRLF line ends.
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.push_back({ line.mid(1, line.size() - 2).trimmed(), i + 1, {}, {} });
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (sections.empty()) {
            outside << QString::number(i + 1);
            continue;
        }
        Section& s = sections.back();
        // Catches a line without "=" and one that starts with it, which has no key. The first such
        // line of a section is the one reported.
        if (eq <= 0) {
            if (s.problem.isEmpty())
                s.problem = QStringLiteral("line %1 is not key = value: %2").arg(i + 1).arg(line);
            continue;
        }
        // The first "=" divides the line, so a value may contain more of them. Keys are compared
        // in lower case; values keep their case.
        s.keys.emplace_back(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    AlertRuleSet out;
    if (!outside.isEmpty())
        out.refused.push_back({ QString(),
            QStringLiteral("line(s) %1 stand before any [rule] section")
                .arg(outside.join(QStringLiteral(", "))) });
    QSet<QString> names;
    for (const Section& s : sections) {
        if (s.name.isEmpty()) {
            out.refused.push_back(
                { s.name, QStringLiteral("a section without a name at line %1").arg(s.line) });
            continue;
        }
        if (names.contains(s.name)) {
            out.refused.push_back(
                { s.name, QStringLiteral("a second rule of this name at line %1").arg(s.line) });
            continue;
        }
        // The name is taken before the rule is built, so a later section of the same name is
        // refused even when this one is refused as well.
        names.insert(s.name);
        QString reason;
        if (auto rule = buildRule(s, reason))
            out.rules.push_back(std::move(*rule));
        else
            out.refused.push_back({ s.name, reason });
    }
    return out;
}

} // namespace quorvel
