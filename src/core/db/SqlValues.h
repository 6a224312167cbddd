#pragma once

#include "app/Money.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace quorvel::db {

// Storage conventions of both databases. Table code reads and writes typed
// values through these and never formats money or dates by hand:
// - money: INTEGER of ten-thousandths;
// - date-times: TEXT "YYYY-MM-DD HH:MM:SS" (sorts and compares as text);
// - truth values: INTEGER 0/1.

inline constexpr const char* kDateTimeFormat = "yyyy-MM-dd HH:mm:ss";

inline QVariant moneyValue(Money m)
{
    return QVariant::fromValue<qlonglong>(m.units);
}
inline Money toMoney(const QVariant& v)
{
    return Money::fromUnits(v.isNull() ? 0 : v.toLongLong());
}

inline QVariant dateTimeValue(const QDateTime& t)
{
    return t.isValid() ? QVariant(t.toString(QString::fromLatin1(kDateTimeFormat)))
                       : QVariant(QMetaType::fromType<QString>());
}
inline QDateTime toDateTime(const QVariant& v)
{
    return QDateTime::fromString(v.toString(), QString::fromLatin1(kDateTimeFormat));
}

inline QVariant boolValue(bool b)
{
    return QVariant(b ? 1 : 0);
}
inline bool toBool(const QVariant& v)
{
    return v.toLongLong() != 0;
}

} // namespace quorvel::db
