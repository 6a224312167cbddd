#include "tickets/KeptTotals.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>

namespace quorvel {

namespace {

// A date-time as stored: "yyyy-MM-dd hh:mm:ss".
bool isStoredTime(const QString& t)
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    return re.match(t).hasMatch();
}

// "yyyy-MM" of the month after.
QString nextMonth(const QString& month)
{
    const QDate d = QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.addMonths(1).toString(QStringLiteral("yyyy-MM")) : QString();
}

// Holds one read snapshot of the file for the reads made while it lives
// (unless the connection is in a transaction already, which is one).
class Snapshot {
public:
    explicit Snapshot(QSqlDatabase db)
        : m_db(db)
    {
        QSqlQuery q(m_db);
        m_began = q.exec(QStringLiteral("BEGIN"));
    }
    ~Snapshot()
    {
        // A connection left inside the read would see this snapshot for
        // good: what cannot be ended is rolled back.
        if (m_began) {
            QSqlQuery q(m_db);
            if (!q.exec(QStringLiteral("COMMIT")))
                q.exec(QStringLiteral("ROLLBACK"));
        }
    }

private:
    QSqlDatabase m_db;
    bool m_began = false;
};

bool hasKeptTotals(QSqlDatabase db, QString& error)
{
    QSqlQuery q(db);
    if (!runSelect(q,
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'BillTotals'"),
            {}, error))
        return false;
    return q.next() && q.value(0).toInt() > 0;
}

// A part of the time window: start times from `from` (inclusive or not) to
// `to` (inclusive or not), added (sign 1) or taken away (sign -1).
struct Edge {
    QString from;
    bool fromIncluded;
    QString to;
    bool toIncluded;
    int sign;
};

// Adds sign times the sums of the tickets of every asked-for type and
// settlement state whose start time lies in the edge, through the index.
bool addEdge(const ScanContext& ctx, const TicketCondition& c, const Edge& e, TypeSums& sums, QString& error)
{
    QStringList paidTerms;
    QList<QVariantList> paidValues;
    if (c.paid >= 0) {
        paidTerms << QStringLiteral("Paid = ?");
        paidValues << QVariantList { c.paid };
    } else {
        // Paid holds 0 or 1; the two ranges outside those are empty as a rule.
        paidTerms << QStringLiteral("Paid = ?") << QStringLiteral("Paid = ?") << QStringLiteral("Paid > ?")
                  << QStringLiteral("Paid < ?");
        paidValues << QVariantList { 0 } << QVariantList { 1 } << QVariantList { 1 } << QVariantList { 0 };
    }
    const QString time = QStringLiteral(" AND StartTime ")
        + (e.fromIncluded ? QStringLiteral(">=") : QStringLiteral(">")) + QStringLiteral(" ? AND StartTime ")
        + (e.toIncluded ? QStringLiteral("<=") : QStringLiteral("<")) + QStringLiteral(" ?");
    QSqlQuery q(ctx.db);
    for (int t = 0; t < int(sums.size()); ++t) {
        if (!c.types[size_t(t)])
            continue;
        for (int p = 0; p < paidTerms.size(); ++p) {
            QVariantList values { t };
            values += paidValues[p];
            values << e.from << e.to;
            if (!runSelect(q,
                    QStringLiteral(
                        "SELECT count(*), ifnull(sum(TimeLen), 0), ifnull(sum(Total), 0) FROM Bill "
                        "INDEXED BY idxBillTypePaid WHERE TShCls = ? AND ")
                        + paidTerms[p] + time,
                    values, error))
                return false;
            if (q.next()) {
                db::TotalsSums& s = sums[size_t(t)];
                s.count += e.sign * q.value(0).toLongLong();
                s.seconds += e.sign * q.value(1).toLongLong();
                s.money += e.sign * q.value(2).toLongLong();
            }
        }
    }
    return true;
}

} // namespace

bool keptTypeSums(const ScanContext& ctx, const TicketCondition& c, qint64 maxId, TypeSums& sums,
    bool& served, QString& error)
{
    served = false;
    sums = TypeSums {};
    if (c.hasNumber || ctx.source.isCentral() || !c.site.isEmpty())
        return true;
    // The month range [first, end) read from the table, and the edges of
    // the window around it.
    QString first;
    QString end;
    std::vector<Edge> edges;
    if (c.hasTimeWindow) {
        if (c.values.size() < 2)
            return true;
        const QString from = c.values[0].toString();
        const QString to = c.values[1].toString();
        if (!isStoredTime(from) || !isStoredTime(to) || to < from)
            return true;
        // Below: from the start of the window's first month up to the
        // window taken away, or the window up to the next month added.
        const QString fromMonth = from.left(7);
        if (from.mid(8, 2).toInt() <= 15) {
            first = fromMonth;
            edges.push_back({ first, true, from, false, -1 });
        } else {
            first = nextMonth(fromMonth);
            edges.push_back({ from, true, first, false, 1 });
        }
        // Above: the rest of the last month taken away, or its start up to
        // the window's end added.
        const QString toMonth = to.left(7);
        if (to.mid(8, 2).toInt() >= 16) {
            end = nextMonth(toMonth);
            edges.push_back({ to, false, end, false, -1 });
        } else {
            end = toMonth;
            edges.push_back({ end, true, to, true, 1 });
        }
        // A window inside one month is read from the index alone.
        if (first.isEmpty() || end.isEmpty() || !(first < end))
            return true;
    }

    Snapshot snapshot(ctx.db);
    if (!hasKeptTotals(ctx.db, error))
        return error.isEmpty();
    QSqlQuery q(ctx.db);
    if (!runSelect(q, QStringLiteral("SELECT TShCls, Paid, Month, Count, Seconds, Total FROM BillTotals"), {},
            error))
        return false;
    while (q.next()) {
        const qint64 type = q.value(0).toLongLong();
        const qint64 paid = q.value(1).toLongLong();
        if (type < 0 || type >= qint64(sums.size()) || !c.types[size_t(type)])
            continue;
        if (c.paid >= 0 && paid != c.paid)
            continue;
        if (c.hasTimeWindow) {
            const QString month = q.value(2).toString();
            if (month < first || !(month < end))
                continue;
        }
        db::TotalsSums& s = sums[size_t(type)];
        s.count += q.value(3).toLongLong();
        s.seconds += q.value(4).toLongLong();
        s.money += q.value(5).toLongLong();
    }
    for (const Edge& e : edges) {
        if (!addEdge(ctx, c, e, sums, error))
            return false;
    }
    // Tickets stored after the snapshot of the query, by their IDs (few).
    QVariantList values { maxId };
    values += c.values;
    if (!runSelect(q,
            QStringLiteral(
                "SELECT TShCls, count(*), ifnull(sum(TimeLen), 0), ifnull(sum(Total), 0) FROM Bill "
                "NOT INDEXED WHERE ID > ? AND")
                + c.text + QStringLiteral(" GROUP BY TShCls"),
            values, error))
        return false;
    while (q.next()) {
        const qint64 type = q.value(0).toLongLong();
        if (type < 0 || type >= qint64(sums.size()) || q.value(0).isNull())
            continue;
        db::TotalsSums& s = sums[size_t(type)];
        s.count -= q.value(1).toLongLong();
        s.seconds -= q.value(2).toLongLong();
        s.money -= q.value(3).toLongLong();
    }
    served = true;
    return true;
}

} // namespace quorvel
