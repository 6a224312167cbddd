#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quorvel::db {

// The structure of both database files, in this one place. quorvel-initdb
// creates it; the program changes it only through the migration steps of
// Migrations.cpp (at start, for a file of an older version) and for the
// report scratch table Print, which it creates when missing
// (ensurePrintTable).
//
// Storage conventions (SqlValues.h): money INTEGER of ten-thousandths,
// date-times TEXT "YYYY-MM-DD HH:MM:SS", truth values INTEGER 0/1. Every
// other column of the exchange's mirror tables holds text as the exchange
// reports it. "Table order" (the order in which rows were added, which the
// default rows of PabxFee and Dest rely on) is rowid order: read such tables
// with ORDER BY rowid.

// Version of the structure of both files. Switch.db keeps the version of
// its own structure in Variant row 3 column Value, bill.db in its header
// (PRAGMA user_version). A bill.db without a mark (user_version 0) that holds
// tables is of version 1, the first structure. Every later change of the
// structure raises kSchemaVersion and adds a step in Migrations.cpp.
inline constexpr int kSchemaVersion = 8;
inline constexpr int kVersionRow = 3;

// Table names.
inline constexpr const char* kSysPara = "SysPara";
inline constexpr const char* kInsideExt = "InsideExt";
inline constexpr const char* kAccount = "Account";
inline constexpr const char* kTrkPara = "TrkPara";
inline constexpr const char* kHeadNumber = "HeadNumber";
inline constexpr const char* kHeadDisplace = "HeadDisplace";
inline constexpr const char* kDest = "Dest";
inline constexpr const char* kPabxFee = "PabxFee";
inline constexpr const char* kPabxTimes = "PabxTimes";
inline constexpr const char* kAutoTimes = "AutoTimes";
inline constexpr const char* kWakeRecord = "WakeRecord";
inline constexpr const char* kUserRight = "UserRight";
inline constexpr const char* kVariant = "Variant";
inline constexpr const char* kBill = "Bill";
inline constexpr const char* kBadTicket = "BadTicket";
inline constexpr const char* kTicketState = "TicketState";
inline constexpr const char* kPrint = "Print";
// What changed in Bill since the central ticket store last took it (Outbox.h).
inline constexpr const char* kCentralOutbox = "CentralOutbox";
// The tickets stored last: what tells a repeat (RepeatFilter.h).
inline constexpr const char* kRecentTicket = "RecentTicket";
// Call alerts raised by the rules of alerts.ini (src/core/alerts).
inline constexpr const char* kAlert = "Alert";
// Tickets, seconds and money by type, settlement state and month, kept by
// triggers on Bill (BillTotals.h).
inline constexpr const char* kBillTotals = "BillTotals";

// TicketState row holding the serial of the last ticket stored.
inline constexpr int kLastTicketSerialRow = 1;

enum class DbFile { Switch, Bill };

// `since`: the structure version that brought the column or table; a file
// of an older version is checked only for what it already had.
struct ColumnDef {
    const char* name;
    const char* type; // SQL type and column constraints
    int since = 1;
};

struct TableDef {
    DbFile file;
    const char* name;
    std::vector<ColumnDef> columns;
    const char* tableConstraint = nullptr; // e.g. a composite primary key
    int since = 1;
};

struct IndexDef {
    DbFile file;
    const char* name;
    const char* table;
    const char* columns;
};

// Every table of both files except Print, in creation order.
const std::vector<TableDef>& tables();
const std::vector<IndexDef>& indexes();
// The definition of a table, or nullptr.
const TableDef* findTable(const QString& name);
QStringList columnNames(const TableDef& table);

// The name a file carries in messages: "Switch.db" or "bill.db".
QString fileName(DbFile file);

// CREATE TABLE, CREATE INDEX and CREATE TRIGGER statements of one file.
QStringList createStatements(DbFile file);
// The indexes of `file` that db lacks, in schema order (an upgraded file
// must have every one a new file of this version has). Nothing (with error
// set) when the file's structure cannot be read.
std::optional<QStringList> missingIndexes(QSqlDatabase db, DbFile file, QString& error);
// Runs them on db (inside the caller's transaction, if any) and, for
// bill.db, sets the version mark to kSchemaVersion. Logs and returns false on
// the first failure.
bool createSchema(QSqlDatabase db, DbFile file);

// What db lacks of the structure `file` has at `version`: the names of the
// missing tables ("TicketState") and of the missing columns of the tables
// that are there ("Bill.Total"), in schema order. Columns the file has
// beyond these are allowed. Nothing (with error set) when the file's
// structure cannot be read.
std::optional<QStringList> missingStructure(QSqlDatabase db, DbFile file, int version, QString& error);

// The caller summary scratch table of bill.db, created when missing
// (columns 主叫, 话单条数, 合计时长, 合计金额; index idxCaller on 主叫).
bool ensurePrintTable(QSqlDatabase billDb);

} // namespace quorvel::db
