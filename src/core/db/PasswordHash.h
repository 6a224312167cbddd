#pragma once

#include <QString>

namespace quorvel::db {

// The stored form of an operator's password (UserRight row 2): a salted,
// deliberately slow one-way hash, "pbkdf2-sha256$ITERATIONS$SALT$HASH" with
// salt and hash in lower-case hex. The password itself is never stored.

// A fresh stored form (new random salt) of the password; an empty password
// is hashed the same way. The iterations are kPasswordIterations unless the
// environment variable kLowerIterationsVariable names a smaller count (the
// tests, whose every operator and login would otherwise take the full
// derivation); it can only lower the count, and every stored form keeps its
// own, so a hash made with either count verifies under both.
inline constexpr int kPasswordIterations = 60000;
inline constexpr const char* kLowerIterationsVariable = "QUORVEL_TEST_PBKDF2_ITERATIONS";
QString hashPassword(const QString& password);
QString hashPassword(const QString& password);

// Whether the stored text is in the hashed form above.
bool isHashedPassword(const QString& stored);

// Checks a typed password against the stored text. A stored text that is not
// in hashed form (an older parameter database) is compared with the typed
// text directly; the caller then replaces it with hashPassword(typed).
bool checkPassword(const QString& stored, const QString& typed);

// A random password of the given length from letters and digits that are
// hard to mistake for one another.
QString generatePassword(int length = 12);

} // namespace quorvel::db
