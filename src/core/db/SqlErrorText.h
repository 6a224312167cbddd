#pragma once

#include <QString>

class QSqlError;

namespace quorvel::db {

// The text of a database error for a log line or a message, on one line: the
// engine's own text, else the driver's, else "unknown database error".
QString sqlErrorText(const QSqlError& e);

} // namespace quorvel::db
