/*
 * Builds the SQL condition for the ticket list from the filter controls, along with the labels and
 * file names that go with it. Terms are appended in a fixed order and each value is added together
 * with its placeholder, so text and values must change in step. Flags beside the text record what
 * was asked for, so scans can plan without parsing SQL.
 */
#include "tickets/TicketFilter.h"

#include "db/SqlValues.h"

#include <QDateTime>
#include <QStringList>

namespace quorvel {

namespace {

QVariant windowEnd(const QDate& date, const QTime& time)
{
    // Taken as UTC, like the decoded start times, so no time-zone rule shifts the window against
    // the stored tickets.
    return db::dateTimeValue(QDateTime(date, time, Qt::UTC));
}

QString pickerText(const QDate& date, const QTime& time)
{
    return date.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ')
        + time.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

TicketCondition BuildTicketFilter(const TicketFilterControls& f)
{
    return BuildTicketFilter(f, TicketSource());
}

TicketCondition BuildTicketFilter(const TicketFilterControls& f, const TicketSource& source)
{
    using Target = TicketFilterControls::Target;
    using Settlement = TicketFilterControls::Settlement;
    TicketCondition c;
    QString& C = c.text;

    if (f.target != Target::NoLimit) {
        C = f.target == Target::Calling ? QStringLiteral(" Caller = ?") : QStringLiteral(" Recver = ?");
        // An empty value compares as empty text, never as NULL.
        c.values << QVariant(f.queryValue.isNull() ? QStringLiteral("") : f.queryValue);
        c.hasNumber = true;
    }

    if (f.timeLimit) {
        // The time term may be the first one, so it starts with AND only when a number term stands
        // before it.
        C += C.isEmpty() ? QStringLiteral(" (StartTime >= ?") : QStringLiteral(" AND (StartTime >= ?");
        C += QStringLiteral(" AND StartTime <= ?)");
        c.values << windowEnd(f.startDate, f.startTime) << windowEnd(f.endDate, f.endTime);
        c.hasTimeWindow = true;
    }

    QStringList types;
    for (int i = 0; i < int(f.types.size()); ++i) {
        if (f.types[i])
            types << QStringLiteral("TShCls=") + QString::number(i);
    }
    const QString list = types.isEmpty() ? QStringLiteral(" TShCls=10 ") : types.join(QStringLiteral(" or "));
    // The parentheses are needed because AND binds tighter than or: types 0 and 3 give "(TShCls=0
    // or TShCls=3)", and without them type 3 would escape the other terms. From here on the text
    // is never empty, so later terms can start with AND.
    C += (C.isEmpty() ? QStringLiteral(" (") : QStringLiteral(" AND (")) + list + QLatin1Char(')');

    c.types = f.types;
    c.paid = f.settlement == Settlement::All ? -1 : (f.settlement == Settlement::Settled ? 1 : 0);
    if (f.settlement == Settlement::Settled)
        C += QStringLiteral(" AND (") + source.paid() + QStringLiteral("=1)");
    else if (f.settlement == Settlement::NotSettled)
        C += QStringLiteral(" AND (") + source.paid() + QStringLiteral("=0)");

    // The site term comes last, so its value is also the last one bound; a source that isn't
    // central skips it even when a site is set.
    if (source.isCentral() && !f.site.isEmpty()) {
        C += QStringLiteral(" AND (site = ?)");
        c.values << QVariant(f.site);
        c.site = f.site;
    }
    c.sitesShareIds = source.isCentral() && f.site.isEmpty();
    return c;
}

QString timeLimitLabel(const TicketFilterControls& f)
{
    if (!f.timeLimit)
        return QStringLiteral("(不限时段）");
    return QStringLiteral("查询时段:") + pickerText(f.startDate, f.startTime) + QStringLiteral(" -> ")
        + pickerText(f.endDate, f.endTime);
}

QString printDateLabel(const QDate& today)
{
    return QStringLiteral("打印日期:") + today.toString(QStringLiteral("MM-dd-yyyy"));
}

QString exportFileName(const QDate& today, bool summary)
{
    // The date is written with hyphens, since a slash would act as a path separator in a file
    // name.
    return today.toString(QStringLiteral("MM-dd-yyyy"))
        + (summary ? QStringLiteral("导出话单统计") : QStringLiteral("导出话单"));
}

} // namespace quorvel
