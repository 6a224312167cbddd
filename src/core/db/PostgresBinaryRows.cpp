/*
 * Builds the COPY data in one growing buffer: the constructor writes the header, each row its
 * field count, each field a length and its bytes, and finish the end mark. The count goes out
 * before the fields, so the caller must then add exactly that many, null ones included.
 */
#include "db/PostgresBinaryRows.h"

#include "db/SqlValues.h"

#include <QDate>

namespace quorvel::db {

namespace {

// PostgreSQL counts timestamps in microseconds from 2000-01-01 00:00:00.
const qint64 kEpochJulianDay = QDate(2000, 1, 1).toJulianDay();
constexpr qint64 kMicrosPerSecond = 1000000;

constexpr quint16 kNumericPositive = 0x0000;
constexpr quint16 kNumericNegative = 0x4000;

} // namespace

PostgresBinaryRows::PostgresBinaryRows()
{
    // "PGCOPY\n\377\r\n\0", then no flags and no header extension.
    static const char signature[] = { 'P', 'G', 'C', 'O', 'P', 'Y', '\n', '\377', '\r', '\n', '\0' };
    m_out.append(signature, sizeof signature);
    be32(0);
    be32(0);
}

void PostgresBinaryRows::row(int fields)
{
    be16(quint16(fields));
}

void PostgresBinaryRows::null()
{
    be32(quint32(-1));
}

void PostgresBinaryRows::text(const QString& text)
{
    this->text(text.toUtf8());
}

void PostgresBinaryRows::text(const QByteArray& utf8)
{
    be32(quint32(utf8.size()));
    m_out += utf8;
}

void PostgresBinaryRows::int2(qint16 v)
{
    be32(2);
    be16(quint16(v));
}

void PostgresBinaryRows::int4(qint32 v)
{
    be32(4);
    be32(quint32(v));
}

void PostgresBinaryRows::int8(qint64 v)
{
    be32(8);
    be64(quint64(v));
}

void PostgresBinaryRows::boolean(bool v)
{
    be32(1);
    m_out += char(v ? 1 : 0);
}

bool PostgresBinaryRows::timestamp(const QString& text)
{
    const std::optional<StoredDateTime> t = parseStoredDateTime(text);
    if (!t)
        return false;
    // Whole days since the epoch plus the seconds of the day: "2000-01-02 00:00:01" gives (1 *
    // 86400 + 1) * 1000000 = 86401000000. Dates before 2000 come out negative.
    int8(((t->date.toJulianDay() - kEpochJulianDay) * 86400 + t->second) * kMicrosPerSecond);
    return true;
}

void PostgresBinaryRows::numeric4(qint64 tenThousandths)
{
    // Base-10000 digits, most significant first; the weight is the power
    // of 10000 of the first digit. The last digit of a value of scale 4 is
    // its fraction (weight -1); zero digits at either end are left out.
    const bool negative = tenThousandths < 0;
    // Adding 1 before the negation and again afterwards, unsigned, keeps the lowest qint64 from
    // overflowing.
    quint64 magnitude = negative ? quint64(-(tenThousandths + 1)) + 1 : quint64(tenThousandths);
    quint16 digits[8];
    int count = 0;
    const quint16 fraction = quint16(magnitude % 10000);
    magnitude /= 10000;
    quint16 whole[6];
    int wholeCount = 0;
    while (magnitude > 0) {
        whole[wholeCount++] = quint16(magnitude % 10000);
        magnitude /= 10000;
    }
    for (int i = wholeCount - 1; i >= 0; --i)
        digits[count++] = whole[i];
    digits[count++] = fraction;
    // 15000 (1.5) gives the digits 1 and 5000 with weight 0; 20000 (2) gives 2 and 0, and the
    // trailing 0 is dropped without changing the weight. 5 (0.0005) has no whole digits, so its
    // weight is -1. Zero loses its only digit, leaving n at 0.
    int weight = wholeCount - 1;
    int first = 0;
    while (first < count && digits[first] == 0) {
        ++first;
        --weight;
    }
    while (count > first && digits[count - 1] == 0)
        --count;
    const int n = count - first;
    // The 8 bytes are the digit count, weight, sign and scale, two each.
    be32(quint32(8 + 2 * n));
    be16(quint16(n));
    be16(quint16(n == 0 ? 0 : weight));
    be16(n == 0 || !negative ? kNumericPositive : kNumericNegative);
    be16(4); // display scale
    for (int i = first; i < count; ++i)
        be16(digits[i]);
}

QByteArray PostgresBinaryRows::finish()
{
    // A count of -1 where the next row would begin ends the data.
    be16(quint16(-1));
    return std::move(m_out);
}

void PostgresBinaryRows::be16(quint16 v)
{
    const char b[2] = { char(v >> 8), char(v) };
    m_out.append(b, 2);
}

void PostgresBinaryRows::be32(quint32 v)
{
    const char b[4] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
    m_out.append(b, 4);
}

void PostgresBinaryRows::be64(quint64 v)
{
    be32(quint32(v >> 32));
    be32(quint32(v));
}

} // namespace quorvel::db
