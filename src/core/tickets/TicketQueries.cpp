#include "tickets/TicketQueries.h"

#include "app/Conversions.h"
#include "app/FileErrorText.h"
#include "app/TextCodec.h"
#include "db/SqlValues.h"
#include "tickets/KeptTotals.h"

#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <mutex>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace quorvel {

namespace {

// A piece of the ID range this wide is scanned by one connection in one go;
// the export holds at most one piece per thread in memory.
constexpr qint64 kPieceIds = 32768;

QString ticketColumns(const TicketSource& s)
{
    return QStringLiteral("ID, Caller, Acc, Recver, Dest, TShCls, ") + s.timeText(QStringLiteral("StartTime"))
        + QStringLiteral(", TimeLen, Inf, ") + s.money(QStringLiteral("Feeratio")) + QStringLiteral(", ")
        + s.money(QStringLiteral("Total")) + (s.isCentral() ? QStringLiteral(", site") : QString());
}

// The same columns with the texts as their stored UTF-8 bytes. Scans that
// read every row take them so: the engine's conversion of a text for the
// driver allocates under the one lock of the whole process, and connections
// reading side by side would queue on it.
QString ticketBytes(const TicketSource& s)
{
    QStringList cols { QStringLiteral("ID") };
    for (const char* text : { "Caller", "Acc", "Recver", "Dest" })
        cols << s.bytes(QLatin1String(text));
    cols << QStringLiteral("TShCls") << s.bytes(s.timeText(QStringLiteral("StartTime")))
         << QStringLiteral("TimeLen") << QStringLiteral("NULL") << s.money(QStringLiteral("Feeratio"))
         << s.money(QStringLiteral("Total"));
    return cols.join(QStringLiteral(", "));
}

// The ID bounds of a piece. A number condition is served by its index;
// "+ID" keeps the engine from walking the ID range instead. Types and
// settlement alone are read by ID: NOT INDEXED keeps the engine from
// walking the type index and sorting what it found.
QString pieceWhere(const TicketSource& s, const TicketCondition& c, bool byId)
{
    if (!byId)
        return QStringLiteral(" WHERE ") + s.plainId() + QStringLiteral(" BETWEEN ? AND ? AND") + c.text;
    return (c.hasNumber || c.hasTimeWindow ? QString() : s.notIndexed())
        + QStringLiteral(" WHERE ID BETWEEN ? AND ? AND") + c.text;
}

QString pieceWhere(const TicketSource& s, const TicketCondition& c)
{
    return pieceWhere(s, c, !c.hasNumber);
}

QVariantList pieceValues(const IdRange& r, const TicketCondition& c)
{
    QVariantList v { r.first, r.last };
    v += c.values;
    return v;
}

// How the scan of the condition is cut: by ID into pieces for several
// connections, unless a number condition lets an index find the few rows.
std::vector<IdRange> scanPieces(const IdRange& range, const TicketCondition& c, int threads, bool streamed)
{
    if (range.first > range.last)
        return {};
    const qint64 width = range.last - range.first + 1;
    if (c.hasNumber && !streamed)
        return { range };
    int pieces = int(std::max<qint64>(1, (width + kPieceIds - 1) / kPieceIds));
    if (!streamed)
        pieces = std::min(pieces, std::max(1, threads) * 4);
    return splitRange(range, pieces);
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
    if (q.record().count() > 11)
        r.site = q.value(11).toString();
    return r;
}

QString hms(qint64 seconds)
{
    return seconds < 0 ? QString::number(seconds) : SecondsToHms(seconds);
}

using MergedRows = std::map<std::pair<int, QString>, SummaryRow>;

// Without a number condition the condition asks for whole types in one
// settlement state (over a time window, perhaps): each (type, state, slice
// of start times) is one range of the index idxBillTypePaid (TShCls, Paid,
// StartTime, Total, TimeLen), which holds every column the totals and the
// type summary add up, so those never read the table, and the slices of
// time share the biggest type out over the connections.
struct TypePiece {
    int type = 0;
    QString terms; // " AND Paid = ? AND StartTime < ?" and its like
    QVariantList values;
};

bool byTypeIndex(const TicketCondition& c)
{
    return !c.hasNumber;
}

// Start times cutting the stored range of StartTime into `slices` parts.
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
    if (!q.next() || q.value(0).isNull())
        return true;
    const QDateTime first = db::toDateTime(q.value(0));
    const QDateTime last = db::toDateTime(q.value(1));
    if (!first.isValid() || !last.isValid() || last <= first)
        return true;
    const qint64 span = first.secsTo(last);
    for (int i = 1; i < slices; ++i)
        bounds << db::dateTimeValue(first.addSecs(span * i / slices)).toString();
    bounds.removeDuplicates();
    return true;
}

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

// The piece's own type and settlement terms stand for the condition's list
// of types and its settlement test (which every row of the piece meets), so
// that the engine checks no more than the index range and the time window.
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

// Count, seconds and money of every type piece, side by side.
bool typePieceSums(
    const ScanContext& ctx, const TicketCondition& c, std::vector<SummaryRow>& sums, QString& error)
{
    QStringList bounds;
    if (ctx.threads > 1 && !timeBounds(ctx, ctx.threads, bounds, error))
        return false;
    const std::vector<TypePiece> pieces = typePieces(ctx.source, c, bounds);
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

void mergeRow(MergedRows& merged, std::pair<int, QString> key, const SummaryRow& row)
{
    auto [it, inserted] = merged.try_emplace(std::move(key), row);
    if (!inserted) {
        it->second.count += row.count;
        it->second.seconds += row.seconds;
        it->second.money += row.money;
    }
}

std::vector<IdRange> summaryPieces(const ScanContext& ctx, const TicketCondition& c, QString& error, bool& ok)
{
    IdRange range;
    ok = billIdRange(ctx.db, range, error);
    range.last = std::min(range.last, c.maxId);
    return ok ? scanPieces(range, c, ctx.threads, false) : std::vector<IdRange> {};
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
            if ((++n & 4095) == 0 && ctx.cancelled())
                return false;
        }
        std::lock_guard<std::mutex> g(lock);
        if (nulls.count > 0)
            mergeRow(merged, { 0, QString() }, nulls);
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

SummaryRows flatten(MergedRows& merged)
{
    SummaryRows out;
    out.reserve(merged.size());
    for (auto& [key, row] : merged)
        out.push_back(std::move(row));
    return out;
}

// Writes the CSV line of a ticket row straight into GBK bytes, the same
// bytes as csvLine(ticketCells(row), ticketCsvColumns(), 3) encoded: ASCII
// fields are copied (after the apostrophe of a formula's first character),
// the few distinct texts in Chinese (destinations, type names) are encoded
// once and kept.
class CsvTicketEncoder {
public:
    explicit CsvTicketEncoder(const QStringList& typeNames)
    {
        for (const QString& n : typeNames)
            m_types << encodeField(n, false);
    }

    void append(QByteArray& out, const QSqlQuery& q)
    {
        out += QByteArray::number(q.value(0).toLongLong());
        out += ',';
        text(out, q.value(1).toByteArray(), false, false);
        text(out, q.value(2).toByteArray(), false, false);
        text(out, q.value(3).toByteArray(), true, false);
        text(out, q.value(4).toByteArray(), false, true);
        const int type = q.value(5).toInt();
        out += type >= 0 && type < m_types.size() ? m_types.at(type)
                                                  : encodeField(QString::number(type), false);
        out += ',';
        text(out, q.value(6).toByteArray(), false, false);
        const qint64 secs = q.value(7).toLongLong();
        if (secs < 0)
            out += QByteArray::number(secs);
        else
            appendHms(out, secs);
        out += ',';
        appendMoney(out, db::toMoney(q.value(9)));
        out += ',';
        appendMoney(out, db::toMoney(q.value(10)));
        out += ",\r\n";
    }

private:
    static QByteArray encodeField(const QString& s, bool apostrophe)
    {
        return toAnsi(csvField(apostrophe ? QLatin1Char('\'') + s : s, CsvCell::Text));
    }

    // A stored text, given as its UTF-8 bytes.
    void text(QByteArray& out, const QByteArray& utf8, bool apostrophe, bool keep)
    {
        bool plain = true;
        for (char ch : utf8) {
            const auto u = static_cast<unsigned char>(ch);
            if (u >= 0x80 || u == ',' || u == '"' || u == '\n' || u == '\r') {
                plain = false;
                break;
            }
        }
        if (plain) {
            if (apostrophe || (!utf8.isEmpty() && csvFormulaLead(char16_t(utf8.front()))))
                out += '\'';
            out += utf8;
        } else if (keep) {
            auto it = m_kept.constFind(utf8);
            if (it == m_kept.constEnd()) {
                if (m_kept.size() > 4096)
                    m_kept.clear();
                it = m_kept.insert(utf8, encodeField(QString::fromUtf8(utf8), apostrophe));
            }
            out += *it;
        } else {
            out += encodeField(QString::fromUtf8(utf8), apostrophe);
        }
        out += ',';
    }

    static void two(QByteArray& out, qint64 v)
    {
        if (v < 10)
            out += '0';
        out += QByteArray::number(v);
    }

    static void appendHms(QByteArray& out, qint64 secs)
    {
        two(out, secs / 3600);
        out += ':';
        two(out, secs % 3600 / 60);
        out += ':';
        two(out, secs % 60);
    }

    // Two decimals, halves away from zero, as FormatMoney.
    static void appendMoney(QByteArray& out, Money m)
    {
        qint64 h = m.units / 100;
        const qint64 r = m.units % 100;
        if (r >= 50)
            ++h;
        else if (r <= -50)
            --h;
        if (h < 0) {
            out += '-';
            h = -h;
        }
        out += QByteArray::number(h / 100);
        out += '.';
        two(out, h % 100);
    }

    QList<QByteArray> m_types;
    QHash<QByteArray, QByteArray> m_kept;
};

} // namespace

QStringList ticketGridHeaders()
{
    return { QStringLiteral("流水号"), QStringLiteral("主叫"), QStringLiteral("帐号"), QStringLiteral("被叫"),
        QStringLiteral("被叫地址"), QStringLiteral("类型"), QStringLiteral("通话时间"),
        QStringLiteral("时长"), QStringLiteral("费率"), QStringLiteral("话费") };
}

QString ticketCell(const TicketRow& r, int col, const QStringList& typeNames)
{
    switch (col) {
    case 0:
        return QString::number(r.ID);
    case 1:
        return r.Caller;
    case 2:
        return r.Acc;
    case 3:
        return r.Recver;
    case 4:
        return r.Dest;
    case 5:
        return r.TShCls >= 0 && r.TShCls < typeNames.size() ? typeNames.at(r.TShCls)
                                                            : QString::number(r.TShCls);
    case 6:
        return r.StartTime;
    case 7:
        return hms(r.TimeLen);
    case 8:
        return FormatMoney(r.Feeratio);
    case 9:
        return FormatMoney(r.Total);
    default:
        return QString();
    }
}

QStringList ticketCells(const TicketRow& r, const QStringList& typeNames)
{
    QStringList out;
    out.reserve(10);
    for (int col = 0; col < 10; ++col)
        out << ticketCell(r, col, typeNames);
    return out;
}

QString totalsLine(qint64 count, Money total)
{
    if (count == 0)
        return QStringLiteral("话单合计：0条    话费合计0.00元");
    return QStringLiteral("话单合计：") + QString::number(count) + QStringLiteral("条    话费合计：")
        + FormatMoney(total) + QStringLiteral("元");
}

QString groupedMoney(Money m)
{
    const QString plain = FormatMoney(m); // "-1234567.89"
    const bool negative = plain.startsWith(QLatin1Char('-'));
    const QString body = negative ? plain.mid(1) : plain;
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    QString whole = body.left(dot);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + body.mid(dot);
}

QString reportMoney(Money m)
{
    return QStringLiteral("￥") + groupedMoney(m);
}

bool queryTotals(const ScanContext& ctx, const TicketCondition& c, TicketTotals& out, QString& error)
{
    out = TicketTotals {};
    IdRange range;
    if (!billIdRange(ctx.db, range, error))
        return false;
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
    out.pieces = scanPieces(range, c, ctx.threads, false);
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
    for (size_t i = 0; i < out.pieces.size(); ++i) {
        out.count += out.pieceCounts[i];
        out.total += Money::fromUnits(money[i]);
    }
    return true;
}

bool queryBlockStarts(const ScanContext& ctx, const TicketCondition& c, const TicketTotals& given,
    int blockRows, std::vector<qint64>& starts, QString& error, QStringList* sites)
{
    TicketTotals totals = given;
    if (totals.pieces.empty() && totals.count > 0) {
        // The totals came from the type index: count the ID pieces now.
        IdRange range;
        if (!billIdRange(ctx.db, range, error))
            return false;
        range.last = std::min(range.last, totals.maxId);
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
        totals.count = 0;
        for (qint64 n : totals.pieceCounts)
            totals.count += n;
    }
    starts.assign(size_t((totals.count + blockRows - 1) / blockRows), -1);
    const bool shared = c.sitesShareIds && sites;
    if (sites) {
        sites->clear();
        for (size_t i = 0; i < starts.size(); ++i)
            sites->append(QString());
    }
    std::vector<qint64> offsets(totals.pieces.size(), 0);
    qint64 offset = 0;
    for (size_t i = 0; i < totals.pieces.size(); ++i) {
        offsets[i] = offset;
        offset += totals.pieceCounts[i];
    }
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
        values << offsets[i] << blockRows;
        QSqlQuery q(db);
        if (!runSelect(q, sql, values, e))
            return false;
        while (q.next()) {
            const qint64 row = offsets[i] + q.value(1).toLongLong() - 1;
            const size_t block = size_t(row / blockRows);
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

bool firstTicketId(
    QSqlDatabase db, const TicketCondition& c, qint64& id, QString& error, const TicketSource& s)
{
    QSqlQuery q(db);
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

bool fetchTicketRows(QSqlDatabase db, const TicketCondition& c, qint64 fromId, qint64 maxId, int limit,
    std::vector<TicketRow>& rows, QString& error, const TicketSource& s)
{
    return fetchTicketRows(db, c, ListStart { fromId, QString(), false }, maxId, limit, rows, error, s);
}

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
        if (!from.site.isEmpty() || from.after) {
            tie = from.after ? QStringLiteral(" AND (ID > ? OR site > ?)")
                             : QStringLiteral(" AND (ID > ? OR site >= ?)");
            values << from.id << from.site;
        }
    }
    values << limit;
    if (!runSelect(q,
            // One number over a time window: its (number, start time)
            // index holds the few rows; otherwise the rows from fromId on,
            // by ID or by the number's own index, which keeps ID order.
            QStringLiteral("SELECT ") + ticketColumns(s) + QStringLiteral(" FROM Bill")
                + (c.hasNumber ? pieceWhere(s, c, !c.hasTimeWindow)
                               : s.notIndexed() + QStringLiteral(" WHERE ID BETWEEN ? AND ? AND") + c.text)
                + tie + order + QStringLiteral(" LIMIT ?"),
            values, error))
        return false;
    rows.reserve(size_t(limit));
    while (q.next())
        rows.push_back(readTicket(q));
    return true;
}

bool callerSummary(const ScanContext& ctx, const TicketCondition& c, SummaryRows& rows, QString& error)
{
    return groupSummary(ctx, c, TicketGrouping::Caller, rows, error);
}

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
        key = QStringLiteral("substr(") + s.timeText(QStringLiteral("StartTime"))
            + QStringLiteral(", 1, 10)");
        break;
    case TicketGrouping::Month:
        key = QStringLiteral("substr(") + s.timeText(QStringLiteral("StartTime")) + QStringLiteral(", 1, 7)");
        break;
    case TicketGrouping::Type:
        break;
    }
    MergedRows merged;
    if (!groupByText(ctx, c, key, merged, error))
        return false;
    rows = flatten(merged);
    return true;
}

bool typeSummary(const ScanContext& ctx, const TicketCondition& c, const QString* caller, SummaryRows& rows,
    QString& error)
{
    TicketCondition cond = c;
    if (caller) {
        cond.text += QStringLiteral(" AND Caller = ?");
        cond.values << QVariant(caller->isNull() ? QStringLiteral("") : *caller);
        cond.hasNumber = true;
    }
    MergedRows merged;
    if (!groupByType(ctx, cond, merged, error))
        return false;
    rows = flatten(merged);
    return true;
}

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

const std::vector<CsvCell>& ticketCsvColumns()
{
    using enum CsvCell;
    static const std::vector<CsvCell> columns { Number, Text, Text, Text, Text, Text, Text, Number, Number,
        Number };
    return columns;
}

bool writeTicketCsv(const ScanContext& ctx, const TicketCondition& c, const QStringList& typeNames,
    QIODevice& out, qint64& rowsWritten, QString& error)
{
    rowsWritten = 0;
    auto put = [&](const QByteArray& bytes) {
        errno = 0;
        if (out.write(bytes) == bytes.size())
            return true;
        error = fileErrorText(out, errno);
        return false;
    };
    if (!put(toAnsi(csvLine(ticketGridHeaders(), ticketCsvColumns(), 3))))
        return false;
    IdRange range;
    if (!billIdRange(ctx.db, range, error))
        return false;
    range.last = std::min(range.last, c.maxId);
    const QString sql = QStringLiteral("SELECT ") + ticketBytes(ctx.source) + QStringLiteral(" FROM Bill")
        + pieceWhere(ctx.source, c) + QStringLiteral(" ORDER BY ID");

    if (c.hasNumber) {
        // The number's index finds the rows; one query, written as it goes.
        CsvTicketEncoder enc(typeNames);
        QSqlQuery q(ctx.db);
        if (range.first > range.last)
            return true;
        if (!runSelect(q, sql, pieceValues(range, c), error))
            return false;
        QByteArray bytes;
        while (q.next()) {
            enc.append(bytes, q);
            ++rowsWritten;
            if ((rowsWritten & 4095) == 0) {
                if (ctx.cancelled() || !put(bytes))
                    return false;
                bytes.clear();
                ctx.report(rowsWritten, 0);
            }
        }
        return put(bytes);
    }

    const std::vector<IdRange> pieces = scanPieces(range, c, ctx.threads, true);
    const int threads = std::max(1, ctx.threads);
    // Pieces are formatted a batch at a time, one per thread, and written
    // in ID order.
    std::vector<QByteArray> batch(static_cast<size_t>(threads));
    std::vector<qint64> batchRows(static_cast<size_t>(threads));
    for (size_t first = 0; first < pieces.size(); first += size_t(threads)) {
        const int n = int(std::min(pieces.size() - first, size_t(threads)));
        auto work = [&](int i, QSqlDatabase db, QString& e) {
            QSqlQuery q(db);
            if (!runSelect(q, sql, pieceValues(pieces[first + size_t(i)], c), e))
                return false;
            CsvTicketEncoder enc(typeNames);
            QByteArray& bytes = batch[size_t(i)];
            qint64 count = 0;
            while (q.next()) {
                enc.append(bytes, q);
                if ((++count & 1023) == 0 && ctx.cancelled())
                    return false;
            }
            batchRows[size_t(i)] = count;
            return true;
        };
        if (!runParallel(ctx, n, threads, work, error))
            return false;
        for (int i = 0; i < n; ++i) {
            if (!put(batch[size_t(i)]))
                return false;
            batch[size_t(i)].clear();
            rowsWritten += batchRows[size_t(i)];
        }
        ctx.report(qint64(first) + n, qint64(pieces.size()));
    }
    return true;
}

bool writeGridCsv(
    const std::vector<QStringList>& rows, const std::vector<CsvCell>& columns, QIODevice& out, QString& error)
{
    QString text;
    for (const QStringList& cells : rows)
        text += csvLine(cells, columns);
    const QByteArray bytes = toAnsi(text);
    errno = 0;
    if (out.write(bytes) == bytes.size())
        return true;
    error = fileErrorText(out, errno);
    return false;
}

bool saveFileAtomically(const QString& path, const std::function<bool(QIODevice&, QString&)>& write,
    QString& error, bool& openRefused)
{
    openRefused = false;
    const QFileInfo info(path);
    if (info.exists() && (!info.isFile() || !info.isWritable())) {
        openRefused = true;
        error = QStringLiteral("file cannot be written: ") + path;
        return false;
    }
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        error = fileErrorText(file, errno);
        return false;
    }
    if (!write(file, error)) {
        file.cancelWriting();
        return false;
    }
    // The last bytes wait in the file's buffer: they are written (and the
    // file synced) here, because commit() takes a failed last write for a
    // success and would put a cut file in place of the chosen one.
    errno = 0;
    bool written = file.flush();
#if defined(Q_OS_UNIX)
    written = written && ::fsync(file.handle()) == 0;
#endif
    if (!written) {
        error = fileErrorText(file, errno);
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        error = fileErrorText(file, errno);
        return false;
    }
    return true;
}

bool ticketReportRows(
    const ScanContext& ctx, const TicketCondition& c, std::vector<QStringList>& rows, QString& error)
{
    rows.clear();
    IdRange range;
    if (!billIdRange(ctx.db, range, error))
        return false;
    range.last = std::min(range.last, c.maxId);
    QSqlQuery q(ctx.db);
    if (!runSelect(q,
            QStringLiteral("SELECT ID, Caller, Acc, Recver, Dest, TShCls, ")
                + ctx.source.timeText(QStringLiteral("StartTime")) + QStringLiteral(", Inf, ")
                + ctx.source.money(QStringLiteral("Feeratio")) + QStringLiteral(", ")
                + ctx.source.money(QStringLiteral("Total")) + QStringLiteral(" FROM Bill")
                + pieceWhere(ctx.source, c) + QStringLiteral(" ORDER BY ID"),
            pieceValues(range, c), error))
        return false;
    qint64 n = 0;
    while (q.next()) {
        const QDateTime start = db::toDateTime(q.value(6));
        rows.push_back({ q.value(0).toString(), q.value(1).toString(), q.value(3).toString(),
            q.value(4).toString(),
            start.isValid() ? start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : q.value(6).toString(),
            q.value(7).toString(), reportMoney(db::toMoney(q.value(9))) });
        if ((++n & 1023) == 0 && ctx.cancelled())
            return false;
    }
    return true;
}

bool summaryReportRows(
    const ScanContext& ctx, const TicketCondition& c, std::vector<QStringList>& rows, QString& error)
{
    rows.clear();
    SummaryRows summary;
    if (!callerSummary(ctx, c, summary, error))
        return false;
    if (!ctx.source.hasScratchTables()) {
        // The read-only central session keeps no table of its own; the
        // lines are the summary's rows in the same order.
        for (const SummaryRow& r : summary)
            rows.push_back({ r.isNull ? QString() : r.key, QString::number(r.count), hms(r.seconds),
                reportMoney(r.money) });
        return true;
    }
    QSqlQuery q(ctx.db);
    auto exec = [&](const QString& sql, const QVariantList& values = {}) {
        return runSelect(q, sql, values, error);
    };
    if (!exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS Print (主叫 TEXT, 话单条数 INTEGER, 合计时长 "
                             "TEXT, 合计金额 INTEGER NOT NULL DEFAULT 0)"))
        || !exec(QStringLiteral("CREATE INDEX IF NOT EXISTS temp.idxCaller ON Print (主叫)"))
        || !exec(QStringLiteral("DELETE FROM temp.Print")))
        return false;
    for (const SummaryRow& r : summary) {
        if (!exec(QStringLiteral(
                      "INSERT INTO temp.Print (主叫, 话单条数, 合计时长, 合计金额) VALUES (?, ?, ?, ?)"),
                { r.isNull ? QVariant(QMetaType::fromType<QString>()) : QVariant(r.key), r.count,
                    hms(r.seconds), db::moneyValue(r.money) }))
            return false;
    }
    if (!exec(QStringLiteral("SELECT 主叫, 话单条数, 合计时长, 合计金额 FROM temp.Print ORDER BY rowid")))
        return false;
    while (q.next()) {
        rows.push_back({ q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
            reportMoney(db::toMoney(q.value(3))) });
    }
    return true;
}

} // namespace quorvel
