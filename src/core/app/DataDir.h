#pragma once

#include <QString>

namespace quorvel {

// Where every file the system keeps lives: QUORVEL_DATA_DIR when set,
// otherwise the program's own folder (a portable install).
QString dataDirectory();

} // namespace quorvel
