#pragma once

#include <QString>

namespace quorvel {

// The command-line tools' exit codes (the README's table).
enum ToolExit { kToolDone = 0, kToolFailed = 1, kToolUsage = 2, kToolRefused = 3 };

// A command-line tool's log: every Qt log line goes to quorvel.log of the
// data directory; the terminal gets only what the tool prints itself (and
// critical lines), so a script or cron's mail sees its one line of outcome.
void installToolLog(const QString& dataDir);

// Says "TOOL: WHY" on stderr and in quorvel.log (when installed); returns
// code, for `return toolFailure(...)`.
int toolFailure(const QString& tool, const QString& why, int code);

} // namespace quorvel
