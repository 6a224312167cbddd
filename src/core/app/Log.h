#pragma once

#include <QLoggingCategory>
#include <QString>

namespace quorvel {

class StatusPanes;

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcDb)
Q_DECLARE_LOGGING_CATEGORY(lcTickets)
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)
Q_DECLARE_LOGGING_CATEGORY(lcParams)

inline constexpr qint64 kDefaultLogLimitBytes = 16 * 1024 * 1024;

// The line format of the log, for qSetMessagePattern: time stamp, level,
// category, message ("2024-03-06 12:00:05.042 warning quorvel.link: ...").
// QT_MESSAGE_PATTERN in the environment overrides it, as for any Qt program.
inline constexpr const char* kLogPattern = "%{time yyyy-MM-dd hh:mm:ss.zzz} %{type} %{category}: %{message}";

// Sends every Qt log message, formatted by kLogPattern, to quorvel.log in
// the data directory (and on to stderr). Past limitBytes the file becomes
// quorvel.log.1 (replacing an older one) and a new log starts.
//
// A log file that cannot be opened, or that stops taking lines (a full disk,
// a new file after rotation that cannot be created), is reported once: a
// line on stderr and fileLogProblem(). Returns false when the file cannot be
// opened; logging then goes to stderr only.
bool installFileLog(const QString& dataDir, qint64 limitBytes = kDefaultLogLimitBytes);

// Flushes and detaches the log file (tests that start several sessions);
// forgets a reported problem.
void removeFileLog();

// Empty while the log file works; otherwise the text for the status bar
// ("日志文件无法写入：" and the file's path).
QString fileLogProblem();

// Puts fileLogProblem() into the idle pane of the status bar when there is
// one; returns whether it did. For the session to call once its panes exist.
bool showFileLogProblem(StatusPanes& panes);

} // namespace quorvel
