#pragma once

#include <QString>

namespace quorvel::backup {

// The code Quorvel passes to Quorvelbak as its whole command line; the tool
// refuses to run without it. Both programs read it from the same place: the
// key BackupAccessCode of backup.ini in the data directory, and the shipped
// value when the file or the key is missing or not 18 decimal digits.
inline constexpr const char* kDefaultBackupAccessCode = "507914268830152947";
inline constexpr const char* kBackupIniFile = "backup.ini";

QString backupAccessCode(const QString& dataDir);

// True only when the command line is the code, exactly and whole.
bool isAccessCode(const QString& commandLine, const QString& dataDir);

} // namespace quorvel::backup
