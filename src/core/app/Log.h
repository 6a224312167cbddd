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

// Sends every Qt log message, with a time stamp and its category, to
// quorvel.log in the data directory (and on to stderr). Returns false when
// the file cannot be opened; logging then goes to stderr only.
bool installFileLog(const QString& dataDir);

// Flushes and detaches the log file (tests that start several sessions).
void removeFileLog();

} // namespace quorvel
