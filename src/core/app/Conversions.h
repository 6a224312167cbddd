#pragma once

#include "app/Clock.h"
#include "app/Money.h"

#include <QChar>
#include <QString>
#include <optional>

// The switch protocol carries every value as upper-case hexadecimal digit
// groups of fixed width, pads unused positions with "F", writes the dial keys
// "*" and "#" as "B" and "C", and sends money as a yuan byte and a fen byte.
// These helpers are the one place where those conventions live. A conversion
// of bad input throws quorvel::ConversionError, which abandons the caller's
// current step.
namespace quorvel {

// --- numbers in text --------------------------------------------------------

// Reads the decimal number at the start of text the lenient way: blanks
// (space, tab, line feed, carriage return) are skipped wherever they stand,
// an optional sign, digits with at most one decimal point and an optional
// exponent ("1.5E3") are taken, and reading stops at the first character that
// cannot continue the number. A text without a number gives 0; a number too
// large for a double gives plus or minus infinity.
double lenientNumber(const QString& text);

// The whole text read as a decimal number (blanks around it allowed, none
// inside, same number form as lenientNumber); nothing when any other
// character is left over, when there is no number, or when it is too large.
std::optional<double> numberFromText(const QString& text);

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4, -2.5 -> -2). NaN gives 0; values beyond the range of qint64 are
// clamped to its ends.
qint64 RoundHalfEven(double value);

// --- family A: hex fields and digit strings ----------------------------------

// Value of up to 8 hex digits: "FFFF" -> 65535, "FFFFFFFF" -> -1. Empty text,
// a non-hex character (blanks included) or more than 8 digits throw.
qint32 HexToLong(const QString& text);

// "FF" (not set) gives a single blank; otherwise the decimal value without
// padding ("0A" -> "10"). Throws as HexToLong.
QString HexToDecimalText(const QString& text);

// 0..255 as two hex digits ("05", "0A"); anything else throws.
QString ByteToHex(qint64 value);

// 0..65535 as four hex digits ("012C"); larger values (up to 32 bits) keep
// their longer hex unpadded. A negative value or one beyond 32 bits throws.
QString WordToHex(qint64 value);

// Fill in front of (PadLeft) or behind (PadRight) text up to width
// characters; a text at least width long comes back unchanged, never cut.
QString PadLeft(const QString& value, int width, QChar fill);
QString PadRight(const QString& value, int width, QChar fill);

// text followed by "F" up to width (0..255): "8001" to 8 -> "8001FFFF".
// A text longer than width, or a width out of range, would break the fixed
// field of the line it goes into, so it throws.
QString PadWithF(const QString& text, int width);

// Every "F" removed; a single blank when nothing is left ("FFFF" -> " ").
QString StripF(const QString& text);

// "B" -> "*" and then "C" -> "#" (as received from the exchange).
QString SwitchToDialDigits(const QString& text);
// "*" -> "B" and then "#" -> "C" (as sent to the exchange).
QString DialToSwitchDigits(const QString& text);

// How many characters of text equal ch; 0 when ch is not exactly one
// character.
int CountChar(const QString& text, const QString& ch);

// --- family B: display marks -----------------------------------------------

// "√" when the lenient number of text is not 0, else "-".
QString FlagToMark(const QString& text);
// "三方通话" when the lenient number of text is not 0, else "两方通话".
QString TransferModeText(const QString& text);

// --- family C: time and money -------------------------------------------------

// h * 3600 + m * 60 + s.
qint64 HmsToSeconds(qint64 h, qint64 m, qint64 s);

// "HH:MM:SS" with each part at least two digits (3725 -> "01:02:05"; hours
// of three digits stay whole). A negative duration throws.
QString SecondsToHms(qint64 secs);

// Two decimals, at least one digit before the point, halves away from zero
// (0.5 -> "0.50", 12 -> "12.00", -1.5 -> "-1.50"). An amount that rounds to
// zero shows as "0.00". A non-finite value throws.
QString FormatMoney(double value);
QString FormatMoney(Money value);

// Four hex digits, yuan byte then fen byte: "0132" -> 1.50. Not four
// characters, or not hex, throws.
Money HexToMoney(const QString& text);

// The amount (0..255.99) as yuan byte + fen byte after rounding it to two
// decimals: "1.5" -> "0132", "0.3" -> "001E". Text that is not a number
// (blanks around it are allowed) and amounts out of range throw.
QString MoneyToHex(const QString& text);
QString MoneyToHex(Money amount);

// Sign byte ("00" for >= 0, "01" below), whole yuan of the absolute value as
// a word, whole fen (hundredths, cut, not rounded) as a byte: -1.05 ->
// "01000105", 300 -> "00012C00". An absolute value of 65536 or more throws.
QString SignedMoneyToHex(Money amount);
// The double is first taken to the four-decimal currency (halves to even).
QString SignedMoneyToHex(double amount);

// A date with its time as the program shows it wherever a person reads one,
// whatever the locale: "2024-03-06 12:00:05". An invalid one gives "".
QString dateTimeText(const QDateTime& t);

// The time stamp of the signal monitor: local time "HH:MM:SS", a blank and
// the last three digits of the millisecond counter ("12:00:05 042").
QString MonitorTimeStamp(const Clock& clock);

// --- shared by the settings and the checks -----------------------------------

// The double taken to ten-thousandths the way a person reads it (15
// significant digits first, so 1.005 is 1.005 and not 1.00499...), halves
// to even. Non-finite or out-of-range values give nothing.
std::optional<Money> moneyFromDouble(double value);

} // namespace quorvel
