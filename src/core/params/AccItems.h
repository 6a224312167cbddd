#pragma once

#include "app/Money.h"

#include <QString>
#include <QVariant>

namespace quorvel {

class ExtCodes;

// The settings of a dialling account as the exchange numbers them: items of
// "CC32" (set), "32" (its echo), "CC30" (range read) and "31" (its answer),
// the grid column of table 3 each fills, the Account column that mirrors it,
// the wire form of a value, and the texts the grid shows.
namespace acc {

// The grid column of an item; 0 for an item without one.
int AccItemColumn(int item);
// The width of an item's value in a "31" report and a "CC32" value.
int AccItemWidth(int item);
// The Account column of an item; empty for an item without one.
QString AccItemField(int item);
// The wire value of an item from a stored or chosen value: items 04 and 06
// the first four characters, 05 the number as a byte, 10 the amount as a
// signed money field, any other the value padded with "0" to two. Throws
// ConversionError for a value that does not fit.
QString EncodeAccItemValue(int item, const QString& value);

// "全局漫游" for FFFF, the extension number of the port in the last two hex
// digits when the first two are not FF, else "组内漫游".
QString RoamText(const QString& v, const ExtCodes* codes);
// "√" when some character is not "F" (a password is set), else "-".
QString PasswordSetMark(const QString& v);
// "非押金" for FF, else "押金".
QString DepositModeText(const QString& v);
// Sign byte ("01" negative), yuan word, fen byte: "00000A05" is 10.05.
// Throws ConversionError when the field is not eight hex digits.
Money MoneyHexToText(const QString& hex);

// "CC32" + item + "00" + account byte + value.
QString accountLine(int item, int account, const QString& value);

// One value of an account report: what Account stores and what the cell
// shows. range: a "31" piece, else the value field of a "32" echo. False for
// an item the table does not keep.
struct AccValue {
    QVariant stored;
    QString text;
};
bool decodeAccValue(int item, const QString& field, bool range, const ExtCodes* codes, AccValue* out);

} // namespace acc

} // namespace quorvel
