/*
 * Converts between the text, hex and number forms of amounts, durations, digits and flags. Text
 * numbers pass through scanNumber, which either lenientNumber or the strict numberFromText judges;
 * amounts given as doubles pass through scaleRounded, which turns them into whole units before any
 * further arithmetic. Money amounts stay in integers of a ten-thousandth yuan throughout. Input
 * that does not fit a field mostly raises ConversionError, while the lenient readers fall back to
 * zero. The functions keep no state, so they may be called in any order.
 */
#include "app/Conversions.h"

#include "app/ConversionError.h"

#include <cmath>
#include <limits>

namespace quorvel {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// ASCII digits only; QChar::isDigit would also take the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The number at the start of text: sign, digits, one decimal point, an
// exponent "E"/"D" with optional sign. cleaned holds it in the form
// QString::toDouble takes; end is the index after the last character used.
struct ScannedNumber {
    QString cleaned;
    qsizetype end = 0;
    // Without a digit the whole result is the empty default, so cleaned and end mean something
    // only when this is true.
    bool hasDigits = false;
};

// With skipBlanks, blanks may stand anywhere in the number: "1 2.5D3x" gives cleaned "12.5e3" and
// end at the x. Reading stops at the first character that cannot belong, such as the second point
// in "1.2.3".
ScannedNumber scanNumber(const QString& text, bool skipBlanks)
{
    ScannedNumber out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skip = [&] {
        while (skipBlanks && i < n && isBlank(text[i]))
            ++i;
    };
    skip();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            out.cleaned += u'-';
        ++i;
        skip();
    }
    bool point = false;
    QString mantissa;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (skipBlanks && isBlank(c))
            continue;
        if (isDigit(c)) {
            mantissa += c;
            out.hasDigits = true;
        } else if (c == u'.' && !point) {
            point = true;
            mantissa += c;
        } else {
            break;
        }
    }
    if (!out.hasDigits)
        return ScannedNumber {};
    // "5." becomes "5" and ".5" becomes "0.5". At least one digit is present here, so the mantissa
    // cannot be a lone point.
    if (mantissa.endsWith(u'.'))
        mantissa.chop(1);
    if (mantissa.startsWith(u'.'))
        mantissa.prepend(u'0');
    out.cleaned += mantissa;
    // Set before the exponent is tried: in "1E" the number ends in front of the E, so the strict
    // reader refuses the text and the lenient one reads 1.
    out.end = i;
    // An exponent counts only when at least one digit follows it.
    if (i < n && (text[i] == u'E' || text[i] == u'e' || text[i] == u'D' || text[i] == u'd')) {
        qsizetype j = i + 1;
        auto skipJ = [&] {
            while (skipBlanks && j < n && isBlank(text[j]))
                ++j;
        };
        skipJ();
        QString exponent = QStringLiteral("e");
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            exponent += text[j];
            ++j;
        }
        bool expDigits = false;
        for (; j < n; ++j) {
            if (skipBlanks && isBlank(text[j]))
                continue;
            if (!isDigit(text[j]))
                break;
            exponent += text[j];
            expDigits = true;
        }
        if (expDigits) {
            out.cleaned += exponent;
            out.end = j;
        }
    }
    return out;
}

// Expects text made by scanNumber, so a failed conversion can only be a matter of range, not of
// form.
double toDoubleOrInfinity(const QString& cleaned)
{
    bool ok = false;
    const double v = cleaned.toDouble(&ok);
    if (ok)
        return v;
    // Either an overflow (Qt answers an infinity) or an underflow to zero.
    if (std::isinf(v))
        return v;
    return 0.0;
}

// Holds for exponents from 0 to 18; 10^19 does not fit qint64, so callers test the range first.
qint64 pow10(int exp)
{
    qint64 p = 1;
    for (int k = 0; k < exp; ++k)
        p *= 10;
    return p;
}

enum class Halves { ToEven, AwayFromZero };

// value x 10^decimals as a whole number, read the way a person reads the
// double (15 significant digits), then rounded. Nothing when it does not fit.
std::optional<qint64> scaleRounded(double value, int decimals, Halves halves)
{
    if (!std::isfinite(value))
        return std::nullopt;
    if (value == 0.0)
        return 0;
    const bool negative = value < 0;
    // Fifteen digits hide the error of the binary form. 1.005 is stored slightly below that value
    // but gives "1.00500000000000e+00", so it counts as an exact half when rounded to two
    // decimals.
    const QString s = QString::number(std::abs(value), 'e', 14); // d.dddddddddddddde+XX
    const qsizetype ePos = s.indexOf(u'e');
    QString mantissa = s.left(ePos);
    mantissa.remove(u'.');
    const qint64 digits = mantissa.toLongLong();
    // The digits without their point are 10^14 times the mantissa, hence the 14. For 1.005 and two
    // decimals the shift is 0 - 14 + 2 = -12.
    const int shift = s.mid(ePos + 1).toInt() - 14 + decimals;
    qint64 result = 0;
    if (shift >= 0) {
        if (shift > 18)
            return std::nullopt;
        const qint64 p = pow10(shift);
        // Tested by division, as the product itself could overflow.
        if (digits > std::numeric_limits<qint64>::max() / p)
            return std::nullopt;
        result = digits * p;
    } else if (-shift <= 18) {
        const qint64 p = pow10(-shift);
        result = digits / p;
        const qint64 rest = digits % p;
        // For 1.005 the result is 100 and the rest exactly half of 10^12: AwayFromZero gives 101,
        // ToEven stays at 100. As p is at most 10^18, 2 * rest fits. With a shift below -18 this
        // branch is skipped and the result is 0, the value being far under half a unit.
        if (2 * rest > p || (2 * rest == p && (halves == Halves::AwayFromZero || (result % 2) != 0)))
            ++result;
    }
    // The rounding worked on the magnitude, so an amount and its negative round alike.
    return negative ? -result : result;
}

QString twoDecimals(qint64 hundredths)
{
    if (hundredths == 0)
        return QStringLiteral("0.00");
    const bool negative = hundredths < 0;
    // Negated as unsigned because the lowest qint64 has no positive counterpart. -105 gives 105
    // and then "-1.05".
    const quint64 abs = negative ? quint64(0) - quint64(hundredths) : quint64(hundredths);
    QString out = QString::number(abs / 100) + u'.' + PadLeft(QString::number(abs % 100), 2, u'0');
    return negative ? u'-' + out : out;
}

// Hundredths of a currency amount, halves away from zero (the display rule).
qint64 hundredthsOf(Money m)
{
    // Division cuts towards zero and the remainder takes the sign of the units, so both signs are
    // tested: 12350 gives 123 rest 50 and becomes 124, -12350 becomes -124.
    const qint64 q = m.units / 100;
    const qint64 r = m.units % 100;
    if (r >= 50)
        return q + 1;
    if (r <= -50)
        return q - 1;
    return q;
}

} // namespace

// Reads the number at the start and ignores what follows: "12 abc" gives 12, text without a number
// 0. Too large a number gives an infinity, which the caller must expect.
double lenientNumber(const QString& text)
{
    const ScannedNumber s = scanNumber(text, true);
    if (!s.hasDigits)
        return 0.0;
    return toDoubleOrInfinity(s.cleaned);
}

std::optional<double> numberFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    const ScannedNumber s = scanNumber(trimmed, false);
    // The whole text must be used up, so "12 abc" and "1 2" give nothing; only blanks around the
    // number are allowed.
    if (!s.hasDigits || s.end != trimmed.size())
        return std::nullopt;
    const double v = toDoubleOrInfinity(s.cleaned);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

// 2.5 gives 2 and 3.5 gives 4. NaN and values beyond qint64 are settled first, because casting
// them would be undefined.
qint64 RoundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; every double below it fits in qint64.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    // Strictly below, since -2^63 itself is a valid qint64.
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    // The default rounding mode, to nearest with halves to even; the program
    // never changes it. Doubles of 2^52 and more are whole already.
    return qint64(std::nearbyint(value));
}

// Nothing for NaN, an infinity or an amount too large for the units. A half unit goes to the even
// side: 0.00015 yuan gives 2 units, 0.00025 also 2.
std::optional<Money> moneyFromDouble(double value)
{
    const auto units = scaleRounded(value, 4, Halves::ToEven);
    if (!units)
        return std::nullopt;
    return Money::fromUnits(*units);
}

// --- family A ---------------------------------------------------------------

qint32 HexToLong(const QString& text)
{
    if (text.isEmpty())
        throw ConversionError(QStringLiteral("empty hex field"));
    if (text.size() > 8)
        throw ConversionError(QStringLiteral("hex field longer than 8 digits: \"%1\"").arg(text));
    // Unsigned, so that shifting into the top bit is defined. Eight digits fill it exactly, and
    // "FFFFFFFF" comes out as -1 while "FFFF" stays 65535.
    quint32 value = 0;
    for (const QChar c : text) {
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - u'0';
        else if (c >= u'A' && c <= u'F')
            d = c.unicode() - u'A' + 10;
        else if (c >= u'a' && c <= u'f')
            d = c.unicode() - u'a' + 10;
        if (d < 0)
            throw ConversionError(QStringLiteral("not a hex field: \"%1\"").arg(text));
        value = (value << 4) | quint32(d);
    }
    return qint32(value);
}

QString HexToDecimalText(const QString& text)
{
    // Tested before the conversion: the two-digit field "FF" stands for no value and gives one
    // space, not "255".
    if (text.compare(QLatin1String("FF"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(" ");
    return QString::number(HexToLong(text));
}

QString ByteToHex(qint64 value)
{
    if (value < 0 || value > 255)
        throw ConversionError(QStringLiteral("byte out of range: %1").arg(value));
    return PadLeft(QString::number(value, 16).toUpper(), 2, u'0');
}

QString WordToHex(qint64 value)
{
    if (value < 0 || value > 0xFFFFFFFFLL)
        throw ConversionError(QStringLiteral("word out of range: %1").arg(value));
    // Four is the least width, not the greatest: values above 0xFFFF give five to eight digits.
    return PadLeft(QString::number(value, 16).toUpper(), 4, u'0');
}

// A value already as wide as asked, or wider, comes back uncut, so the result can exceed width.
QString PadLeft(const QString& value, int width, QChar fill)
{
    if (value.size() >= width)
        return value;
    return QString(width - value.size(), fill) + value;
}

QString PadRight(const QString& value, int width, QChar fill)
{
    if (value.size() >= width)
        return value;
    return value + QString(width - value.size(), fill);
}

QString PadWithF(const QString& text, int width)
{
    if (width < 0 || width > 255)
        throw ConversionError(QStringLiteral("field width out of range: %1").arg(width));
    // PadRight would pass a longer text on unchanged and so shift the fields behind it; here it is
    // refused. "123" in a field of 5 gives "123FF".
    if (text.size() > width)
        throw ConversionError(QStringLiteral("\"%1\" does not fit a field of %2").arg(text).arg(width));
    return PadRight(text, width, u'F');
}

// Takes out each capital F wherever it stands, not only the filling at the end: "12FF" gives "12".
// A field of nothing but F gives one space rather than an empty text.
QString StripF(const QString& text)
{
    QString out = text;
    out.remove(u'F');
    return out.isEmpty() ? QStringLiteral(" ") : out;
}

// Undone by DialToSwitchDigits as long as the text holds no "*" or "#" beforehand. Only capital B
// and C are changed.
QString SwitchToDialDigits(const QString& text)
{
    QString out = text;
    out.replace(u'B', u'*');
    out.replace(u'C', u'#');
    return out;
}

QString DialToSwitchDigits(const QString& text)
{
    QString out = text;
    out.replace(u'*', u'B');
    out.replace(u'#', u'C');
    return out;
}

int CountChar(const QString& text, const QString& ch)
{
    if (ch.size() != 1)
        return 0;
    return int(text.count(ch[0]));
}

// --- family B ---------------------------------------------------------------

QString FlagToMark(const QString& text)
{
    // Text without a number reads as 0 and so gives "-".
    return lenientNumber(text) != 0.0 ? QStringLiteral("√") : QStringLiteral("-");
}

QString TransferModeText(const QString& text)
{
    return lenientNumber(text) != 0.0 ? QStringLiteral("三方通话") : QStringLiteral("两方通话");
}

// --- family C ---------------------------------------------------------------

qint64 HmsToSeconds(qint64 h, qint64 m, qint64 s)
{
    // The parts are not checked: 1, 90, 0 gives 9000. SecondsToHms restores the same parts only
    // when minutes and seconds are from 0 to 59.
    return h * 3600 + m * 60 + s;
}

QString SecondsToHms(qint64 secs)
{
    if (secs < 0)
        throw ConversionError(QStringLiteral("negative duration: %1").arg(secs));
    auto two = [](qint64 v) { return PadLeft(QString::number(v), 2, u'0'); };
    // Hours do not roll over into days: 90061 seconds give "25:01:01".
    return two(secs / 3600) + u':' + two((secs % 3600) / 60) + u':' + two(secs % 60);
}

QString FormatMoney(double value)
{
    const auto hundredths = scaleRounded(value, 2, Halves::AwayFromZero);
    if (!hundredths)
        throw ConversionError(QStringLiteral("not an amount: %1").arg(value));
    return twoDecimals(*hundredths);
}

QString FormatMoney(Money value)
{
    return twoDecimals(hundredthsOf(value));
}

Money HexToMoney(const QString& text)
{
    if (text.size() != 4)
        throw ConversionError(QStringLiteral("money field is not four hex digits: \"%1\"").arg(text));
    // The first two digits are whole yuan, the last two fen, both in hex: "0A32" is 10 yuan 50
    // fen. HexToLong raises the error for a digit that is not hex.
    return Money::fromYuanFen(HexToLong(text.left(2)), HexToLong(text.mid(2, 2)));
}

QString MoneyToHex(const QString& text)
{
    const auto v = numberFromText(text);
    if (!v)
        throw ConversionError(QStringLiteral("not an amount: \"%1\"").arg(text));
    const auto hundredths = scaleRounded(*v, 2, Halves::AwayFromZero);
    // 25599 is 255 yuan 99 fen, the most that one yuan byte can carry. The sign is tested on the
    // value itself, because -0.001 would round to 0 and pass.
    if (*v < 0 || !hundredths || *hundredths > 25599)
        throw ConversionError(QStringLiteral("amount out of 0-255.99: \"%1\"").arg(text));
    return ByteToHex(*hundredths / 100) + ByteToHex(*hundredths % 100);
}

QString MoneyToHex(Money amount)
{
    const qint64 hundredths = hundredthsOf(amount);
    // The units are tested for the sign, as a small negative amount rounds to 0 hundredths.
    // 255.995 yuan rounds to 25600 and is refused.
    if (amount.units < 0 || hundredths > 25599)
        throw ConversionError(QStringLiteral("amount out of 0-255.99: %1").arg(amount.toDouble()));
    return ByteToHex(hundredths / 100) + ByteToHex(hundredths % 100);
}

// Four bytes: sign, high and low byte of the yuan, fen. -300.25 yuan gives "01", then 300 = 1 *
// 256 + 44 as "012C", then "19".
QString SignedMoneyToHex(Money amount)
{
    const bool negative = amount.units < 0;
    // Units stay far inside qint64 below 65536 yuan; check before negating.
    if (amount.units <= -65536 * Money::kScale || amount.units >= 65536 * Money::kScale)
        throw ConversionError(QStringLiteral("amount out of range: %1").arg(amount.toDouble()));
    const qint64 abs = negative ? -amount.units : amount.units;
    const qint64 yuan = abs / Money::kScale;
    // Cuts off what is below a fen, where MoneyToHex rounds: 0.259 yuan gives 25 fen here.
    const qint64 fen = (abs / 100) % 100;
    return QString(negative ? QStringLiteral("01") : QStringLiteral("00")) + ByteToHex(yuan / 256)
        + ByteToHex(yuan % 256) + ByteToHex(fen);
}

QString SignedMoneyToHex(double amount)
{
    // Rounded to units first, then cut to fen by the overload for Money.
    const auto money = moneyFromDouble(amount);
    if (!money)
        throw ConversionError(QStringLiteral("not an amount: %1").arg(amount));
    return SignedMoneyToHex(*money);
}

// An invalid time gives an empty text.
QString dateTimeText(const QDateTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

QString MonitorTimeStamp(const Clock& clock)
{
    // The milliseconds come from the monotonic counter, so they are not the fraction of the wall
    // clock second beside them. Adding 1000 keeps them from 0 to 999 even for a negative counter:
    // -5 gives 995.
    const qint64 ms = ((clock.monotonicMs() % 1000) + 1000) % 1000;
    return clock.now().toString(QStringLiteral("HH:mm:ss")) + u' ' + PadLeft(QString::number(ms), 3, u'0');
}

} // namespace quorvel
