/*
 * Pins the text and number conversions through tables of input and expected result: hex fields,
 * digit strings, lenient and strict number reading, rounding, display marks, durations, money and
 * time stamps. Ordinary and edge values come first, and the BadInput tests at the end list what
 * must be refused with a ConversionError. Most text results go through runTextCases, which names
 * the failing row. No state is shared between tests; the one conversion that needs the time gets a
 * clock set by hand.
 */
#include "ManualClock.h"
#include "app/Clock.h"
#include "app/ConversionError.h"
#include "app/Conversions.h"

#include <QString>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace quorvel;

// Readable failures: texts print as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A text function applied to one input, with the text it must give.
struct TextCase {
    const char* name;
    // A closure and not a stored result, so the conversion runs inside the loop, under the trace
    // that names its row.
    std::function<QString()> call;
    QString expected;
};

void runTextCases(const std::vector<TextCase>& cases)
{
    for (const auto& c : cases) {
        // The check sits in a shared loop, so its line number would not tell which case failed;
        // the trace adds the name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
}

// A call that must refuse its input with a ConversionError.
struct ErrorCase {
    const char* name;
    std::function<void()> call;
};

} // namespace

// One to eight digits of either case are read as a 32-bit pattern. Shorter texts are not
// sign-extended, so FFFF is 65535, while with eight digits the top bit is the sign: FFFFFFFF is -1
// and 80000000 the smallest qint32.
TEST(HexFields, HexToLong)
{
    const std::vector<std::pair<QString, qint32>> cases = {
        { "FFFF", 65535 },
        { "00FF", 255 },
        { "FF", 255 },
        { "0", 0 },
        { "0A", 10 },
        { "0a", 10 },
        { "12345678", 0x12345678 },
        { "7FFFFFFF", 2147483647 },
        { "FFFFFFFF", -1 },
        { "80000000", std::numeric_limits<qint32>::min() },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(HexToLong(text), expected) << text.toStdString();
}

// ByteToHex gives two digits, WordToHex at least four: 65536 comes out as five digits and is not
// cut. In HexToDecimalText FF marks a field that is not set and gives one blank, so 254 is the
// largest value of a two-digit field.
TEST(HexFields, ByteAndWordDigits)
{
    runTextCases({
        { "byte 5", [] { return ByteToHex(5); }, "05" },
        { "byte 10", [] { return ByteToHex(10); }, "0A" },
        { "byte 0", [] { return ByteToHex(0); }, "00" },
        { "byte 255", [] { return ByteToHex(255); }, "FF" },
        { "word 300", [] { return WordToHex(300); }, "012C" },
        { "word 255", [] { return WordToHex(255); }, "00FF" },
        { "word 0", [] { return WordToHex(0); }, "0000" },
        { "word 65535", [] { return WordToHex(65535); }, "FFFF" },
        { "word longer stays unpadded", [] { return WordToHex(65536); }, "10000" },
        { "decimal 0A", [] { return HexToDecimalText("0A"); }, "10" },
        { "decimal 00", [] { return HexToDecimalText("00"); }, "0" },
        { "decimal FE", [] { return HexToDecimalText("FE"); }, "254" },
        { "decimal FF is not set", [] { return HexToDecimalText("FF"); }, " " },
    });
}

// StripF drops a capital F wherever it stands, not just at the end, and gives one blank when
// nothing is left. In the dial digits B stands for * and C for #; other characters pass unchanged.
// The padding functions widen a text but do not shorten it.
TEST(HexFields, DigitStrings)
{
    runTextCases({
        { "PadWithF 8001 to 8", [] { return PadWithF("8001", 8); }, "8001FFFF" },
        { "PadWithF empty", [] { return PadWithF("", 2); }, "FF" },
        { "PadWithF full", [] { return PadWithF("12", 2); }, "12" },
        { "PadWithF width 0", [] { return PadWithF("", 0); }, "" },
        { "StripF padded", [] { return StripF("8001FFFF"); }, "8001" },
        { "StripF all F", [] { return StripF("FFFF"); }, " " },
        { "StripF empty", [] { return StripF(""); }, " " },
        { "StripF inside", [] { return StripF("F1F2"); }, "12" },
        { "StripF keeps lower f", [] { return StripF("1f"); }, "1f" },
        { "to dial digits", [] { return SwitchToDialDigits("B9C"); }, "*9#" },
        { "to dial digits keeps others", [] { return SwitchToDialDigits("ABCD"); }, "A*#D" },
        { "to switch digits", [] { return DialToSwitchDigits("*9#"); }, "B9C" },
        { "round trip", [] { return SwitchToDialDigits(DialToSwitchDigits("*9#12")); }, "*9#12" },
        { "PadLeft", [] { return PadLeft("5", 3, u'0'); }, "005" },
        { "PadLeft never cuts", [] { return PadLeft("1234", 3, u'0'); }, "1234" },
        { "PadRight", [] { return PadRight("ab", 4, u' '); }, "ab  " },
        { "PadRight never cuts", [] { return PadRight("abcde", 4, u' '); }, "abcde" },
        { "PadRight negative width", [] { return PadRight("ab", -3, u' '); }, "ab" },
    });
}

// Counts a single character; a search text that is empty or longer than one character gives 0, so
// "aa" is not found in "aaa". Counting goes by characters and not by UTF-8 bytes, as the Chinese
// case shows.
TEST(HexFields, CountChar)
{
    const std::vector<std::tuple<QString, QString, int>> cases = {
        { "2400,N,8,1", ",", 3 },
        { "", ",", 0 },
        { "aaa", "aa", 0 },
        { "aaa", "", 0 },
        { "话话单", "话", 2 },
        { "abc", "d", 0 },
    };
    for (const auto& [text, ch, expected] : cases)
        EXPECT_EQ(CountChar(text, ch), expected) << text.toStdString() << " / " << ch.toStdString();
}

// Blanks are dropped wherever they stand, then the longest start that forms a number is read and
// the rest ignored: "1 2 3" is 123, "1.2.3" is 1.2, "1,000" is 1. An exponent without digits is
// left out, so "2e+" is 2. No number at all gives 0, so a caller cannot tell "abc" from "0".
TEST(Numbers, lenientNumber)
{
    const std::vector<std::pair<QString, double>> cases = {
        { "", 0 },
        { "abc", 0 },
        { "  12", 12 },
        { "1 2 3", 123 },
        { "12abc", 12 },
        { "-1.5", -1.5 },
        { " - 2", -2 },
        { "+7", 7 },
        { "1.2.3", 1.2 },
        { ".5", 0.5 },
        { "5.", 5 },
        { "1e3", 1000 },
        { "1E-2", 0.01 },
        { "1e", 1 },
        { "2e+", 2 },
        { "8000.6", 8000.6 },
        { "1,000", 1 },
        { "\t3\n", 3 },
        { "-", 0 },
        { ".", 0 },
        { "0x10", 0 },
        { "1 . 5", 1.5 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(lenientNumber(text), expected) << text.toStdString();
    // Overflow gives infinity here, while numberFromText refuses the same text.
    EXPECT_TRUE(std::isinf(lenientNumber("1e400")));
}

// The strict counterpart: blanks around the number are allowed, but the remaining text must be one
// finite number. An empty optional keeps bad input apart from a real 0.
TEST(Numbers, numberFromText)
{
    const std::vector<std::pair<QString, std::optional<double>>> cases = {
        { " 1.5 ", 1.5 },
        { "8000.6", 8000.6 },
        { "-3", -3 },
        { "12.", 12 },
        { "1 5", std::nullopt },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { "12ab", std::nullopt },
        { "1e400", std::nullopt },
        { "inf", std::nullopt },
        { "nan", std::nullopt },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(numberFromText(text), expected) << text.toStdString();
}

// A tie goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; other values go to the
// nearest. Values outside qint64 stop at its limits and NaN gives 0, which matters because
// converting such a double directly is undefined in C++.
TEST(Numbers, RoundHalfEven)
{
    const std::vector<std::pair<double, qint64>> cases = {
        { 8000.6, 8001 },
        { 1500.5, 1500 },
        { 2.5, 2 },
        { 3.5, 4 },
        { 0.5, 0 },
        { 1.5, 2 },
        { -2.5, -2 },
        { -3.5, -4 },
        { -0.4, 0 },
        { 2.4999, 2 },
        { -1500.6, -1501 },
        { 7, 7 },
        { 4503599627370497.0, 4503599627370497 }, // beyond 2^52 every double is whole already
        { 1e300, std::numeric_limits<qint64>::max() },
        { -1e300, std::numeric_limits<qint64>::min() },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(RoundHalfEven(value), expected) << value;
}

// A flag is set when its text reads as a number other than zero, so -1 counts and "0.0" does not.
// Empty or unreadable text falls on the side of 0 in both functions.
TEST(DisplayMarks, FlagAndTransferMode)
{
    runTextCases({
        { "flag 1", [] { return FlagToMark("1"); }, "√" },
        { "flag -1", [] { return FlagToMark("-1"); }, "√" },
        { "flag blank then 2", [] { return FlagToMark(" 2"); }, "√" },
        { "flag 0", [] { return FlagToMark("0"); }, "-" },
        { "flag 0.0", [] { return FlagToMark("0.0"); }, "-" },
        { "flag empty", [] { return FlagToMark(""); }, "-" },
        { "flag no number", [] { return FlagToMark("abc"); }, "-" },
        { "transfer 1", [] { return TransferModeText("1"); }, "三方通话" },
        { "transfer 0", [] { return TransferModeText("0"); }, "两方通话" },
        { "transfer empty", [] { return TransferModeText(""); }, "两方通话" },
    });
}

TEST(TimeAndMoney, Durations)
{
    EXPECT_EQ(HmsToSeconds(1, 2, 5), 3725);
    EXPECT_EQ(HmsToSeconds(0, 0, 59), 59);
    // Minutes and seconds above 59 are added up as they are: 918000 + 15300 + 255 = 933555.
    EXPECT_EQ(HmsToSeconds(255, 255, 255), 255 * 3600 + 255 * 60 + 255);
    // Hours are not wrapped at a day: 360000 / 3600 = 100 gives three digits.
    runTextCases({
        { "3725 s", [] { return SecondsToHms(3725); }, "01:02:05" },
        { "59 s", [] { return SecondsToHms(59); }, "00:00:59" },
        { "0 s", [] { return SecondsToHms(0); }, "00:00:00" },
        { "a day less one", [] { return SecondsToHms(86399); }, "23:59:59" },
        { "three-digit hours", [] { return SecondsToHms(360000); }, "100:00:00" },
        { "round trip", [] { return SecondsToHms(HmsToSeconds(2, 3, 4)); }, "02:03:04" },
    });
}

// Money counts ten-thousandths of a yuan, so 15000 units are 1.50. FormatMoney rounds halves away
// from zero, -1.505 to -1.51, and shows no minus on a result of zero. MoneyToHex gives a byte of
// yuan and a byte of fen: 1.50 is 01 and 32. SignedMoneyToHex gives a sign byte, two bytes of yuan
// and one of fen: -1.05 is 01, 0001, 05.
TEST(TimeAndMoney, MoneyTexts)
{
    // As doubles 1.005 and 1.15 lie slightly below what was typed. Rounding or cutting the binary
    // value would lose a fen, giving 1.00 and 0E. Money given to SignedMoneyToHex has its part
    // below a fen cut: 10199 units are 1.0199 and give 01 fen, not 02.
    runTextCases({
        { "0.5", [] { return FormatMoney(0.5); }, "0.50" },
        { "12", [] { return FormatMoney(12); }, "12.00" },
        { "0", [] { return FormatMoney(0.0); }, "0.00" },
        { "1.005 as typed", [] { return FormatMoney(1.005); }, "1.01" },
        { "0.125 half away", [] { return FormatMoney(0.125); }, "0.13" },
        { "negative", [] { return FormatMoney(-1.5); }, "-1.50" },
        { "rounds to zero", [] { return FormatMoney(-0.001); }, "0.00" },
        { "1234.567", [] { return FormatMoney(1234.567); }, "1234.57" },
        { "Money 1.50", [] { return FormatMoney(Money::fromUnits(15000)); }, "1.50" },
        { "Money 0.0125", [] { return FormatMoney(Money::fromUnits(125)); }, "0.01" },
        { "Money 0.005 half away", [] { return FormatMoney(Money::fromUnits(50)); }, "0.01" },
        { "Money negative", [] { return FormatMoney(Money::fromUnits(-15050)); }, "-1.51" },
        { "Money -0.0049", [] { return FormatMoney(Money::fromUnits(-49)); }, "0.00" },
        { "MoneyToHex 1.5", [] { return MoneyToHex(QString("1.5")); }, "0132" },
        { "MoneyToHex 0.3", [] { return MoneyToHex(QString("0.3")); }, "001E" },
        { "MoneyToHex 0", [] { return MoneyToHex(QString("0")); }, "0000" },
        { "MoneyToHex top", [] { return MoneyToHex(QString("255.99")); }, "FF63" },
        { "MoneyToHex blanks around", [] { return MoneyToHex(QString(" 2 ")); }, "0200" },
        { "MoneyToHex rounds", [] { return MoneyToHex(QString("0.125")); }, "000D" },
        { "MoneyToHex 1.15", [] { return MoneyToHex(QString("1.15")); }, "010F" },
        { "MoneyToHex Money", [] { return MoneyToHex(Money::fromYuanFen(1, 50)); }, "0132" },
        { "signed -1.05", [] { return SignedMoneyToHex(-1.05); }, "01000105" },
        { "signed 300", [] { return SignedMoneyToHex(300.0); }, "00012C00" },
        { "signed 0", [] { return SignedMoneyToHex(0.0); }, "00000000" },
        { "signed 1.15 keeps its fen", [] { return SignedMoneyToHex(1.15); }, "0000010F" },
        { "signed top", [] { return SignedMoneyToHex(65535.99); }, "00FFFF63" },
        { "signed fen are cut", [] { return SignedMoneyToHex(Money::fromUnits(10199)); }, "00000101" },
        { "signed Money", [] { return SignedMoneyToHex(Money::fromYuanFen(-256, -1)); }, "01010001" },
    });

    // Yuan times 10000 plus fen times 100: FF63 is 255 and 99, so 2550000 + 9900 = 2559900 units.
    const std::vector<std::pair<QString, qint64>> fields = {
        { "0132", 15000 },
        { "001E", 3000 },
        { "0000", 0 },
        { "FF63", 2559900 },
        { "0A00", 100000 },
    };
    for (const auto& [text, units] : fields) {
        EXPECT_EQ(HexToMoney(text), Money::fromUnits(units)) << text.toStdString();
        EXPECT_EQ(FormatMoney(HexToMoney(text)), FormatMoney(Money::fromUnits(units)));
    }
    EXPECT_EQ(FormatMoney(HexToMoney("001E")), "0.30");
    // The pairs are inverse on valid input.
    for (const auto& [text, units] : fields)
        EXPECT_EQ(MoneyToHex(HexToMoney(text)), text);
}

// The time of day and the milliseconds come from two sources in the clock: its current time, and a
// running count of which the last three digits are shown.
TEST(TimeAndMoney, MonitorTimeStamp)
{
    ManualClock clock(QDateTime(QDate(2024, 3, 6), QTime(23, 59, 58)));
    clock.advanceMs(1042);
    EXPECT_EQ(MonitorTimeStamp(clock), "23:59:59 042");
    clock.advanceMs(1000);
    EXPECT_EQ(MonitorTimeStamp(clock), "00:00:00 042");
    // 1042 + 1000 + 965 = 3007 ms in total, shown as 007; the padding to three digits is part of
    // the format.
    clock.advanceMs(965);
    EXPECT_EQ(MonitorTimeStamp(clock), "00:00:01 007");
    // Brings the running count to 123456. setNow then changes the time of day to a whole second
    // without resetting the count, so the stamp ends in 456.
    clock.advanceMs(123456 - 3007);
    clock.setNow(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 3)));
    EXPECT_EQ(MonitorTimeStamp(clock), "09:05:03 456"); // hours 0-23, every part two digits
}

// The limits just beyond the valid ranges above, together with malformed text. A MoneyToHex amount
// is checked after rounding: 255.995 becomes 256.00, which no longer fits the yuan byte. Unlike
// lenientNumber, these conversions do not turn an unreadable text into 0.
TEST(BadInput, ConversionsRefuseWithConversionError)
{
    const std::vector<ErrorCase> cases = {
        { "HexToLong empty", [] { HexToLong(""); } },
        { "HexToLong letter", [] { HexToLong("G1"); } },
        { "HexToLong blank", [] { HexToLong(" 1"); } },
        { "HexToLong sign", [] { HexToLong("-1"); } },
        { "HexToLong prefix", [] { HexToLong("0x10"); } },
        { "HexToLong nine digits", [] { HexToLong("123456789"); } },
        { "HexToDecimalText not hex", [] { HexToDecimalText("ZZ"); } },
        { "ByteToHex 256", [] { ByteToHex(256); } },
        { "ByteToHex negative", [] { ByteToHex(-1); } },
        { "WordToHex negative", [] { WordToHex(-1); } },
        { "WordToHex beyond 32 bits", [] { WordToHex(0x100000000LL); } },
        { "PadWithF too long", [] { PadWithF("123", 2); } },
        { "PadWithF width 256", [] { PadWithF("", 256); } },
        { "PadWithF negative width", [] { PadWithF("", -1); } },
        { "SecondsToHms negative", [] { SecondsToHms(-1); } },
        { "FormatMoney NaN", [] { FormatMoney(std::numeric_limits<double>::quiet_NaN()); } },
        { "FormatMoney infinity", [] { FormatMoney(std::numeric_limits<double>::infinity()); } },
        { "HexToMoney three digits", [] { HexToMoney("013"); } },
        { "HexToMoney five digits", [] { HexToMoney("01320"); } },
        { "HexToMoney empty", [] { HexToMoney(""); } },
        { "HexToMoney not hex", [] { HexToMoney("01ZZ"); } },
        { "MoneyToHex 256", [] { MoneyToHex(QString("256")); } },
        { "MoneyToHex rounds to 256", [] { MoneyToHex(QString("255.995")); } },
        { "MoneyToHex negative", [] { MoneyToHex(QString("-0.01")); } },
        { "MoneyToHex no number", [] { MoneyToHex(QString("abc")); } },
        { "MoneyToHex empty", [] { MoneyToHex(QString("")); } },
        { "MoneyToHex blank inside", [] { MoneyToHex(QString("1 5")); } },
        { "MoneyToHex Money 256", [] { MoneyToHex(Money::fromYuanFen(256, 0)); } },
        { "MoneyToHex Money negative", [] { MoneyToHex(Money::fromUnits(-1)); } },
        { "SignedMoneyToHex 65536", [] { SignedMoneyToHex(65536.0); } },
        { "SignedMoneyToHex -65536", [] { SignedMoneyToHex(-65536.0); } },
        { "SignedMoneyToHex NaN", [] { SignedMoneyToHex(std::numeric_limits<double>::quiet_NaN()); } },
        { "SignedMoneyToHex huge", [] { SignedMoneyToHex(1e300); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An exception of an unrelated type fails the case just as a plain return does.
        EXPECT_THROW(c.call(), ConversionError);
    }
}

TEST(BadInput, TheErrorSaysWhatWasWrong)
{
    try {
        HexToLong("1G");
        // Reached if HexToLong returns normally; without it the test would pass with nothing
        // checked.
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        // The message must quote the refused input, so that a log or dialog shows which field was
        // bad.
        EXPECT_TRUE(e.message().contains("1G")) << e.what();
    }
}
