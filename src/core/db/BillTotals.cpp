/*
 * Maintains the table BillTotals, which sums the tickets of Bill by type, settlement state and
 * month, and checks it against a fresh count. Triggers carry each ticket change into the table as
 * an increment. A check reads the kept sums and a recount into two maps, and totalsDifference()
 * subtracts one from the other. The result is either the reason for a full rebuild, in one
 * transaction with the check, or a set of increments that repairBillTotals() adds later. All of it
 * depends on the triggers, the recount and the kept table building the same key: NULL becomes -1
 * or an empty month.
 */
#include "db/BillTotals.h"

#include "app/Log.h"
#include "db/SqlAccess.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

namespace quorvel::db {

namespace {

// Never returns an empty text. The stopped recount is reported by an empty error, so a real
// failure must always carry some words.
QString errorText(const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

// Only the first 80 characters of the statement go into the error, enough to recognise it without
// copying a whole trigger.
bool run(QSqlDatabase db, const QString& sql, QString& error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    error = sql.left(80) + QStringLiteral("…: ") + errorText(q);
    return false;
}

// One group's change, row is "NEW" or "OLD", sign "" or "-".
QString addRow(const char* row, const char* sign)
{
    // With "OLD" and "-" the values become -1, -ifnull(OLD.TimeLen, 0) and -ifnull(OLD.Total, 0),
    // so the same upsert subtracts. The ifnull around the key columns is essential: SQLite treats
    // NULLs as distinct in a unique key, so a NULL key would never meet its conflict and would add
    // a new row each time. The closing semicolon is required inside a trigger body.
    return QStringLiteral(
        "INSERT INTO BillTotals (TShCls, Paid, Month, Count, Seconds, Total) "
        "VALUES (ifnull(@R.TShCls, -1), ifnull(@R.Paid, -1), ifnull(substr(@R.StartTime, 1, 7), ''), "
        "@S1, @Sifnull(@R.TimeLen, 0), @Sifnull(@R.Total, 0)) "
        "ON CONFLICT (TShCls, Paid, Month) DO UPDATE SET Count = Count + excluded.Count, "
        "Seconds = Seconds + excluded.Seconds, Total = Total + excluded.Total;")
        .replace(QStringLiteral("@R"), QLatin1String(row))
        .replace(QStringLiteral("@S"), QLatin1String(sign));
}

// The recount, grouped as the index idxBillTypePaid orders Bill.
const QString kRecount = QStringLiteral(
    "SELECT ifnull(TShCls, -1), ifnull(Paid, -1), ifnull(substr(StartTime, 1, 7), ''), count(*), "
    "ifnull(sum(TimeLen), 0), ifnull(sum(Total), 0) FROM Bill GROUP BY TShCls, Paid, substr(StartTime, 1, "
    "7)");

// Adds to out without clearing it, which lets the recount in pieces gather all its queries in one
// map. The sql must deliver type, state, month, count, seconds and money in this order.
bool readMap(QSqlDatabase db, const QString& sql, TotalsMap& out, QString& error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        error = errorText(q);
        return false;
    }
    while (q.next()) {
        // Groups a NULL turned into the same key add up.
        TotalsSums& s
            = out[TotalsKey { q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString() }];
        s.count += q.value(3).toLongLong();
        s.seconds += q.value(4).toLongLong();
        s.money += q.value(5).toLongLong();
    }
    // A kept group whose tickets are all gone has only zeros, while a recount has no row for it;
    // dropping it here keeps the two from differing.
    for (auto it = out.begin(); it != out.end();)
        it = it->second.isZero() ? out.erase(it) : std::next(it);
    return true;
}

// Gives how many of the three triggers are absent, or nothing when the query fails. Names are
// compared in lower case because SQLite ignores case in them.
std::optional<int> missingTriggers(QSqlDatabase db, QString& error)
{
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'Bill'"))) {
        error = errorText(q);
        return std::nullopt;
    }
    QStringList present;
    while (q.next())
        present << q.value(0).toString().toLower();
    int missing = 0;
    for (const QString& name : billTotalsTriggerNames())
        missing += present.contains(name.toLower()) ? 0 : 1;
    return missing;
}

// Can run when just some are missing: IF NOT EXISTS leaves the present ones as they are.
bool createTriggers(QSqlDatabase db, QString& error)
{
    for (const QString& s : billTotalsTriggers()) {
        if (!run(db, s, error))
            return false;
    }
    return true;
}

// A read transaction: every statement in it sees one snapshot of the file.
class ReadSnapshot {
public:
    explicit ReadSnapshot(QSqlDatabase db)
        : m_db(db)
    {
        QSqlQuery q(m_db);
        m_began = q.exec(QStringLiteral("BEGIN"));
        // A plain BEGIN in SQLite is deferred and fixes no snapshot; the first read does. Without
        // this SELECT, the snapshot would start only at the caller's first query.
        m_active = m_began && q.exec(QStringLiteral("SELECT 1 FROM BillTotals LIMIT 1"));
        if (!m_active)
            m_error = errorText(q);
    }
    ~ReadSnapshot()
    {
        // Tests m_began, not m_active: when BEGIN worked but the first read failed, the
        // transaction is still open and has to be ended.
        if (!m_began)
            return;
        // A connection left inside the read would see this snapshot for
        // good: what cannot be ended is rolled back.
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("COMMIT")))
            q.exec(QStringLiteral("ROLLBACK"));
    }
    bool active() const { return m_active; }
    const QString& error() const { return m_error; }

private:
    QSqlDatabase m_db;
    bool m_began = false;
    bool m_active = false;
    QString m_error;
};

} // namespace

QStringList billTotalsTriggerNames()
{
    return { QStringLiteral("trgBillTotalsInsert"), QStringLiteral("trgBillTotalsDelete"),
        QStringLiteral("trgBillTotalsUpdate") };
}

QStringList billTotalsTriggers()
{
    // An update takes the old row out and puts the new one in, which also covers a move between
    // groups. Settling a 60-second ticket (Paid 0 to 1) takes 1 ticket and 60 seconds from the
    // group of state 0 and adds them to that of state 1. Updates that set none of the listed
    // columns do not fire it.
    return { QStringLiteral("CREATE TRIGGER IF NOT EXISTS trgBillTotalsInsert AFTER INSERT ON Bill BEGIN ")
            + addRow("NEW", "") + QStringLiteral(" END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trgBillTotalsDelete AFTER DELETE ON Bill BEGIN ")
            + addRow("OLD", "-") + QStringLiteral(" END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trgBillTotalsUpdate AFTER UPDATE OF TShCls, Paid, "
                       "StartTime, TimeLen, Total ON Bill BEGIN ")
            + addRow("OLD", "-") + QLatin1Char(' ') + addRow("NEW", "") + QStringLiteral(" END") };
}

bool rebuildBillTotals(QSqlDatabase db, QString& error)
{
    // Both statements need the caller's transaction, or a failure of the second would leave the
    // table empty. The upsert is needed because the recount groups by the raw values: types NULL
    // and -1 arrive as two rows with one key. WHERE true keeps SQLite from reading ON CONFLICT as
    // the ON of a join.
    return run(db, QStringLiteral("DELETE FROM BillTotals"), error)
        && run(db,
            QStringLiteral(
                "INSERT INTO BillTotals (TShCls, Paid, Month, Count, Seconds, Total) SELECT * FROM (")
                + kRecount
                + QStringLiteral(
                    ") WHERE true ON CONFLICT (TShCls, Paid, Month) DO UPDATE SET Count = Count + "
                    "excluded.Count, Seconds = Seconds + excluded.Seconds, Total = Total + "
                    "excluded.Total"),
            error);
}

std::optional<TotalsMap> recountBillTotals(QSqlDatabase db, QString& error)
{
    TotalsMap out;
    if (!readMap(db, kRecount, out, error))
        return std::nullopt;
    return out;
}

// Runs the recount as many small queries over disjoint ranges and adds them up in one map, so a
// group cut by a range boundary still comes out whole. When stopped it leaves error untouched, so
// the caller should pass it in empty.
std::optional<TotalsMap> recountBillTotalsInPieces(
    QSqlDatabase db, const std::function<bool()>& stop, QString& error)
{
    TotalsMap out;
    const QString group = QStringLiteral(
        "SELECT ifnull(TShCls, -1), ifnull(Paid, -1), ifnull(substr(StartTime, 1, 7), ''), count(*), "
        "ifnull(sum(TimeLen), 0), ifnull(sum(Total), 0) FROM Bill WHERE ");
    const QString by = QStringLiteral(" GROUP BY TShCls, Paid, substr(StartTime, 1, 7)");
    // The years the start times span: a type and state is read a year at
    // a time, so that no piece is long.
    QStringList years;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT (SELECT min(StartTime) FROM Bill WHERE StartTime >= '0'), "
                                   "(SELECT max(StartTime) FROM Bill)"))
            || !q.next()) {
            error = errorText(q);
            return std::nullopt;
        }
        // An empty Bill, or a start time without four leading digits, gives 0 here; with first at
        // 0 no years are listed and each type and state is read in one range.
        const int first = q.value(0).toString().left(4).toInt();
        const int last = q.value(1).toString().left(4).toInt();
        // Lists the boundaries between years, not the years: first 2022 and last 2024 give the
        // starts of 2023 and 2024. What sorts before or after them falls into the open first and
        // last ranges.
        for (int y = std::max(first, 1) + 1; first > 0 && y <= last && y <= 9999; ++y)
            years << QStringLiteral("%1-01-01 00:00:00").arg(y, 4, 10, QLatin1Char('0'));
    }
    // Every row falls in exactly one piece: the types 0-9 in states 0 and 1
    // by year (start times that are no text, or none, first), then each
    // type's other states, then the other types, as ranges of the index.
    QStringList pieces;
    for (int t = 0; t < 10; ++t) {
        for (int paid = 0; paid < 2; ++paid) {
            const QString at = QStringLiteral("TShCls = %1 AND Paid = %2 AND ").arg(t).arg(paid);
            // NULL needs a piece of its own, as it satisfies no comparison; the same holds for
            // Paid and TShCls below.
            pieces << at + QStringLiteral("StartTime IS NULL");
            QString from;
            for (const QString& year : years) {
                // With boundaries in 2023 and 2024 the ranges are: before 2023, 2023 up to 2024,
                // and from 2024 on. A start time of just "2023-01-01" sorts before the boundary
                // text and is read with the earlier range, yet its key is still 2023-01.
                pieces << at
                        + (from.isEmpty()
                                ? QStringLiteral("StartTime < '%1'").arg(year)
                                : QStringLiteral("StartTime >= '%1' AND StartTime < '%2'").arg(from, year));
                from = year;
            }
            pieces << at
                    + (from.isEmpty() ? QStringLiteral("StartTime IS NOT NULL")
                                      : QStringLiteral("StartTime >= '%1'").arg(from));
        }
        const QString type = QStringLiteral("TShCls = %1 AND ").arg(t);
        pieces << type + QStringLiteral("Paid IS NULL") << type + QStringLiteral("Paid < 0")
               << type + QStringLiteral("Paid > 0 AND Paid < 1") << type + QStringLiteral("Paid > 1");
        // Covers values between two whole types, such as 1.5. The gap above 9 belongs to the last
        // pieces, hence t < 9.
        if (t < 9)
            pieces << QStringLiteral("TShCls > %1 AND TShCls < %2").arg(t).arg(t + 1);
    }
    pieces << QStringLiteral("TShCls IS NULL") << QStringLiteral("TShCls < 0")
           << QStringLiteral("TShCls > 9");
    // With two boundaries there are 132 pieces: 12 for each of ten types, 9 gaps and 3 for the
    // rest. Changing a range must keep them disjoint and complete, or tickets are counted twice or
    // missed.
    for (const QString& piece : pieces) {
        if (stop && stop())
            return std::nullopt;
        if (!readMap(db, group + piece + by, out, error))
            return std::nullopt;
    }
    return out;
}

std::optional<TotalsMap> readBillTotals(QSqlDatabase db, QString& error)
{
    TotalsMap out;
    if (!readMap(db, QStringLiteral("SELECT TShCls, Paid, Month, Count, Seconds, Total FROM BillTotals"), out,
            error))
        return std::nullopt;
    return out;
}

// Recount minus kept, so that adding the result to the kept sums gives the recount. Kept 5 and
// counted 7 yields +2; a group counted but not kept starts from zero.
TotalsMap totalsDifference(const TotalsMap& kept, const TotalsMap& recount)
{
    TotalsMap diff;
    for (const auto& [key, sums] : recount) {
        const auto it = kept.find(key);
        const TotalsSums have = it == kept.end() ? TotalsSums {} : it->second;
        if (!(have == sums))
            diff[key] = { sums.count - have.count, sums.seconds - have.seconds, sums.money - have.money };
    }
    // Groups that only the table has: kept 3 yields -3, which brings the group down to zero.
    for (const auto& [key, sums] : kept) {
        if (!recount.count(key))
            diff[key] = { -sums.count, -sums.seconds, -sums.money };
    }
    return diff;
}

// Adds instead of setting, because triggers may have moved the sums since the difference was
// found. Kept 5 and counted 7 gives +2; if one more ticket has made the table 6 meanwhile, it ends
// at 8, where writing 7 would lose that ticket.
bool addToBillTotals(QSqlDatabase db, const TotalsMap& difference, QString& error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral(
            "INSERT INTO BillTotals (TShCls, Paid, Month, Count, Seconds, Total) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (TShCls, Paid, Month) DO UPDATE SET Count = Count + excluded.Count, "
            "Seconds = Seconds + excluded.Seconds, Total = Total + excluded.Total"))) {
        error = errorText(q);
        return false;
    }
    for (const auto& [key, sums] : difference) {
        // Values bind by position in the order of the columns; after each exec() the binding
        // starts again at the first placeholder.
        q.addBindValue(key.type);
        q.addBindValue(key.paid);
        q.addBindValue(key.month);
        q.addBindValue(sums.count);
        q.addBindValue(sums.seconds);
        q.addBindValue(sums.money);
        if (!q.exec()) {
            error = errorText(q);
            return false;
        }
    }
    return true;
}

// Triggers, comparison and rebuild share one transaction, so other connections see the old state
// or the finished one. The difference returned is the one found before the rebuild.
std::optional<TotalsCheck> checkAndRepairBillTotals(QSqlDatabase db, QString& error)
{
    Transaction tx(db);
    if (!tx.active()) {
        error = tx.lastError();
        return std::nullopt;
    }
    TotalsCheck out;
    const std::optional<int> missing = missingTriggers(db, error);
    if (!missing)
        return std::nullopt;
    out.triggersCreated = *missing;
    if (*missing > 0 && !createTriggers(db, error))
        return std::nullopt;
    const auto kept = readBillTotals(db, error);
    // Recounts only when the kept sums could be read, so error still holds the first failure.
    const auto recount = kept ? recountBillTotals(db, error) : std::nullopt;
    if (!recount)
        return std::nullopt;
    out.difference = totalsDifference(*kept, *recount);
    out.groupsWrong = int(out.difference.size());
    if (out.groupsWrong > 0 && !rebuildBillTotals(db, error))
        return std::nullopt;
    if (!tx.commit()) {
        error = tx.lastError();
        return std::nullopt;
    }
    if (out.groupsWrong > 0 || out.triggersCreated > 0)
        qCWarning(lcDb).noquote() << "kept ticket totals disagreed with Bill in" << out.groupsWrong
                                  << "groups (triggers missing:" << out.triggersCreated << "); rebuilt";
    return out;
}

std::optional<TotalsCheck> findBillTotalsDifference(
    QSqlDatabase db, QString& error, const std::function<bool()>& stop)
{
    TotalsCheck out;
    // Has to open before the reads below and live until both are done: a ticket stored between
    // reading the table and counting Bill would otherwise look like a difference.
    ReadSnapshot snapshot(db);
    if (!snapshot.active()) {
        error = snapshot.error();
        return std::nullopt;
    }
    const std::optional<int> missing = missingTriggers(db, error);
    if (!missing)
        return std::nullopt;
    // Here this is the number found missing; nothing is created until repairBillTotals().
    out.triggersCreated = *missing;
    const auto kept = readBillTotals(db, error);
    const auto recount = kept ? recountBillTotalsInPieces(db, stop, error) : std::nullopt;
    if (!recount)
        return std::nullopt;
    out.difference = totalsDifference(*kept, *recount);
    out.groupsWrong = int(out.difference.size());
    return out;
}

// Apply each finding once: a second call with the same one would add its difference again.
bool repairBillTotals(QSqlDatabase db, const TotalsCheck& found, QString& error)
{
    // With nothing found, no write transaction is opened.
    if (found.groupsWrong == 0 && found.triggersCreated == 0)
        return true;
    Transaction tx(db);
    if (!tx.active()) {
        error = tx.lastError();
        return false;
    }
    // Without its triggers the table missed what was written after the
    // snapshot too: it is rebuilt, not mended.
    const std::optional<int> missing = missingTriggers(db, error);
    if (!missing)
        return false;
    // When triggers are missing, the difference found earlier is ignored and Bill is counted anew
    // inside this transaction. Otherwise the difference is enough, and the transaction stays
    // short.
    const bool ok = *missing > 0 ? createTriggers(db, error) && rebuildBillTotals(db, error)
                                 : addToBillTotals(db, found.difference, error);
    if (!ok)
        return false;
    if (!tx.commit()) {
        error = tx.lastError();
        return false;
    }
    qCWarning(lcDb).noquote() << "kept ticket totals disagreed with Bill in" << found.groupsWrong
                              << "groups (triggers missing:" << *missing << "); repaired";
    return true;
}

} // namespace quorvel::db
