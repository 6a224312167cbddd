#pragma once

#include <QLoggingCategory>
#include <QString>

namespace quorvel {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcDb)
Q_DECLARE_LOGGING_CATEGORY(lcTickets)
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)
Q_DECLARE_LOGGING_CATEGORY(lcParams)

inline constexpr qint64 kDefaultLogLimitBytes = 16 * 1024 * 1024;

// Sends every Qt log message, with a time stamp and its category, to
// quorvel.log in the data directory (and on to stderr). Past limitBytes the
// file becomes quorvel.log.1 (replacing an older one) and a new log starts.
// Returns false when the file cannot be opened; logging then goes to stderr
// only.
bool installFileLog(const QString& dataDir, qint64 limitBytes = kDefaultLogLimitBytes);

// Flushes and detaches the log file (tests that start several sessions).
void removeFileLog();

} // namespace quorvel
