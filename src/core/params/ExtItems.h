#pragma once

#include "app/Money.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace quorvel {

class ExtCodes;

// The extension settings as the exchange numbers them: item 00-58 of the
// set command "CC22", its echo "22", the range read "CC20" and its answer
// "21". The batch engine uses the same three look-ups.
namespace ext {

inline constexpr int kPorts = 256;
inline constexpr int kTalkLimitSlots = 8;

// The grid column of table 2 that shows an item, or -1 (items the program
// keeps no column for: 29, 32, 35, 39, 40, 46, 51 and every gap; item 44,
// the accumulated deposit, names column 46 although the exchange keeps no
// such value and its reports write nothing).
int ExtItemColumn(int item);
// The width of one port's value in a "21" line.
int ExtItemWidth(int item);
// The InsideExt column(s) an item writes: "CsWakeTime,CsWakeType" for item
// 18, empty for an item that writes nothing.
QString ExtItemField(int item);

// The set command of an item for a port: "CC22" + item + "00" + port byte
// + value (item 14 has its own form, with the slot; see TalkLimitCommand).
QString ExtCommand(int item, int port, const QString& value);
// "CC2214" + "0" + slot + port word + minutes byte.
QString TalkLimitCommand(int port, int slot, int minutes);

// --- display forms of InsideExt values
// 0 "特权分机", 1 "普通分机", 2 "跨组禁止", 3 "本组分机", 4 "关闭", else empty.
QString ExtTypeName(const QString& code);
// "√" when some slot of the sixteen characters is not 0, else "-".
QString TalkLimitMark(const QString& limits);
// "√" when some character is not "F" (a password is set), else "-".
QString PasswordSetMark(const QString& pass);
// "FFFF" -> "-"; else hour byte ":" minute byte as two digits ("071E" -> "7:30").
QString WakeTimeText(const QString& time);
// "0"/"00" -> "-"; "FF" -> "不限" with a time set, else "-"; else the count.
QString WakeCountText(const QString& count, const QString& time);
// "A?pp": the number of port pp; "B...": "出局"; "F...": "-"; else "未知".
QString HotLineText(const QString& hot, const ExtCodes* codes);
// By the last character: 0 "全部", 1 "内线", 2 "外线", 3 "-", else empty.
QString NoDisturbName(const QString& value);
// "FF" -> "非押金", anything else "押金".
QString DepositModeText(const QString& value);
// Eight hex digits: sign byte ("01" negative), yuan word, fen byte. Not
// eight hex digits throws ConversionError.
Money MoneyHexToMoney(const QString& hex);
// The same as text "0.00" ("00000A05" -> "10.05", "01000A05" -> "-10.05").
QString MoneyHexToText(const QString& hex);
// A stored money value (ten-thousandths) as the grid shows it: "0.00".
QString MoneyCellText(const QVariant& stored);

// A number the exchange reported (code, forward or one-key number) as it is
// stored: every fill "F" removed, "B"/"C" shown as "*"/"#", empty for none.
QString StoredNumber(const QString& field);

// Whether text is a number an operator may give the exchange: digits only,
// or digits, "*" and "#" when dialString.
bool isDigitsOnly(const QString& text, bool dialString);

} // namespace ext

} // namespace quorvel
