#include "db/Migrations.h"

#include "app/DataDirPermissions.h"
#include "app/Log.h"
#include "db/SqlAccess.h"
#include "db/SqlErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cmath>

namespace quorvel::db {

namespace {

bool runAll(QSqlDatabase db, const QStringList& statements, QString& error)
{
    QSqlQuery q(db);
    for (const QString& s : statements) {
        if (!q.exec(s)) {
            error = s + QStringLiteral(": ") + sqlErrorText(q.lastError());
            return false;
        }
    }
    return true;
}

// --- the steps ------------------------------------------------------------
// A step is frozen once released: it spells out its own statements instead
// of reading today's tables() or indexes(), so that it still does the same
// thing after later versions change those.

// 1 -> 2: the indexes of the ticket filter (start time, caller, called
// number) and of the look-ups by extension number and by wake-up port. An
// installation of the first structure was only bound to the tables, so a
// file may lack them; every ticket query would then read the whole of Bill.
bool addLookupIndexesSwitch(QSqlDatabase db, QString& error)
{
    return runAll(db,
        { QStringLiteral("CREATE INDEX IF NOT EXISTS idxInsideExtCode ON InsideExt (CsCode)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS idxWakeRecordPort ON WakeRecord (CsIndex)") },
        error);
}

bool addLookupIndexesBill(QSqlDatabase db, QString& error)
{
    return runAll(db,
        { QStringLiteral("CREATE INDEX IF NOT EXISTS idxBillStartTime ON Bill (StartTime)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS idxBillCaller ON Bill (Caller)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS idxBillRecver ON Bill (Recver)") },
        error);
}

// 3 -> 4: the outbox of the central ticket store. Tickets stored before it
// existed are not in it; quorvel-ship --resync queues them.
bool addCentralOutboxBill(QSqlDatabase db, QString& error)
{
    return runAll(db,
        { QStringLiteral("CREATE TABLE IF NOT EXISTS CentralOutbox (Seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "Op INTEGER NOT NULL, BillID INTEGER NOT NULL)") },
        error);
}

// 2 -> 3: the indexes of the ticket pane. With caller (or called number)
// and start time in one index, one extension over one month is a range of
// that index, whatever the size of Bill; the single-column indexes stay for
// the list of one number in ID order. Type, settlement state and start time
// with the charge and the duration let the totals line and the type summary
// of whole types (over any time window) be added up from the index alone,
// never reading the table.
bool addTicketPaneIndexesBill(QSqlDatabase db, QString& error)
{
    return runAll(db,
        { QStringLiteral("CREATE INDEX IF NOT EXISTS idxBillCallerStart ON Bill (Caller, StartTime)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS idxBillRecverStart ON Bill (Recver, StartTime)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS idxBillTypePaid ON Bill (TShCls, Paid, StartTime, "
                           "Total, TimeLen)") },
        error);
}

// Adds a column to a table unless the table has it already.
bool addColumnIfMissing(
    QSqlDatabase db, const QString& table, const QString& column, const QString& type, QString& error)
{
    QSqlQuery q(db);
    if (!execBound(
            q, QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE name = ?"), { table, column })
        || !q.next()) {
        error = table + QStringLiteral(": ") + sqlErrorText(q.lastError());
        return false;
    }
    if (q.value(0).toInt() > 0)
        return true;
    q.finish();
    return runAll(db, { QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type) }, error);
}

// 4 -> 5: the repeat filter's window and bad lines kept once. A repeat was
// told by the last serial alone, so a noise line or another ticket between
// a ticket and its repeat had the repeat billed again; RecentTicket keeps
// the serial and content of the last tickets stored. The last serial of the
// file goes in without content: the ticket it names is still told by its
// serial alone, until the next ticket is stored. BadTicket gets a count and
// the time a line came last, so a flood of one line is one row; the rows it
// holds stay as they are (each counted once).
bool addRepeatWindowBill(QSqlDatabase db, QString& error)
{
    return runAll(db,
               { QStringLiteral("CREATE TABLE IF NOT EXISTS RecentTicket (Seq INTEGER PRIMARY KEY, "
                                "Serial TEXT NOT NULL, Content TEXT, BillID INTEGER)"),
                   QStringLiteral("INSERT INTO RecentTicket (Serial, Content, BillID) "
                                  "SELECT Value, NULL, NULL FROM TicketState WHERE CsIndex = 1 "
                                  "AND Value GLOB '[0-9A-Fa-f][0-9A-Fa-f]' "
                                  "AND NOT EXISTS (SELECT 1 FROM RecentTicket)") },
               error)
        && addColumnIfMissing(db, QStringLiteral("BadTicket"), QStringLiteral("Count"),
            QStringLiteral("INTEGER NOT NULL DEFAULT 1"), error)
        && addColumnIfMissing(
            db, QStringLiteral("BadTicket"), QStringLiteral("LastReceivedAt"), QStringLiteral("TEXT"), error)
        && runAll(
            db, { QStringLiteral("CREATE INDEX IF NOT EXISTS idxBadTicketLine ON BadTicket (Line)") }, error);
}

// 5 -> 6: call alerts. The table starts empty: the rules look at tickets
// stored from the upgrade on.
bool addAlertTableBill(QSqlDatabase db, QString& error)
{
    return runAll(db,
        { QStringLiteral("CREATE TABLE IF NOT EXISTS Alert (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "BillID INTEGER NOT NULL, Rule TEXT NOT NULL, RaisedAt TEXT NOT NULL, "
                         "Text TEXT NOT NULL, Acknowledged INTEGER NOT NULL DEFAULT 0, AcknowledgedAt TEXT, "
                         "AcknowledgedBy TEXT)") },
        error);
}

// 6 -> 7: the kept totals of Bill by type, settlement state and month,
// filled from a count of the tickets the file holds, and the triggers that
// change them with every ticket stored, changed or deleted from now on.
bool addKeptTotalsBill(QSqlDatabase db, QString& error)
{
    const auto change = [](const char* row, const char* sign) {
        return QStringLiteral(
            "INSERT INTO BillTotals (TShCls, Paid, Month, Count, Seconds, Total) "
            "VALUES (ifnull(@R.TShCls, -1), ifnull(@R.Paid, -1), ifnull(substr(@R.StartTime, 1, 7), ''), "
            "@S1, @Sifnull(@R.TimeLen, 0), @Sifnull(@R.Total, 0)) "
            "ON CONFLICT (TShCls, Paid, Month) DO UPDATE SET Count = Count + excluded.Count, "
            "Seconds = Seconds + excluded.Seconds, Total = Total + excluded.Total;")
            .replace(QStringLiteral("@R"), QLatin1String(row))
            .replace(QStringLiteral("@S"), QLatin1String(sign));
    };
    return runAll(db,
        { QStringLiteral(
              "CREATE TABLE IF NOT EXISTS BillTotals (TShCls INTEGER NOT NULL, Paid INTEGER NOT NULL, "
              "Month TEXT NOT NULL, Count INTEGER NOT NULL DEFAULT 0, Seconds INTEGER NOT NULL "
              "DEFAULT 0, Total INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (TShCls, Paid, Month))"),
            QStringLiteral("DELETE FROM BillTotals"),
            QStringLiteral(
                "INSERT INTO BillTotals (TShCls, Paid, Month, Count, Seconds, Total) SELECT * FROM ("
                "SELECT ifnull(TShCls, -1), ifnull(Paid, -1), ifnull(substr(StartTime, 1, 7), ''), "
                "count(*), ifnull(sum(TimeLen), 0), ifnull(sum(Total), 0) FROM Bill "
                "GROUP BY TShCls, Paid, substr(StartTime, 1, 7)) WHERE true "
                "ON CONFLICT (TShCls, Paid, Month) DO UPDATE SET Count = Count + excluded.Count, "
                "Seconds = Seconds + excluded.Seconds, Total = Total + excluded.Total"),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS trgBillTotalsInsert AFTER INSERT ON Bill BEGIN ")
                + change("NEW", "") + QStringLiteral(" END"),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS trgBillTotalsDelete AFTER DELETE ON Bill BEGIN ")
                + change("OLD", "-") + QStringLiteral(" END"),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS trgBillTotalsUpdate AFTER UPDATE OF TShCls, Paid, "
                           "StartTime, TimeLen, Total ON Bill BEGIN ")
                + change("OLD", "-") + QLatin1Char(' ') + change("NEW", "") + QStringLiteral(" END") },
        error);
}

// 7 -> 8: the tickets of one settlement state, of all callers and of one,
// in ID order (an index's entries end with the row's ID). The list's first
// rows of 未结算 were found by walking every settled ticket before them; now
// they are the first entries of one range. A called number has few tickets
// of its own, so it gets no such index.
bool addSettlementIndexesBill(QSqlDatabase db, QString& error)
{
    return runAll(db,
        { QStringLiteral("CREATE INDEX IF NOT EXISTS idxBillPaid ON Bill (Paid)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS idxBillCallerPaid ON Bill (Caller, Paid)") },
        error);
}

bool writeVersion(QSqlDatabase db, DbFile file, int version, QString& error)
{
    if (file == DbFile::Bill)
        return runAll(db, { QStringLiteral("PRAGMA user_version = %1").arg(version) }, error);
    QSqlQuery q(db);
    if (!execBound(q, QStringLiteral("UPDATE Variant SET Value = ? WHERE CsIndex = ?"),
            { QString::number(version), kVersionRow })) {
        error = sqlErrorText(q.lastError());
        return false;
    }
    if (q.numRowsAffected() != 1) {
        error = QStringLiteral("Variant row %1 not found").arg(kVersionRow);
        return false;
    }
    return true;
}

} // namespace

// To change the structure: raise kSchemaVersion (Schema.h) to N, change
// tables() / indexes() so that a new file is created as version N (a new
// table or column gets since = N), and append here one step { N - 1, ... }
// with a function per file it changes. The step gets a file of version N - 1
// with all the rows it holds and must leave it exactly as a new file of
// version N would be, rows kept. Add a test that lowers a fresh file to
// N - 1, undoes what the step adds, and opens it.
const std::vector<MigrationStep>& migrationSteps()
{
    static const std::vector<MigrationStep> steps = {
        { 1, "indexes of the ticket filter and of the look-ups by number", &addLookupIndexesSwitch,
            &addLookupIndexesBill },
        { 2, "indexes of the ticket pane: number with start time, type with settlement", nullptr,
            &addTicketPaneIndexesBill },
        { 3, "the outbox of the central ticket store", nullptr, &addCentralOutboxBill },
        { 4, "the repeat filter's window of recent tickets; bad lines kept once, with a count", nullptr,
            &addRepeatWindowBill },
        { 5, "call alerts", nullptr, &addAlertTableBill },
        { 6, "kept ticket totals by type, settlement state and month", nullptr, &addKeptTotalsBill },
        { 7, "indexes of the tickets of one settlement state in ID order", nullptr,
            &addSettlementIndexesBill },
    };
    return steps;
}

std::optional<int> readSwitchVersion(QSqlDatabase db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!execBound(q, QStringLiteral("SELECT Value FROM Variant WHERE CsIndex = ?"), { kVersionRow })) {
        qCWarning(lcDb).noquote() << "cannot read the schema version of Switch.db";
        return std::nullopt;
    }
    if (!q.next()) {
        qCWarning(lcDb).noquote() << "no schema version in Variant row 3 of Switch.db";
        return std::nullopt;
    }
    bool isNumber = false;
    const double v = q.value(0).toString().trimmed().toDouble(&isNumber);
    if (!isNumber || !(v > 0)) {
        qCWarning(lcDb).noquote() << "schema version in Variant row 3 is not above 0:"
                                  << q.value(0).toString();
        return std::nullopt;
    }
    // A fraction belongs to the version below it; anything above the last
    // version is simply "newer".
    if (v > kSchemaVersion)
        return static_cast<int>(std::min(std::ceil(v), 1e9));
    return std::max(1, static_cast<int>(std::floor(v)));
}

std::optional<int> readBillVersion(QSqlDatabase db, QString& error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        error = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    const int mark = q.value(0).toInt();
    return mark <= 0 ? 1 : mark;
}

QString backupPath(const QString& path, int from)
{
    const QString first = path + QStringLiteral(".v%1.bak").arg(from);
    if (!QFileInfo::exists(first))
        return first;
    for (int i = 2; i < 1000; ++i) {
        const QString next = first + QLatin1Char('.') + QString::number(i);
        if (!QFileInfo::exists(next))
            return next;
    }
    return QString();
}

bool copyDatabase(QSqlDatabase db, const QString& target, QString& error)
{
    if (target.isEmpty()) {
        error = QStringLiteral("no free name for the copy");
        return false;
    }
    // The copy holds what the file holds (the operators' password hashes):
    // it is made empty for its owner alone, and the engine writes into it.
    QString reason;
    if (!createOwnerOnlyFile(target, reason)) {
        error = QStringLiteral("cannot create %1: %2").arg(target, reason);
        return false;
    }
    // The engine writes the copy from a read snapshot, so whatever the
    // journal still holds is in it too; a plain file copy would miss that.
    QSqlQuery q(db);
    if (execBound(q, QStringLiteral("VACUUM INTO ?"), { target }))
        return true;
    error = sqlErrorText(q.lastError());
    QFile::remove(target);
    return false;
}

bool migrate(QSqlDatabase db, DbFile file, int from, QString& error)
{
    Transaction tx(db);
    if (!tx.active()) {
        error = tx.lastError();
        return false;
    }
    for (const MigrationStep& step : migrationSteps()) {
        if (step.from < from)
            continue;
        const MigrationFn fn = file == DbFile::Switch ? step.onSwitch : step.onBill;
        if (fn && !fn(db, error)) {
            error = QStringLiteral("version %1 -> %2: ").arg(step.from).arg(step.from + 1) + error;
            return false;
        }
        qCInfo(lcDb).noquote() << fileName(file) << "version" << step.from << "->" << step.from + 1 << ":"
                               << step.what;
    }
    if (!writeVersion(db, file, kSchemaVersion, error))
        return false;
    const auto missing = missingStructure(db, file, kSchemaVersion, error);
    if (!missing)
        return false;
    const auto missingIndex = missingIndexes(db, file, error);
    if (!missingIndex)
        return false;
    if (!missing->isEmpty() || !missingIndex->isEmpty()) {
        error = QStringLiteral("still missing after the upgrade: ")
            + (*missing + *missingIndex).join(QStringLiteral(", "));
        return false;
    }
    if (!tx.commit()) {
        error = tx.lastError();
        return false;
    }
    return true;
}

} // namespace quorvel::db
