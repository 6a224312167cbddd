#include "db/Schema.h"

#include "app/Log.h"
#include "db/BillTotals.h"
#include "db/SqlErrorText.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::db {

namespace {

constexpr const char* kKey = "INTEGER PRIMARY KEY";
constexpr const char* kText = "TEXT";
constexpr const char* kInt = "INTEGER";
constexpr const char* kMoney = "INTEGER DEFAULT 0"; // ten-thousandths

std::vector<TableDef> buildTables()
{
    using F = DbFile;
    std::vector<TableDef> t;

    t.push_back({ F::Switch, kSysPara,
        { { "CsIndex", kKey }, { "CsInfo", kText }, { "CsValue", kText }, { "CsDefine", kText } } });

    // One row per extension port; every setting as the exchange reports it.
    t.push_back({ F::Switch, kInsideExt,
        { { "CsIndex", kKey }, { "CsCode", kText }, { "CsInfo", kText }, { "CsCallRob", kText },
            { "CsABGradeIn", kText }, { "CsGradeA", kText }, { "CsGradeB", kText }, { "CsType", kText },
            { "CsDept", kText }, { "CsShowCall", kText }, { "CsGradeLand", kText },
            { "CsGradeCommOnly", kText }, { "CsGradeDDD", kText }, { "CsGradeSever", kText },
            { "CsCallInTrans", kText }, { "CsCallOut", kText }, { "CsCallLimit", kText },
            { "CsCalln", kText }, { "CsPassGrade", kText }, { "CsPass", kText }, { "CsWakeTime", kText },
            { "CsWakeType", kText }, { "CsTransBack", kText }, { "CsLine", kText }, { "CsLineInfo", kText },
            { "CsHotType", kText }, { "CsBusyCall", kText }, { "CsLeaveCall", kText },
            { "CsLongCall", kText }, { "CsGetTrans", kText }, { "CsInCallHint", kText },
            { "CsNoFaze", kText }, { "CsZoomOut", kText }, { "CsStrongInto", kText },
            { "CsLookInCall", kText }, { "CsTrkGroup", kText }, { "CsUniChief", kText },
            { "CsBillReport", kText }, { "CsAgentAll", kText }, { "CsRent", kText }, { "CsShowIdFee", kText },
            { "CsCreType", kText }, { "CsIniFore", kMoney }, { "CsFore", kMoney }, { "CsFee", kText },
            { "CsListen", kText }, { "CsListenIn", kText }, { "CsCallProtect", kText },
            { "CsHighWayExt", kText }, { "CsFlashTime", kText }, { "CsTransNumber1", kText },
            { "CsTransNumber2", kText }, { "CsSingleNumber", kText }, { "CsHotTime", kText },
            { "CsNightGrade", kInt } } });

    t.push_back({ F::Switch, kAccount,
        { { "CsIndex", kKey }, { "CsOnOff", kText }, { "CsInfo", kText }, { "CsLevelA", kText },
            { "CsRoam", kText }, { "CsKeep", kText }, { "CsPass", kText }, { "CsForeMode", kText },
            { "CsIniFore", kMoney }, { "CsFore", kMoney } } });

    t.push_back({ F::Switch, kTrkPara,
        { { "CsIndex", kKey }, { "CsTrkGroup", kText }, { "CsOnOff", kText }, { "CsTrkInfo", kText },
            { "CsOutNumber", kText }, { "CsTrkOutType", kText }, { "CsTrkType", kText },
            { "CsTrkFee", kText }, { "CsSendType", kText }, { "CsFeeSwitch", kText },
            { "CsTrkGroupCall", kText }, { "CsTrkBusyCall", kText }, { "CsTrkConnectBusyCall", kText },
            { "CsTrkDayConnect", kText }, { "CsTrkNightConnect", kText }, { "CsTrkInside1", kText },
            { "CsTrkInside2", kText }, { "CsTrkShowCall", kText }, { "CsShowType", kText },
            { "CsCallKeep", kText }, { "CsTrkInCall", kText }, { "CsAddIP", kText }, { "CsAddType", kText },
            { "CsEqptCall", kText }, { "CsTrkAutoWay", kText }, { "CsTrkOutLinkNumber", kText },
            { "CsLxCheck", kText }, { "CsLxGroupShowId", kText }, { "CsTrkInNoDialToSwitchBoard", kText },
            { "CsTrkInRingTime", kText }, { "CsSendOutNo", kText } } });

    // A type never holds the same prefix twice.
    t.push_back(
        { F::Switch, kHeadNumber, { { "CsHeadType", "TEXT NOT NULL" }, { "CsNumber", "TEXT NOT NULL" } },
            "PRIMARY KEY (CsHeadType, CsNumber)" });
    t.push_back({ F::Switch, kHeadDisplace, { { "CsIndex", kKey }, { "CsDisplaceNumber", kText } } });

    t.push_back({ F::Switch, kDest,
        { { "csPre", "TEXT PRIMARY KEY NOT NULL" }, { "csDest", kText }, { "csType", kInt } } });

    // State: 0 in step with the exchange, 1 to be uploaded, 2 to be deleted.
    t.push_back({ F::Switch, kPabxFee,
        { { "HeadStr", "TEXT PRIMARY KEY NOT NULL" }, { "HeadName", kText }, { "HeadType", kInt },
            { "FirstTimes", kInt }, { "FirstRation", kMoney }, { "TimeLen", kInt }, { "TimeRation", kMoney },
            { "HandFee", kMoney }, { "AddFee", kMoney }, { "AddPercent", kInt },
            { "State", "INTEGER NOT NULL DEFAULT 0" } } });

    t.push_back({ F::Switch, kPabxTimes,
        { { "CsIndex", kKey }, { "DayTime", kInt }, { "TimeBegin", kText }, { "TimeEnd", kText },
            { "InnerPercent1", kInt }, { "NationPercent1", kInt }, { "LanPercent1", kInt },
            { "CityPercent1", kInt }, { "MobilPercent1", kInt }, { "InnerPercent2", kInt },
            { "NationPercent2", kInt }, { "LanPercent2", kInt }, { "CityPercent2", kInt },
            { "MobilPercent2", kInt }, { "CsInfo", kText } } });
    t.push_back({ F::Switch, kAutoTimes,
        { { "CsIndex", kKey }, { "TimeBegin", kText }, { "TimeEnd", kText }, { "CsInfo", kText } } });

    // One row per wake-up report, in arrival order (rowid). CsIndex is the
    // port, which repeats from report to report, so it cannot be the key.
    t.push_back({ F::Switch, kWakeRecord,
        { { "CsWakeType", kInt }, { "CsTime", kText }, { "CsIndex", kInt }, { "CsCode", kText },
            { "CsWakeTime", kText } } });

    t.push_back({ F::Switch, kUserRight,
        { { "CsIndex", kKey }, { "RightName", kText }, { "U0", kText }, { "U1", kText }, { "U2", kText },
            { "U3", kText }, { "U4", kText }, { "U5", kText }, { "U6", kText }, { "U7", kText },
            { "U8", kText }, { "U9", kText } } });

    t.push_back({ F::Switch, kVariant, { { "CsIndex", kKey }, { "Value", kText } } });

    t.push_back({ F::Bill, kBill,
        { { "ID", "INTEGER PRIMARY KEY AUTOINCREMENT" }, { "Caller", kText }, { "Acc", kText },
            { "Recver", kText }, { "Dest", kText }, { "TShCls", kInt }, { "StartTime", kText },
            { "TimeLen", kInt }, { "Inf", kText }, { "Feeratio", kMoney }, { "Total", kMoney },
            { "Paid", "INTEGER NOT NULL DEFAULT 0" } } });
    // Ticket lines that did not decode, kept as received: one row per
    // distinct line, with how often it came (Count) and when it came last
    // (LastReceivedAt, empty while it came once).
    t.push_back({ F::Bill, kBadTicket,
        { { "ID", "INTEGER PRIMARY KEY AUTOINCREMENT" }, { "ReceivedAt", kText }, { "Line", kText },
            { "Reason", kText }, { "Count", "INTEGER NOT NULL DEFAULT 1", 5 },
            { "LastReceivedAt", kText, 5 } } });
    // Row 1: serial of the last ticket stored, written with its Bill row.
    t.push_back({ F::Bill, kTicketState, { { "CsIndex", kKey }, { "Value", kText } } });

    // The central ticket store's outbox: one row per insert, change or
    // deletion of a Bill row, written in the same transaction, removed by
    // quorvel-ship once the central store holds it. Seq never repeats, so it
    // orders the changes even after the table ran empty.
    t.push_back({ F::Bill, kCentralOutbox,
        { { "Seq", "INTEGER PRIMARY KEY AUTOINCREMENT", 4 }, { "Op", "INTEGER NOT NULL", 4 },
            { "BillID", "INTEGER NOT NULL", 4 } },
        nullptr, 4 });

    // The repeat filter's window: the serial and content (characters 7-80 of
    // the line) of the last tickets stored, oldest first by Seq, with their
    // Bill rows, each written in its ticket's own transaction. A row without
    // content is the last serial of a file from before the window (told by
    // its serial alone until the next ticket is stored).
    t.push_back({ F::Bill, kRecentTicket,
        { { "Seq", "INTEGER PRIMARY KEY", 5 }, { "Serial", "TEXT NOT NULL", 5 }, { "Content", kText, 5 },
            { "BillID", kInt, 5 } },
        nullptr, 5 });

    // Call alerts: one row per ticket a rule of alerts.ini matched, written
    // after the ticket's own transaction; RaisedAt is the PC's time, and an
    // operator acknowledges the row (when, and who).
    t.push_back({ F::Bill, kAlert,
        { { "ID", "INTEGER PRIMARY KEY AUTOINCREMENT", 6 }, { "BillID", "INTEGER NOT NULL", 6 },
            { "Rule", "TEXT NOT NULL", 6 }, { "RaisedAt", "TEXT NOT NULL", 6 },
            { "Text", "TEXT NOT NULL", 6 }, { "Acknowledged", "INTEGER NOT NULL DEFAULT 0", 6 },
            { "AcknowledgedAt", kText, 6 }, { "AcknowledgedBy", kText, 6 } },
        nullptr, 6 });

    // The kept totals of Bill (BillTotals.h): one row per type, settlement
    // state and month of the start time, changed by Bill's triggers.
    t.push_back({ F::Bill, kBillTotals,
        { { "TShCls", "INTEGER NOT NULL", 7 }, { "Paid", "INTEGER NOT NULL", 7 },
            { "Month", "TEXT NOT NULL", 7 }, { "Count", "INTEGER NOT NULL DEFAULT 0", 7 },
            { "Seconds", "INTEGER NOT NULL DEFAULT 0", 7 }, { "Total", "INTEGER NOT NULL DEFAULT 0", 7 } },
        "PRIMARY KEY (TShCls, Paid, Month)", 7 });
    return t;
}

QString createTableStatement(const TableDef& t)
{
    QStringList parts;
    for (const ColumnDef& c : t.columns)
        parts << QString::fromUtf8(c.name) + QLatin1Char(' ') + QString::fromUtf8(c.type);
    if (t.tableConstraint)
        parts << QString::fromUtf8(t.tableConstraint);
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(QString::fromUtf8(t.name), parts.join(QStringLiteral(", ")));
}

bool runAll(QSqlDatabase db, const QStringList& statements)
{
    QSqlQuery q(db);
    for (const QString& s : statements) {
        if (!q.exec(s)) {
            qCWarning(lcDb).noquote() << "schema statement failed:" << s << ":" << q.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace

const std::vector<TableDef>& tables()
{
    static const std::vector<TableDef> all = buildTables();
    return all;
}

const std::vector<IndexDef>& indexes()
{
    // The ticket filter selects by start time, caller and called number;
    // PortByCode finds an extension by its number.
    static const std::vector<IndexDef> all = {
        { DbFile::Bill, "idxBillStartTime", kBill, "StartTime" },
        { DbFile::Bill, "idxBillCaller", kBill, "Caller" },
        { DbFile::Bill, "idxBillRecver", kBill, "Recver" },
        // One number over a time window (the ticket pane's commonest query).
        { DbFile::Bill, "idxBillCallerStart", kBill, "Caller, StartTime" },
        { DbFile::Bill, "idxBillRecverStart", kBill, "Recver, StartTime" },
        // The totals and type summary of whole types, from the index alone.
        { DbFile::Bill, "idxBillTypePaid", kBill, "TShCls, Paid, StartTime, Total, TimeLen" },
        // The tickets of one settlement state (of one caller) in ID order:
        // the entries end with the row's ID, so the list's first rows of
        // 未结算 are the first entries of a range, wherever the unsettled
        // tickets begin.
        { DbFile::Bill, "idxBillPaid", kBill, "Paid" },
        { DbFile::Bill, "idxBillCallerPaid", kBill, "Caller, Paid" },
        // A bad line that came before is counted on its row, not added again.
        { DbFile::Bill, "idxBadTicketLine", kBadTicket, "Line" },
        { DbFile::Switch, "idxInsideExtCode", kInsideExt, "CsCode" },
        { DbFile::Switch, "idxWakeRecordPort", kWakeRecord, "CsIndex" },
    };
    return all;
}

const TableDef* findTable(const QString& name)
{
    for (const TableDef& t : tables()) {
        if (name == QLatin1String(t.name))
            return &t;
    }
    return nullptr;
}

QStringList columnNames(const TableDef& table)
{
    QStringList out;
    for (const ColumnDef& c : table.columns)
        out << QString::fromUtf8(c.name);
    return out;
}

QStringList createStatements(DbFile file)
{
    QStringList out;
    for (const TableDef& t : tables()) {
        if (t.file == file)
            out << createTableStatement(t);
    }
    for (const IndexDef& i : indexes()) {
        if (i.file == file)
            out << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                       .arg(QString::fromUtf8(i.name), QString::fromUtf8(i.table),
                           QString::fromUtf8(i.columns));
    }
    if (file == DbFile::Bill)
        out += billTotalsTriggers();
    return out;
}

QString fileName(DbFile file)
{
    return QString::fromLatin1(file == DbFile::Switch ? "Switch.db" : "bill.db");
}

bool createSchema(QSqlDatabase db, DbFile file)
{
    if (!runAll(db, createStatements(file)))
        return false;
    // Switch.db's mark is its Variant row 3, written with the other rows of
    // an installation; bill.db carries its version in the header.
    return file == DbFile::Switch
        || runAll(db, { QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion) });
}

std::optional<QStringList> missingStructure(QSqlDatabase db, DbFile file, int version, QString& error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    auto failed = [&] {
        error = sqlErrorText(q.lastError());
        return std::nullopt;
    };
    // Names of tables and columns compare without regard to case, as the
    // engine compares them.
    // Every table with its columns in one statement: the start reads this
    // of both files before its first window.
    QStringList present;
    QHash<QString, QStringList> columnsOf;
    if (!q.exec(
            QStringLiteral("SELECT m.name, p.name FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
                           "WHERE m.type = 'table'")))
        return failed();
    while (q.next()) {
        const QString table = q.value(0).toString().toLower();
        if (!columnsOf.contains(table))
            present << table;
        columnsOf[table] << q.value(1).toString().toLower();
    }

    QStringList missing;
    for (const TableDef& t : tables()) {
        if (t.file != file || t.since > version)
            continue;
        const QString table = QString::fromUtf8(t.name);
        if (!present.contains(table.toLower())) {
            missing << table;
            continue;
        }
        const QStringList columns = columnsOf.value(table.toLower());
        for (const ColumnDef& c : t.columns) {
            const QString column = QString::fromUtf8(c.name);
            if (c.since <= version && !columns.contains(column.toLower()))
                missing << table + QLatin1Char('.') + column;
        }
    }
    return missing;
}

std::optional<QStringList> missingIndexes(QSqlDatabase db, DbFile file, QString& error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'index'"))) {
        error = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    QStringList present;
    while (q.next())
        present << q.value(0).toString();
    QStringList missing;
    for (const IndexDef& i : indexes()) {
        const QString name = QString::fromUtf8(i.name);
        if (i.file == file && !present.contains(name.toLower()))
            missing << name;
    }
    return missing;
}

bool ensurePrintTable(QSqlDatabase billDb)
{
    return runAll(billDb,
        { QStringLiteral("CREATE TABLE IF NOT EXISTS Print (主叫 TEXT, 话单条数 INTEGER, 合计时长 TEXT, "
                         "合计金额 INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS idxCaller ON Print (主叫)") });
}

} // namespace quorvel::db
