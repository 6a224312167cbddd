#pragma once

#include "app/Timing.h"

#include <QString>
#include <QStringList>

namespace quorvel {

// What Quorvel's command line asks for, read before any window (or display)
// exists: --help and --version answer on the terminal and end the program.
struct StartOptions {
    bool central = false; // the ticket pane on the central store
    int exitNow = -1;     // >= 0: end at once with this code (help, version, usage)
    QString platform;     // Qt's -platform, when given
};

// Reads argv-like arguments (the program's name first). Help and version go
// to stdout (exit 0), a mistake to stderr with the help (exit 2).
StartOptions readStartOptions(const QStringList& arguments);

// The link's timing. QUORVEL_TEST_SILENCE_LIMIT_SEC (the end-to-end tests)
// shortens how long a silent exchange still counts as alive, and the tick
// that looks while it answers with it in the same proportion; it can only
// shorten them.
Timing startTiming();

// Empty when a display is there to show windows on; otherwise the line that
// says why not. Reads the -platform option (or QT_QPA_PLATFORM), DISPLAY
// and WAYLAND_DISPLAY.
QString missingDisplay(const QString& platformOption);

// From here until the application object exists, a fatal Qt message (a
// display named in DISPLAY that cannot be reached, no platform plugin) ends
// the program with exit code 1 and one line on stderr instead of an abort.
void endQuietlyWithoutDisplay();
// The usual handling of fatal messages again.
void restoreFatalHandling();

} // namespace quorvel
