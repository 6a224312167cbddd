#pragma once

#include "app/Money.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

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

// A stored date-time taken apart by hand, for code that reads many of them
// (QDateTime's parser would cost more than the rest of the work on a row):
// its date and second of the day; nothing when the text is not a real date
// and time of the form "YYYY-MM-DD HH:MM:SS".
struct StoredDateTime {
    QDate date;
    int second = 0; // of the day
};
inline std::optional<StoredDateTime> parseStoredDateTime(const QString& text)
{
    if (text.size() != 19)
        return std::nullopt;
    auto number = [&](int from, int width) {
        int n = 0;
        for (int i = from; i < from + width; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    const bool separators = text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && text.at(10) == QLatin1Char(' ') && text.at(13) == QLatin1Char(':')
        && text.at(16) == QLatin1Char(':');
    const int h = number(11, 2), m = number(14, 2), s = number(17, 2);
    if (!separators || !QTime::isValid(h, m, s))
        return std::nullopt;
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    if (!date.isValid())
        return std::nullopt;
    return StoredDateTime { date, h * 3600 + m * 60 + s };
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
