#include "params/PortBatchEncoders.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"

#include <cmath>

namespace quorvel {

namespace {

// The decimal number of a value; an empty text or one that is no number
// throws (a blank would otherwise go out as 0).
qint64 wholeNumber(int item, const QString& value)
{
    const std::optional<double> n = numberFromText(value);
    if (!n || !std::isfinite(*n))
        throw ConversionError(QStringLiteral("item %1 needs a number, not \"%2\"").arg(item).arg(value));
    return RoundHalfEven(*n);
}

QString hexOnly(int item, const QString& value)
{
    for (const QChar ch : value) {
        const bool hex
            = (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F') || (ch >= u'a' && ch <= u'f');
        if (!hex)
            throw ConversionError(QStringLiteral("item %1: \"%2\" is not hex digits").arg(item).arg(value));
    }
    if (value.isEmpty())
        throw ConversionError(QStringLiteral("item %1 has no value").arg(item));
    return value.toUpper();
}

} // namespace

QString EncodeExtItemValue(int item, const QString& value)
{
    const QString v = value.trimmed();
    switch (item) {
    case 0:
    case 56:
        return hexOnly(item, PadWithF(v, 8));
    case 3:
    case 4:
        // No class: stored empty (from a range answer) or "F" (from an echo).
        if (v.isEmpty() || v.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0
            || v.compare(QLatin1String("FF"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("FF");
        return ByteToHex(wholeNumber(item, v));
    case 6:
    case 34:
    case 41:
    case 42:
    case 53:
    case 57:
    case 58:
        return ByteToHex(wholeNumber(item, v));
    case 14:
        return hexOnly(item, v);
    case 17:
        return hexOnly(item, PadWithF(v, 4));
    case 45: {
        const std::optional<double> amount = numberFromText(v);
        if (!amount)
            throw ConversionError(QStringLiteral("item 45 needs an amount, not \"%1\"").arg(v));
        return SignedMoneyToHex(*amount);
    }
    case 54:
    case 55:
        return hexOnly(item, PadWithF(DialToSwitchDigits(v), 16));
    default:
        return hexOnly(item, PadLeft(v, 2, QLatin1Char('0')));
    }
}

QString EncodeTrkItemValue(int item, const QString& value)
{
    const QString v = value.trimmed();
    switch (item) {
    case 8:
        return hexOnly(item, PadWithF(v, 2));
    case 9:
    case 26:
    case 33:
        return ByteToHex(wholeNumber(item, v));
    case 11:
    case 12: {
        const qint64 port = v.isEmpty() ? 0xFFFF : wholeNumber(item, v);
        if (port < 0 || port > 0xFFFF)
            throw ConversionError(QStringLiteral("item %1: port %2 out of range").arg(item).arg(port));
        return WordToHex(port);
    }
    case 13:
        return hexOnly(item, PadWithF(v.left(32), 32));
    case 21:
        return hexOnly(item, PadWithF(v, 8));
    case 27:
        return hexOnly(item, PadWithF(v, 16));
    default:
        return hexOnly(item, PadLeft(v, 2, QLatin1Char('0')));
    }
}

} // namespace quorvel
