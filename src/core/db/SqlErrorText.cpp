#include "db/SqlErrorText.h"

#include <QSqlError>

namespace quorvel::db {

QString sqlErrorText(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    // libpq's texts run over several lines; a log line is one.
    return text.isEmpty() ? QStringLiteral("unknown database error") : text.simplified();
}

} // namespace quorvel::db
