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

// Creates path as a new, empty file for its owner alone (0600 on Unix,
// whatever the umask), for a copy of a database to be written into. The
// database engine writes into an existing empty file and keeps its mode, so
// the copy is never readable by others, not even while it is being written.
// Fails (with error set, and the system's error number in errorNumber when
// given) when the file exists already or cannot be made. Elsewhere the file
// is made with the access the folder gives.
bool createOwnerOnlyFile(const QString& path, QString& error, int* errorNumber = nullptr);

} // namespace quorvel
