#pragma once

#include "db/Schema.h"

#include <QDate>
#include <QString>

namespace quorvel::backup {

// The two database files the tool works on. They differ only in the values
// of KindTexts.
enum class DatabaseKind { Switch, Bill };

struct KindTexts {
    QString liveFileName; // in the data directory
    QString backupPrefix; // proposed backup name: prefix + YYYYMMDD + ".db"
    QString provingTable; // a file of this kind has this table
    QString tempFileName; // compaction's temporary file, in the data directory
    QString cliName;      // "switch" / "bill" on quorvel-backup's command line
    QString name;         // "参数数据库" / "话单数据库"
    QString backingUp;
    QString backupDone;
    QString liveFileRefused;
    QString wrongKind;
    QString restoring;
    QString restoreDone;
    QString compacting;
    QString compactFailed; // followed by the reason
    QString compactDone;
    QString openFilter;
};

const KindTexts& kindTexts(DatabaseKind kind);

// The file of the database layer that a kind is.
db::DbFile dbFileOf(DatabaseKind kind);

// "switch-20240305.db", "Bill-20240305.db".
QString proposedBackupName(DatabaseKind kind, const QDate& today);

} // namespace quorvel::backup
