#include "db/BillTotals.h"

#include "app/Log.h"
#include "db/SqlAccess.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::db {

namespace {

QString errorText(const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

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
    for (auto it = out.begin(); it != out.end();)
        it = it->second.isZero() ? out.erase(it) : std::next(it);
    return true;
}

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
        m_active = m_began && q.exec(QStringLiteral("SELECT 1 FROM BillTotals LIMIT 1"));
        if (!m_active)
            m_error = errorText(q);
    }
    ~ReadSnapshot()
    {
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

std::optional<TotalsMap> readBillTotals(QSqlDatabase db, QString& error)
{
    TotalsMap out;
    if (!readMap(db, QStringLiteral("SELECT TShCls, Paid, Month, Count, Seconds, Total FROM BillTotals"), out,
            error))
        return std::nullopt;
    return out;
}

TotalsMap totalsDifference(const TotalsMap& kept, const TotalsMap& recount)
{
    TotalsMap diff;
    for (const auto& [key, sums] : recount) {
        const auto it = kept.find(key);
        const TotalsSums have = it == kept.end() ? TotalsSums {} : it->second;
        if (!(have == sums))
            diff[key] = { sums.count - have.count, sums.seconds - have.seconds, sums.money - have.money };
    }
    for (const auto& [key, sums] : kept) {
        if (!recount.count(key))
            diff[key] = { -sums.count, -sums.seconds, -sums.money };
    }
    return diff;
}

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

std::optional<TotalsCheck> findBillTotalsDifference(QSqlDatabase db, QString& error)
{
    TotalsCheck out;
    ReadSnapshot snapshot(db);
    if (!snapshot.active()) {
        error = snapshot.error();
        return std::nullopt;
    }
    const std::optional<int> missing = missingTriggers(db, error);
    if (!missing)
        return std::nullopt;
    out.triggersCreated = *missing;
    const auto kept = readBillTotals(db, error);
    const auto recount = kept ? recountBillTotals(db, error) : std::nullopt;
    if (!recount)
        return std::nullopt;
    out.difference = totalsDifference(*kept, *recount);
    out.groupsWrong = int(out.difference.size());
    return out;
}

bool repairBillTotals(QSqlDatabase db, const TotalsCheck& found, QString& error)
{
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
