#pragma once

#include <QString>

namespace quorvel {

class UiServices;

// `Quorvel --central`: the ticket pane alone, on the central store named by
// central.ini (and central.pass) of dataDir, read-only, with every site's
// tickets and the site as one more filter. No link, no bill.db of its own.
// Returns the program's exit code.
int runHeadOffice(const QString& dataDir, UiServices& ui);

} // namespace quorvel
