#pragma once

#include <QString>

namespace quorvel {

// Where the package puts the programs, and the data directory they use there.
inline constexpr const char* kInstalledProgramDir = "/usr/bin";
inline constexpr const char* kInstalledDataDir = "/var/lib/quorvel";

// Where every file the system keeps lives: QUORVEL_DATA_DIR when set;
// otherwise /var/lib/quorvel for programs installed in /usr/bin (the
// package), and the program's own folder for any other (a portable install).
QString dataDirectory();

} // namespace quorvel
