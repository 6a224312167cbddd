#pragma once

#include <QString>

namespace quorvel::db {

// The stored form of an operator's password (UserRight row 2): a salted,
// deliberately slow one-way hash, "pbkdf2-sha256$ITERATIONS$SALT$HASH" with
// salt and hash in lower-case hex. The password itself is never stored.

// A fresh stored form (new random salt) of the password; an empty password
// is hashed the same way.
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
