#pragma once

#include "db/Schema.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

namespace quorvel::db {

// Upgrades of the structure of both files, one step per version. A file is
// upgraded at start when its version mark is below kSchemaVersion: first
// copied beside itself (backupPath), then every step from its version up is
// run in one transaction, which also writes the new mark. A file whose
// version is above kSchemaVersion is never touched.

// One step: brings a file from version `from` to `from` + 1. Either function
// may be nullptr when the step changes nothing in that file. A step runs
// inside the caller's transaction and must not begin or end one; it sets
// error and returns false to have the whole upgrade of that file undone.
using MigrationFn = bool (*)(QSqlDatabase db, QString& error);

struct MigrationStep {
    int from;
    const char* what; // for the log
    MigrationFn onSwitch;
    MigrationFn onBill;
};

// Every step, oldest first; the last one ends at kSchemaVersion.
const std::vector<MigrationStep>& migrationSteps();

// Version mark of Switch.db (Variant row 3 column Value). Nothing when the
// row is missing or unreadable or its value is not a number above 0: such
// a file is older than any upgrade knows.
std::optional<int> readSwitchVersion(QSqlDatabase db);

// Version mark of bill.db (its header's user_version); a file without a
// mark is of version 1. Nothing when the header cannot be read.
std::optional<int> readBillVersion(QSqlDatabase db, QString& error);

// Where the copy of a file of version `from` goes before it is upgraded:
// "<file>.v<from>.bak" beside it ("bill.db.v1.bak"), or, when that exists
// already (an earlier copy is never replaced), "<file>.v<from>.bak.2", ...
QString backupPath(const QString& path, int from);

// Writes a consistent copy of the database behind db (its journal included)
// into target, which must not exist; the copy is its owner's alone (0600 on
// Unix, whatever the umask). On failure no partial copy is left.
bool copyDatabase(QSqlDatabase db, const QString& target, QString& error);

// Runs every step from version `from` up to kSchemaVersion on one file, in
// one transaction, with the new version mark; checks the result against the
// structure of kSchemaVersion (its tables, columns and indexes) before committing. False (with nothing
// changed) on the first failure.
bool migrate(QSqlDatabase db, DbFile file, int from, QString& error);

} // namespace quorvel::db
