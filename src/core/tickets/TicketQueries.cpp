/*
 * Answers the ticket list's questions about the Bill table: how many tickets match and what they
 * cost, where the list's blocks start, the rows themselves, and sums by caller, receiver, day,
 * month or type. queryTotals comes first for a list, because it fixes the highest ID to read and
 * may leave ID pieces with their counts, which queryFirstScreen and queryBlockStarts then build
 * on. Heavier scans are cut into pieces for runParallel, whose workers either write a slot of
 * their own or merge under a mutex. Functions return false on failure; a true result can still
 * mean that nothing was found.
 */
#include "tickets/TicketQueries.h"

#include "db/SqlValues.h"
#include "tickets/KeptTotals.h"
#include "tickets/TicketScanPlan.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <map>
#include <mutex>

namespace quorvel {

namespace {

// The column order is a contract with readTicket, which reads by position: eleven columns from any
// source, and site as a twelfth from a central one. A new column has to go into both functions at
// the same place.
QString ticketColumns(const TicketSource& s)
{
    return QStringLiteral("ID, Caller, Acc, Recver, Dest, TShCls, ") + s.timeText(QStringLiteral("StartTime"))
        + QStringLiteral(", TimeLen, Inf, ") + s.money(QStringLiteral("Feeratio")) + QStringLiteral(", ")
        + s.money(QStringLiteral("Total")) + (s.isCentral() ? QStringLiteral(", site") : QString());
}

TicketRow readTicket(const QSqlQuery& q)
{
    TicketRow r;
    r.ID = q.value(0).toLongLong();
    r.Caller = q.value(1).toString();
    r.Acc = q.value(2).toString();
    r.Recver = q.value(3).toString();
    r.Dest = q.value(4).toString();
    r.TShCls = q.value(5).toInt();
    r.StartTime = q.value(6).toString();
    r.TimeLen = q.value(7).toLongLong();
    r.Inf = q.value(8).toString();
    r.Feeratio = db::toMoney(q.value(9));
    r.Total = db::toMoney(q.value(10));
    // The query itself shows whether site was selected: ticketColumns gives 11 columns without it
    // and 12 with it, so site is at index 11. Otherwise r.site stays empty.
    if (q.record().count() > 11)
        r.site = q.value(11).toString();
    return r;
}

using MergedRows = std::map<std::pair<int, QString>, SummaryRow>;

// Count, seconds and money of every type piece, side by side.
bool typePieceSums(
    const ScanContext& ctx, const TicketCondition& c, std::vector<SummaryRow>& sums, QString& error)
{
    // With one thread the bounds stay empty, so the work is not cut by time; with more, timeBounds
    // supplies the cuts that typePieces applies.
    QStringList bounds;
    if (ctx.threads > 1 && !timeBounds(ctx, ctx.threads, bounds, error))
        return false;
    const std::vector<TypePiece> pieces = typePieces(ctx.source, c, bounds);
    // One slot per piece, sized before the workers start. Each worker writes only sums[i], so no
    // lock is needed and the vector must not grow while they run.
    sums.assign(pieces.size(), SummaryRow {});
    std::atomic<int> done { 0 };
    const int total = int(pieces.size());
    auto work = [&](int i, QSqlDatabase db, QString& e) {
        const TypePiece& p = pieces[size_t(i)];
        QSqlQuery q(db);
        if (!runSelect(q,
                QStringLiteral("SELECT count(*), sum(TimeLen), ")
                    + ctx.source.money(QStringLiteral("sum(Total)")) + QStringLiteral(" FROM Bill")
                    + typePieceWhere(c, p),
                typePieceValues(c, p), e))
            return false;
        SummaryRow& r = sums[size_t(i)];
        // Several pieces can carry the same type, so a key may occur more than once in sums;
        // callers have to add such rows together.
        r.key = QString::number(p.type);
        if (q.next()) {
            r.count = q.value(0).toLongLong();
            r.seconds = q.value(1).toLongLong();
            r.money = db::toMoney(q.value(2));
        }
        ctx.report(++done, total);
        return true;
    };
    return runParallel(ctx, total, ctx.threads, work, error);
}

// The first row of a key is stored whole, with its key text and null flag; later ones add only
// their numbers. Two pieces that found the same caller 3 and 4 times end as one row with count 7.
// The function takes no lock, so workers must hold theirs around the call.
void mergeRow(MergedRows& merged, std::pair<int, QString> key, const SummaryRow& row)
{
    auto [it, inserted] = merged.try_emplace(std::move(key), row);
    if (!inserted) {
        it->second.count += row.count;
        it->second.seconds += row.seconds;
        it->second.money += row.money;
    }
}

// Tickets by a text (the caller, the called number, a part of the start
// time). Each piece's rows are added up here rather than by the engine's
// GROUP BY: its sorter allocates through one lock for the whole process,
// which would serialise connections scanning side by side.
bool groupByText(
    const ScanContext& ctx, const TicketCondition& c, const QString& key, MergedRows& merged, QString& error)
{
    bool ok = false;
    const std::vector<IdRange> pieces = summaryPieces(ctx, c, error, ok);
    if (!ok)
        return false;
    // The group text is selected as bytes, so the loop below can hash it as it comes and convert
    // it to a QString just once per group, at the merge, instead of once per ticket.
    const QString sql = QStringLiteral("SELECT ") + ctx.source.bytes(key) + QStringLiteral(", TimeLen, ")
        + ctx.source.money(QStringLiteral("Total")) + QStringLiteral(" FROM Bill")
        + pieceWhere(ctx.source, c);
    std::mutex lock;
    std::atomic<int> done { 0 };
    const int total = int(pieces.size());
    auto work = [&](int i, QSqlDatabase db, QString& e) {
        QSqlQuery q(db);
        if (!runSelect(q, sql, pieceValues(pieces[size_t(i)], c), e))
            return false;
        // Each worker sums into its own table, without a lock. NULL texts are summed apart, so
        // they do not mix with tickets whose text is merely empty.
        QHash<QByteArray, SummaryRow> part;
        SummaryRow nulls;
        nulls.isNull = true;
        qint64 n = 0;
        while (q.next()) {
            const QVariant caller = q.value(0);
            SummaryRow& row = caller.isNull() ? nulls : part[caller.toByteArray()];
            ++row.count;
            row.seconds += q.value(1).toLongLong();
            row.money.units += q.value(2).toLongLong();
            // The mask makes this test true at rows 4096, 8192 and so on, so a long piece notices
            // a cancel without asking at every row. The partial sums of that piece are dropped, as
            // the merge below is not reached.
            if ((++n & 4095) == 0 && ctx.cancelled())
                return false;
        }
        // The lock covers only the merge, which takes one step per distinct text and not one per
        // ticket, so the scans themselves still run side by side.
        std::lock_guard<std::mutex> g(lock);
        if (nulls.count > 0)
            mergeRow(merged, { 0, QString() }, nulls);
        // The leading 1 in the key, against 0 for the NULL group, sorts NULL before every text and
        // keeps it apart from an empty text.
        for (auto it = part.begin(); it != part.end(); ++it) {
            SummaryRow row = it.value();
            row.key = QString::fromUtf8(it.key());
            mergeRow(merged, { 1, row.key }, row);
        }
        ctx.report(++done, total);
        return !ctx.cancelled();
    };
    return runParallel(ctx, total, c.hasNumber ? 1 : ctx.threads, work, error);
}

// Tickets by type: the ten codes are added up side by side in one pass of
// each piece, so the engine needs no sorter either.
bool groupByType(const ScanContext& ctx, const TicketCondition& c, MergedRows& merged, QString& error)
{
    // Sums by type come from one of three places: the kept totals if they can serve the condition,
    // else type pieces, else a scan by ID pieces. Types without tickets get no row in any of them.
    if (byTypeIndex(c)) {
        TypeSums kept;
        bool served = false;
        if (!keptTypeSums(ctx, c, c.maxId, kept, served, error))
            return false;
        for (int t = 0; served && t < int(kept.size()); ++t) {
            if (kept[size_t(t)].count > 0)
                mergeRow(merged, { 1, QString::number(t) },
                    SummaryRow { QString::number(t), false, kept[size_t(t)].count, kept[size_t(t)].seconds,
                        Money::fromUnits(kept[size_t(t)].money) });
        }
        if (served)
            return true;
        std::vector<SummaryRow> sums;
        if (!typePieceSums(ctx, c, sums, error))
            return false;
        // A type split over several time pieces comes back as several rows; mergeRow joins them
        // under the one key.
        for (const SummaryRow& r : sums) {
            if (r.count > 0)
                mergeRow(merged, { 1, r.key }, r);
        }
        return true;
    }
    bool ok = false;
    const std::vector<IdRange> pieces = summaryPieces(ctx, c, error, ok);
    if (!ok)
        return false;
    QStringList sums;
    // Each code takes three result columns, so code t is read back at 3t, 3t + 1 and 3t + 2: code
    // 4 has its count in column 12, its seconds in 13 and its money in 14. CASE has no ELSE, so
    // rows of other types give NULL, which count and sum skip.
    for (int t = 0; t < 10; ++t) {
        sums << QStringLiteral("count(CASE WHEN TShCls=%1 THEN 1 END)").arg(t)
             << QStringLiteral("sum(CASE WHEN TShCls=%1 THEN TimeLen END)").arg(t)
             << ctx.source.money(QStringLiteral("sum(CASE WHEN TShCls=%1 THEN Total END)").arg(t));
    }
    const QString sql = QStringLiteral("SELECT ") + sums.join(QStringLiteral(", "))
        + QStringLiteral(" FROM Bill") + pieceWhere(ctx.source, c);
    std::mutex lock;
    std::atomic<int> done { 0 };
    const int total = int(pieces.size());
    auto work = [&](int i, QSqlDatabase db, QString& e) {
        QSqlQuery q(db);
        if (!runSelect(q, sql, pieceValues(pieces[size_t(i)], c), e))
            return false;
        if (!q.next())
            return true;
        std::lock_guard<std::mutex> g(lock);
        for (int t = 0; t < 10; ++t) {
            SummaryRow row;
            row.count = q.value(3 * t).toLongLong();
            if (row.count == 0)
                continue;
            row.key = QString::number(t);
            row.seconds = q.value(3 * t + 1).toLongLong();
            row.money = db::toMoney(q.value(3 * t + 2));
            mergeRow(merged, { 1, row.key }, row);
        }
        ctx.report(++done, total);
        return !ctx.cancelled();
    };
    return runParallel(ctx, total, c.hasNumber ? 1 : ctx.threads, work, error);
}

// Rows come out in key order: the NULL group first, then by text. The rows are moved out, so
// merged must not be read afterwards.
SummaryRows flatten(MergedRows& merged)
{
    SummaryRows out;
    out.reserve(merged.size());
    for (auto& [key, row] : merged)
        out.push_back(std::move(row));
    return out;
}

} // namespace

// Fills out with count, money and the snapshot ID. On the type index path out.pieces stays empty,
// which tells queryBlockStarts and queryFirstScreen to find their ID ranges themselves; on the
// other paths the pieces and their counts are left for them to reuse.
bool queryTotals(const ScanContext& ctx, const TicketCondition& c, TicketTotals& out, QString& error)
{
    out = TicketTotals {};
    IdRange range;
    if (!billIdRange(ctx.db, range, error))
        return false;
    // The snapshot is the lower of the highest stored ID and the condition's own limit. Later
    // reads must stop at out.maxId, or tickets stored meanwhile would shift the rows against the
    // count.
    range.last = std::min(range.last, c.maxId);
    out.maxId = range.last;
    if (byTypeIndex(c)) {
        // Rows stored after the snapshot carry IDs above maxId; they are
        // few against the whole, and the list itself stops at maxId.
        // The kept totals take them away again.
        TypeSums kept;
        bool served = false;
        if (!keptTypeSums(ctx, c, out.maxId, kept, served, error))
            return false;
        for (const db::TotalsSums& s : kept) {
            out.count += s.count;
            out.total += Money::fromUnits(s.money);
        }
        if (served)
            return true;
        std::vector<SummaryRow> sums;
        if (!typePieceSums(ctx, c, sums, error))
            return false;
        for (const SummaryRow& r : sums) {
            out.count += r.count;
            out.total += r.money;
        }
        return true;
    }
    if (byNumberState(ctx.source, c)) {
        // The first and last ID of the number's tickets in that state (two
        // seeks of its index), cut into pieces side by side.
        QSqlQuery q(ctx.db);
        const QString one = QStringLiteral("SELECT ID FROM Bill WHERE ID BETWEEN ? AND ? AND") + c.text;
        // The subselect stands twice in the statement with its own placeholders, so its values are
        // bound twice, in the same order.
        QVariantList values = pieceValues(range, c);
        values += pieceValues(range, c);
        if (!runSelect(q,
                QStringLiteral("SELECT (") + one + QStringLiteral(" ORDER BY ID LIMIT 1), (") + one
                    + QStringLiteral(" ORDER BY ID DESC LIMIT 1)"),
                values, error))
            return false;
        // No ticket of this number and state: the totals stay zero and there are no pieces, which
        // is a valid result and not an error.
        if (!q.next() || q.value(0).isNull())
            return true;
        const IdRange own { q.value(0).toLongLong(), q.value(1).toLongLong() };
        const qint64 width = own.last - own.first + 1;
        // One piece per kPieceIds IDs, rounded up, but at least one and at most four per thread:
        // with 4 threads never more than 16, however far apart the number's first and last ID lie.
        out.pieces = splitRange(own,
            int(std::clamp<qint64>((width + kPieceIds - 1) / kPieceIds, 1, std::max(1, ctx.threads) * 4)));
    } else {
        out.pieces = scanPieces(range, c, ctx.threads, false);
    }
    // The counts are kept per piece, not just summed, because queryBlockStarts turns them into row
    // offsets and queryFirstScreen uses them to skip empty pieces. Counts and money have one slot
    // per piece, so the workers need no lock.
    out.pieceCounts.assign(out.pieces.size(), 0);
    std::vector<qint64> money(out.pieces.size(), 0);
    const QString sql = QStringLiteral("SELECT count(*), ") + ctx.source.money(QStringLiteral("sum(Total)"))
        + QStringLiteral(" FROM Bill") + pieceWhere(ctx.source, c);
    std::atomic<int> done { 0 };
    const int total = int(out.pieces.size());
    auto work = [&](int i, QSqlDatabase db, QString& e) {
        QSqlQuery q(db);
        if (!runSelect(q, sql, pieceValues(out.pieces[i], c), e))
            return false;
        if (q.next()) {
            out.pieceCounts[i] = q.value(0).toLongLong();
            money[i] = q.value(1).toLongLong();
        }
        ctx.report(++done, total);
        return true;
    };
    if (!runParallel(ctx, total, ctx.threads, work, error))
        return false;
    // The slots are added up here, after all workers have succeeded, so a failed or cancelled run
    // leaves count and total at zero.
    for (size_t i = 0; i < out.pieces.size(); ++i) {
        out.count += out.pieceCounts[i];
        out.total += Money::fromUnits(money[i]);
    }
    return true;
}

// Finds the first ID of every block, so that any block can be read by ID without skipping rows.
// The piece counts give each piece's place in the list, and the pieces can then be numbered side
// by side. blockRows must be above zero.
bool queryBlockStarts(const ScanContext& ctx, const TicketCondition& c, const TicketTotals& given,
    int blockRows, std::vector<qint64>& starts, QString& error, QStringList* sites)
{
    TicketTotals totals = given;
    if (totals.pieces.empty() && totals.count > 0) {
        // The totals came from the type index: count the ID pieces now.
        TicketCondition upTo = c;
        // The recount is held to the snapshot ID of the totals, not to the condition's own limit,
        // so that tickets stored since are left out.
        upTo.maxId = totals.maxId;
        IdRange range;
        if (!scanRange(ctx, upTo, range, error))
            return false;
        totals.pieces = scanPieces(range, c, ctx.threads, false);
        totals.pieceCounts.assign(totals.pieces.size(), 0);
        const QString sql = QStringLiteral("SELECT count(*) FROM Bill") + pieceWhere(ctx.source, c);
        auto count = [&](int i, QSqlDatabase db, QString& e) {
            QSqlQuery q(db);
            if (!runSelect(q, sql, pieceValues(totals.pieces[size_t(i)], c), e))
                return false;
            if (q.next())
                totals.pieceCounts[size_t(i)] = q.value(0).toLongLong();
            return true;
        };
        if (!runParallel(ctx, int(totals.pieces.size()), ctx.threads, count, error))
            return false;
        // The count from the type index can differ from what the ID pieces hold, and the block
        // numbers must fit the pieces. Only the local copy is corrected; the caller's totals keep
        // their value.
        totals.count = 0;
        for (qint64 n : totals.pieceCounts)
            totals.count += n;
    }
    // Rounded up, so a last, partly filled block has a start too: 300 rows in blocks of 128 give
    // (300 + 127) / 128 = 3 blocks. A block that no worker finds keeps -1.
    starts.assign(size_t((totals.count + blockRows - 1) / blockRows), -1);
    const bool shared = c.sitesShareIds && sites;
    if (sites) {
        // sites gets its full length before the workers start, so they only replace elements and
        // never grow the list. Its entries stay empty unless sites share numbers.
        sites->clear();
        for (size_t i = 0; i < starts.size(); ++i)
            sites->append(QString());
    }
    // The offset of a piece is the number of rows before it: counts of 100, 200 and 50 give
    // offsets 0, 100 and 300. This holds only while the pieces are in ascending ID order.
    std::vector<qint64> offsets(totals.pieces.size(), 0);
    qint64 offset = 0;
    for (size_t i = 0; i < totals.pieces.size(); ++i) {
        offsets[i] = offset;
        offset += totals.pieceCounts[i];
    }
    // Rows are numbered from 1 within a piece, and the outer WHERE keeps those whose place in the
    // whole list is a multiple of blockRows. With offset 100 and blocks of 128, number 29 is kept:
    // 29 - 1 + 100 = 128, the start of block 1. The order must match that of fetchTicketRows, or a
    // block would begin at the wrong row.
    const QString sql = shared
        ? QStringLiteral(
              "SELECT ID, rn, site FROM (SELECT ID, site, row_number() OVER (ORDER BY ID, site) AS rn "
              "FROM Bill")
            + pieceWhere(ctx.source, c) + QStringLiteral(") AS numbered WHERE (rn - 1 + ?) % ? = 0")
        : QStringLiteral("SELECT ID, rn FROM (SELECT ID, row_number() OVER (ORDER BY ID) AS rn FROM Bill")
            + pieceWhere(ctx.source, c) + QStringLiteral(") AS numbered WHERE (rn - 1 + ?) % ? = 0");
    auto work = [&](int i, QSqlDatabase db, QString& e) {
        if (totals.pieceCounts[i] == 0)
            return true;
        QVariantList values = pieceValues(totals.pieces[i], c);
        // These two fill the placeholders of the outer WHERE, which follow those of the piece in
        // the statement text.
        values << offsets[i] << blockRows;
        QSqlQuery q(db);
        if (!runSelect(q, sql, values, e))
            return false;
        while (q.next()) {
            const qint64 row = offsets[i] + q.value(1).toLongLong() - 1;
            const size_t block = size_t(row / blockRows);
            // A piece that gained rows since it was counted can yield a start past the last block;
            // it is dropped instead of written beyond the vector.
            if (block < starts.size()) {
                starts[block] = q.value(0).toLongLong();
                if (shared)
                    (*sites)[qsizetype(block)] = q.value(2).toString();
            }
        }
        return !ctx.cancelled();
    };
    return runParallel(ctx, int(totals.pieces.size()), ctx.threads, work, error);
}

// Finds the lowest ID that matches within the snapshot. When nothing matches, it returns true and
// leaves id as it was, so the caller has to set a usable value beforehand.
bool firstTicketId(const ScanContext& ctx, const TicketCondition& c, qint64& id, QString& error)
{
    const TicketSource& s = ctx.source;
    if (byTypeIndex(c)) {
        // The window itself is sliced, so that every connection gets a
        // share of it however little of the stored time it covers. Each
        // slice's two ends are the only bounds of its range: with the
        // window's ends beside them the engine would start every slice at
        // the window's start.
        const QDateTime first = db::toDateTime(c.values.value(0));
        const QDateTime last = db::toDateTime(c.values.value(1));
        // If either end of the window cannot be read as a time, the span is 0 and the window stays
        // in one slice. The same happens when it has no more seconds than there are threads.
        const qint64 span = first.isValid() && last.isValid() ? first.secsTo(last) : 0;
        QVariantList ends { c.values.value(0) };
        // With 4 threads, a window of 3600 seconds is cut at 900, 1800 and 2700, which gives five
        // ends and so four slices.
        for (int i = 1; span > ctx.threads && i < ctx.threads; ++i)
            ends << db::dateTimeValue(first.addSecs(span * i / ctx.threads));
        ends << c.values.value(1);
        std::vector<TypePiece> pieces;
        for (const TypePiece& whole : typePieces(s, c, {})) {
            for (qsizetype i = 0; i + 1 < ends.size(); ++i) {
                TypePiece p = whole;
                // Slices leave out their upper end, which belongs to the next slice; only the last
                // one includes it, so that a ticket at the very end of the window is still found.
                p.terms += i + 2 < ends.size() ? QStringLiteral(" AND StartTime >= ? AND StartTime < ?")
                                               : QStringLiteral(" AND StartTime >= ? AND StartTime <= ?");
                p.values << ends[i] << ends[i + 1];
                pieces.push_back(std::move(p));
            }
        }
        // The largest qint64 stands for a slice without tickets, so it loses against any ID found;
        // if it is still the minimum at the end, no slice held anything.
        std::vector<qint64> least(pieces.size(), std::numeric_limits<qint64>::max());
        auto work = [&](int i, QSqlDatabase db, QString& e) {
            const TypePiece& p = pieces[size_t(i)];
            // The values must follow the placeholders of the statement: the site if there is one,
            // the type, the terms of the piece with its two slice ends last, and then the ID
            // limit.
            QVariantList values;
            if (!c.site.isEmpty())
                values << c.site;
            values << p.type;
            values += p.values;
            values << c.maxId;
            QSqlQuery q(db);
            if (!runSelect(q,
                    QStringLiteral("SELECT min(ID) FROM Bill")
                        + s.indexedBy(QStringLiteral("idxBillTypePaid"))
                        + (c.site.isEmpty() ? QStringLiteral(" WHERE")
                                            : QStringLiteral(" WHERE site = ? AND"))
                        + QStringLiteral(" TShCls = ?") + p.terms + QStringLiteral(" AND ID <= ?"),
                    values, e))
                return false;
            if (q.next() && !q.value(0).isNull())
                least[size_t(i)] = q.value(0).toLongLong();
            return !ctx.cancelled();
        };
        if (!runParallel(ctx, int(pieces.size()), ctx.threads, work, error))
            return false;
        const auto it = std::min_element(least.begin(), least.end());
        if (it != least.end() && *it != std::numeric_limits<qint64>::max())
            id = *it;
        return true;
    }
    QSqlQuery q(ctx.db);
    QVariantList values = c.values;
    values << c.maxId;
    if (!runSelect(q,
            QStringLiteral("SELECT min(") + s.plainId() + QStringLiteral(") FROM Bill")
                + s.indexedBy(QStringLiteral("idxBillStartTime")) + QStringLiteral(" WHERE") + c.text
                + QStringLiteral(" AND ") + s.plainId() + QStringLiteral(" <= ?"),
            values, error))
        return false;
    if (q.next() && !q.value(0).isNull())
        id = q.value(0).toLongLong();
    return true;
}

// Starts at fromId itself: with an empty site and no after flag, the other overload adds no
// further condition on the first number.
bool fetchTicketRows(QSqlDatabase db, const TicketCondition& c, qint64 fromId, qint64 maxId, int limit,
    std::vector<TicketRow>& rows, QString& error, const TicketSource& s)
{
    return fetchTicketRows(db, c, ListStart { fromId, QString(), false }, maxId, limit, rows, error, s);
}

// Replaces rows with at most limit tickets from the start on, in list order. The site and the
// after flag of the start count only where sites share numbers. limit must not be negative, as it
// also sizes the reserve.
bool fetchTicketRows(QSqlDatabase db, const TicketCondition& c, const ListStart& from, qint64 maxId,
    int limit, std::vector<TicketRow>& rows, QString& error, const TicketSource& s)
{
    rows.clear();
    QSqlQuery q(db);
    QVariantList values = pieceValues({ from.id, maxId }, c);
    // Where sites share numbers, the rows of the first number begin at the
    // start's site.
    QString tie;
    QString order = QStringLiteral(" ORDER BY ID");
    if (c.sitesShareIds) {
        order += QStringLiteral(", site");
        // BETWEEN already admits only IDs from the start on, so the site decides just for the
        // start's own number. Starting at 500 in site B gives 500/B, 500/C, 501/A; with after set,
        // it begins at 500/C.
        if (!from.site.isEmpty() || from.after) {
            tie = from.after ? QStringLiteral(" AND (ID > ? OR site > ?)")
                             : QStringLiteral(" AND (ID > ? OR site >= ?)");
            values << from.id << from.site;
        }
    }
    values << limit;
    if (!runSelect(q,
            // One number over a time window: its (number, start time)
            // index holds the few rows; otherwise the rows from fromId on
            // in ID order: by the number's own index (of one settlement
            // state, its (number, state) index), without a number by the
            // state's index, or by the table itself for both states.
            QStringLiteral("SELECT ") + ticketColumns(s) + QStringLiteral(" FROM Bill")
                + (c.hasNumber ? pieceWhere(s, c, !c.hasTimeWindow)
                               : (c.paid >= 0 ? s.indexedBy(QStringLiteral("idxBillPaid")) : s.notIndexed())
                            + QStringLiteral(" WHERE ID BETWEEN ? AND ? AND") + c.text)
                + tie + order + QStringLiteral(" LIMIT ?"),
            values, error))
        return false;
    rows.reserve(size_t(limit));
    while (q.next())
        rows.push_back(readTicket(q));
    return true;
}

// Totals and first rows in one call, in that order, because the rows are read up to the snapshot
// ID that queryTotals has just set.
bool queryFirstScreen(const ScanContext& ctx, const TicketCondition& c, int limit, TicketTotals& totals,
    std::vector<TicketRow>& first, QString& error)
{
    first.clear();
    if (!queryTotals(ctx, c, totals, error))
        return false;
    if (totals.count == 0)
        return true;
    // The first rows start in the first piece that holds any, or, over a
    // time window, at the first ID the window holds.
    qint64 from = std::numeric_limits<qint64>::min();
    if (totals.pieces.empty() && c.hasTimeWindow && !firstTicketId(ctx, c, from, error))
        return false;
    // With piece counts of 0, 0 and 5 the read starts at the third piece's first ID and does not
    // walk the IDs before it. Without pieces, from keeps the value set above.
    for (size_t i = 0; i < totals.pieces.size(); ++i) {
        if (totals.pieceCounts[i] > 0) {
            from = totals.pieces[i].first;
            break;
        }
    }
    return fetchTicketRows(ctx.db, c, from, totals.maxId, limit, first, error, ctx.source);
}

bool callerSummary(const ScanContext& ctx, const TicketCondition& c, SummaryRows& rows, QString& error)
{
    return groupSummary(ctx, c, TicketGrouping::Caller, rows, error);
}

// Types are summed by typeSummary; the other groupings differ only in the SQL text that
// groupByText uses as key. rows is replaced only on success, so after a failure it still holds its
// former content.
bool groupSummary(
    const ScanContext& ctx, const TicketCondition& c, TicketGrouping by, SummaryRows& rows, QString& error)
{
    if (by == TicketGrouping::Type)
        return typeSummary(ctx, c, nullptr, rows, error);
    const TicketSource& s = ctx.source;
    QString key;
    switch (by) {
    case TicketGrouping::Caller:
        key = QStringLiteral("Caller");
        break;
    case TicketGrouping::Recver:
        key = QStringLiteral("Recver");
        break;
    case TicketGrouping::Day:
        // The day and month groups are prefixes of the start time's text: of yyyy-mm-dd hh:mm:ss
        // the first 10 characters are the day and the first 7 the month. They therefore sort by
        // time as plain text.
        key = QStringLiteral("substr(") + s.timeText(QStringLiteral("StartTime"))
            + QStringLiteral(", 1, 10)");
        break;
    case TicketGrouping::Month:
        key = QStringLiteral("substr(") + s.timeText(QStringLiteral("StartTime")) + QStringLiteral(", 1, 7)");
        break;
    // Not reached, as the type grouping has already returned above.
    case TicketGrouping::Type:
        break;
    }
    MergedRows merged;
    if (!groupByText(ctx, c, key, merged, error))
        return false;
    rows = flatten(merged);
    return true;
}

// A null caller pointer means the tickets of all callers; otherwise only those of the given one
// are summed. The condition is copied, so the caller's own stays unchanged.
bool typeSummary(const ScanContext& ctx, const TicketCondition& c, const QString* caller, SummaryRows& rows,
    QString& error)
{
    TicketCondition cond = c;
    if (caller) {
        cond.text += QStringLiteral(" AND Caller = ?");
        // A null QString would be bound as SQL NULL, and a comparison with NULL matches no row, so
        // empty text is bound in its place. The value goes last because its placeholder was
        // appended last.
        cond.values << QVariant(caller->isNull() ? QStringLiteral("") : *caller);
        // Marks the condition as bound to one number, which makes groupByType scan its ID pieces
        // on a single thread.
        cond.hasNumber = true;
    }
    MergedRows merged;
    if (!groupByType(ctx, cond, merged, error))
        return false;
    rows = flatten(merged);
    return true;
}

// Builds the total line from rows already fetched, without a query. It is returned on its own and
// not added to rows; without rows its sums are zero.
SummaryRow summaryTotal(const SummaryRows& rows)
{
    SummaryRow t;
    t.key = QStringLiteral("总计");
    for (const SummaryRow& r : rows) {
        t.count += r.count;
        t.seconds += r.seconds;
        t.money += r.money;
    }
    return t;
}

// A source that is not central has no site column to ask for, so it yields an empty list and
// success.
bool centralSites(const ScanContext& ctx, QStringList& sites, QString& error)
{
    sites.clear();
    if (!ctx.source.isCentral())
        return true;
    QSqlQuery q(ctx.db);
    if (!runSelect(q, QStringLiteral("SELECT DISTINCT site FROM Bill ORDER BY site"), {}, error))
        return false;
    while (q.next())
        sites << q.value(0).toString();
    return true;
}

} // namespace quorvel
