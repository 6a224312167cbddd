/*
 * Builds the WHERE texts and bound values that cut a ticket query into parts which can be scanned
 * separately. One way cuts by ID: scanRange finds the range, scanPieces splits it, and pieceWhere
 * with pieceValues describes a piece. The other cuts by ticket type, settlement state and slice of
 * start time: timeBounds gives the slice limits, typePieces the parts, and typePieceWhere with
 * typePieceValues their SQL. Markers are bound by position, so a text and its values must be
 * changed together.
 */
#include "tickets/TicketScanPlan.h"

#include "db/SqlValues.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace quorvel {

// The condition's text follows the AND directly, so it must not be empty and must begin with its
// own space or bracket. Its markers come after the two ID ends, the order pieceValues binds.
QString pieceWhere(const TicketSource& s, const TicketCondition& c, bool byId)
{
    if (!byId)
        return QStringLiteral(" WHERE ") + s.plainId() + QStringLiteral(" BETWEEN ? AND ? AND") + c.text;
    return (c.hasNumber ? QString() : s.notIndexed()) + QStringLiteral(" WHERE ID BETWEEN ? AND ? AND")
        + c.text;
}

QString pieceWhere(const TicketSource& s, const TicketCondition& c)
{
    return pieceWhere(s, c, !c.hasNumber || byNumberState(s, c));
}

// Holds for a number query on one settlement state, without a time window and off the central
// store. The overload above then uses the bare ID term, as it does for a query without a number.
bool byNumberState(const TicketSource& s, const TicketCondition& c)
{
    return c.hasNumber && c.paid >= 0 && !c.hasTimeWindow && !s.isCentral();
}

QVariantList pieceValues(const IdRange& r, const TicketCondition& c)
{
    QVariantList v { r.first, r.last };
    v += c.values;
    return v;
}

std::vector<IdRange> scanPieces(const IdRange& range, const TicketCondition& c, int threads, bool streamed)
{
    if (range.first > range.last)
        return {};
    const qint64 width = range.last - range.first + 1;
    if (c.hasNumber && !streamed)
        return { range };
    // Rounded up, so no piece is wider than kPieceIds until the cap below applies. The cap holds
    // only for scans that are not streamed: with 4 threads there are at most 16 pieces, however
    // wide the range.
    int pieces = int(std::max<qint64>(1, (width + kPieceIds - 1) / kPieceIds));
    if (!streamed)
        pieces = std::min(pieces, std::max(1, threads) * 4);
    return splitRange(range, pieces);
}

bool byTypeIndex(const TicketCondition& c)
{
    return !c.hasNumber;
}

bool timeBounds(const ScanContext& ctx, int slices, QStringList& bounds, QString& error)
{
    bounds.clear();
    QSqlQuery q(ctx.db);
    const TicketSource& s = ctx.source;
    if (!runSelect(q,
            QStringLiteral("SELECT (SELECT ") + s.timeText(QStringLiteral("min(StartTime)"))
                + QStringLiteral(" FROM Bill), (SELECT ") + s.timeText(QStringLiteral("max(StartTime)"))
                + QStringLiteral(" FROM Bill)"),
            {}, error))
        return false;
    // An empty result with true means "do not slice": Bill has no start time, or the first and
    // last cannot be told apart or read.
    if (!q.next() || q.value(0).isNull())
        return true;
    const QDateTime first = db::toDateTime(q.value(0));
    const QDateTime last = db::toDateTime(q.value(1));
    if (!first.isValid() || !last.isValid() || last <= first)
        return true;
    const qint64 span = first.secsTo(last);
    // Gives the inner limits only: 4 slices of a 100 second span are cut at 25, 50 and 75 seconds.
    // A short span repeats limits (2 seconds in 4 slices gives 0, 1, 1), hence the removal of
    // duplicates, which would make empty slices.
    for (int i = 1; i < slices; ++i)
        bounds << db::dateTimeValue(first.addSecs(span * i / slices)).toString();
    bounds.removeDuplicates();
    return true;
}

// The bounds must be in ascending order, as timeBounds gives them. Slices include their lower
// limit and exclude the upper, so a ticket starting exactly on a limit is counted once. With 3
// bounds, no time window and no settlement state chosen, each wanted type gets 5 time terms for
// each of 2 states plus the 2 outer ranges, 12 pieces.
std::vector<TypePiece> typePieces(const TicketSource& s, const TicketCondition& c, const QStringList& bounds)
{
    const QString paidIs = QStringLiteral(" AND ") + s.paid() + QStringLiteral(" = ?");
    QList<std::pair<QString, QVariantList>> times;
    if (bounds.isEmpty()) {
        times.append({ QString(), {} });
    } else {
        times.append({ QStringLiteral(" AND StartTime < ?"), { bounds.first() } });
        for (int i = 1; i < bounds.size(); ++i)
            times.append(
                { QStringLiteral(" AND StartTime >= ? AND StartTime < ?"), { bounds[i - 1], bounds[i] } });
        times.append({ QStringLiteral(" AND StartTime >= ?"), { bounds.last() } });
        // A NULL start fails every comparison above and needs a piece of its own; with a time
        // window the window itself rejects it.
        if (!c.hasTimeWindow)
            times.append({ QStringLiteral(" AND StartTime IS NULL"), {} });
    }
    // Settlement equal to a value, sliced by start time; Paid holds 0 or 1,
    // and two ranges outside those (empty as a rule, so not sliced) cover
    // anything else.
    QList<std::pair<QString, int>> paid;
    if (c.paid >= 0) {
        paid.append({ paidIs, c.paid });
    } else {
        paid.append({ paidIs, 0 });
        paid.append({ paidIs, 1 });
    }
    std::vector<TypePiece> out;
    for (int t = 0; t < int(c.types.size()); ++t) {
        if (!c.types[size_t(t)])
            continue;
        for (const auto& [paidTerm, paidValue] : paid) {
            for (const auto& [timeTerm, timeValues] : times) {
                TypePiece p;
                p.type = t;
                p.terms = paidTerm + timeTerm;
                p.values << paidValue;
                p.values += timeValues;
                out.push_back(std::move(p));
            }
        }
        if (c.paid < 0) {
            out.push_back({ t, QStringLiteral(" AND ") + s.paid() + QStringLiteral(" > ?"), { 1 } });
            out.push_back({ t, QStringLiteral(" AND ") + s.paid() + QStringLiteral(" < ?"), { 0 } });
        }
    }
    return out;
}

// Written for conditions without a number: the markers run window start, window end, site, type,
// the piece's terms, maxId. So c.values may hold only the window's ends and the site, in that
// order.
QString typePieceWhere(const TicketCondition& c, const TypePiece& p)
{
    return QStringLiteral(" WHERE")
        + (c.hasTimeWindow ? QStringLiteral(" (StartTime >= ? AND StartTime <= ?) AND") : QString())
        + (c.site.isEmpty() ? QString() : QStringLiteral(" site = ? AND")) + QStringLiteral(" TShCls = ?")
        + p.terms + QStringLiteral(" AND ID <= ?");
}

QVariantList typePieceValues(const TicketCondition& c, const TypePiece& p)
{
    QVariantList v = c.values;
    v << p.type;
    v += p.values;
    v << c.maxId;
    return v;
}

// Narrows Bill's ID range to maxId and then to the lowest and highest ID inside the time window.
// IDs need not follow start times, so rows outside the window can remain in the range and a scan
// must still apply the whole condition.
bool scanRange(const ScanContext& ctx, const TicketCondition& c, IdRange& range, QString& error)
{
    if (!billIdRange(ctx.db, range, error))
        return false;
    range.last = std::min(range.last, c.maxId);
    if (!c.hasTimeWindow || c.hasNumber || range.first > range.last)
        return true;
    // Without a number the window's ends are the first two values.
    const TicketSource& s = ctx.source;
    QSqlQuery q(ctx.db);
    if (!runSelect(q,
            QStringLiteral("SELECT min(") + s.plainId() + QStringLiteral("), max(") + s.plainId()
                + QStringLiteral(") FROM Bill") + s.indexedBy(QStringLiteral("idxBillStartTime"))
                + QStringLiteral(" WHERE StartTime >= ? AND StartTime <= ?"),
            { c.values.value(0), c.values.value(1) }, error))
        return false;
    // No ticket in the window is a valid, empty result, not a failure.
    if (!q.next() || q.value(0).isNull()) {
        range = IdRange {};
        return true;
    }
    // Bill 1 to 1000 with maxId 900 and window IDs 400 to 950 gives 400 to 900. If the window lies
    // wholly above maxId, first ends up greater than last, which scanPieces takes as empty.
    range.first = std::max(range.first, q.value(0).toLongLong());
    range.last = std::min(range.last, q.value(1).toLongLong());
    return true;
}

// An empty list has two meanings, so callers must look at ok: true means nothing to scan, false
// means the range query failed and error is set.
std::vector<IdRange> summaryPieces(const ScanContext& ctx, const TicketCondition& c, QString& error, bool& ok)
{
    IdRange range;
    ok = scanRange(ctx, c, range, error);
    return ok ? scanPieces(range, c, ctx.threads, false) : std::vector<IdRange> {};
}

} // namespace quorvel
