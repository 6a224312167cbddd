#pragma once

#include <QString>

namespace quorvel {

// The data directory holds the operators' password hashes (Switch.db) and
// every call (bill.db): on Unix it is for the account that runs the program
// alone. On Windows the folder keeps the access it inherits; both functions
// do nothing there.

// Every file and folder the process creates from now on is for its owner
// alone (umask 077). Called first thing by each program that writes into a
// data directory.
void restrictNewFilesToOwner();

// Removes the group and other permission bits from the directory and from
// every regular file directly inside it (symbolic links and subfolders are
// left alone; the owner's bits stay, so a program kept in the folder still
// runs). When anything was looser, one log line names what was changed; a
// file that cannot be changed (another account's) gives one warning line.
// Returns the number of entries changed.
int tightenDataDirectory(const QString& dir);

} // namespace quorvel
