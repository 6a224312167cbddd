/*
 * Translates account settings between the exchange's wire form, the Account columns and the texts
 * in the grid. For sending, EncodeAccItemValue() makes the value and accountLine() wraps it into a
 * command. For receiving, decodeAccValue() cuts a field to the item's width and yields both the
 * value to store and the text to show. Fields too short for their item end in a ConversionError.
 */
#include "params/AccItems.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "db/SqlValues.h"
#include "monitor/ExtCodes.h"

#include <QVariant>

namespace quorvel::acc {

namespace {

struct Item {
    int item;
    int col;
    const char* field;
};

// Item number, grid column and Account column. The columns must match the order in which AccTable
// lists its own; item 2 sits in column 3 because column 2, the user information, has no item.
constexpr Item kItems[] = {
    { 1, 1, "CsOnOff" },
    { 2, 3, "CsLevelA" },
    { 4, 4, "CsRoam" },
    { 5, 5, "CsKeep" },
    { 6, 6, "CsPass" },
    { 7, 7, "CsForeMode" },
    { 10, 9, "CsFore" },
};

const Item* itemOf(int item)
{
    for (const Item& i : kItems)
        if (i.item == item)
            return &i;
    return nullptr;
}

QString mark(bool on)
{
    return on ? QStringLiteral("√") : QStringLiteral("-");
}

} // namespace

int AccItemColumn(int item)
{
    const Item* i = itemOf(item);
    return i ? i->col : 0;
}

// Unknown items also get 2, so the width is never zero and a report can be stepped through by it.
int AccItemWidth(int item)
{
    switch (item) {
    case 4:
    case 6:
        return 4;
    case 10:
        return 8;
    default:
        return 2;
    }
}

QString AccItemField(int item)
{
    const Item* i = itemOf(item);
    return i ? QString::fromLatin1(i->field) : QString();
}

// Item 5 with "30" gives "1E", and item 1 with "1" gives "01". Items 4 and 6 are already in wire
// form and are just cut to length.
QString EncodeAccItemValue(int item, const QString& value)
{
    switch (item) {
    case 4:
    case 6:
        if (value.size() < 4)
            throw ConversionError(QStringLiteral("account item %1 needs four characters").arg(item));
        return value.left(4);
    case 5:
        return ByteToHex(RoundHalfEven(lenientNumber(value)));
    case 10: {
        const auto amount = numberFromText(value);
        if (!amount)
            throw ConversionError(QStringLiteral("no amount: ") + value);
        return SignedMoneyToHex(*amount);
    }
    default:
        return PadLeft(value, 2, QLatin1Char('0'));
    }
}

QString RoamText(const QString& v, const ExtCodes* codes)
{
    // FFFF has to be tested first, since it also begins with FF. After that "FF00" means the
    // group, while "0010" names port 16, whose number is looked up; without codes the text is
    // empty.
    if (v.compare(QLatin1String("FFFF"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("全局漫游");
    if (v.left(2).compare(QLatin1String("FF"), Qt::CaseInsensitive) != 0) {
        bool ok = false;
        const int port = v.right(2).toInt(&ok, 16);
        return ok && codes ? codes->codeOf(port) : QString();
    }
    return QStringLiteral("组内漫游");
}

QString PasswordSetMark(const QString& v)
{
    for (const QChar ch : v)
        if (ch != u'F' && ch != u'f')
            return QStringLiteral("√");
    return QStringLiteral("-");
}

QString DepositModeText(const QString& v)
{
    return v.compare(QLatin1String("FF"), Qt::CaseInsensitive) == 0 ? QStringLiteral("非押金")
                                                                    : QStringLiteral("押金");
}

// "01000A05" splits into sign 01, yuan 000A = 10 and fen 05, giving -10.05. Any sign byte other
// than "01" reads as positive.
Money MoneyHexToText(const QString& hex)
{
    if (hex.size() != 8)
        throw ConversionError(QStringLiteral("a money field is eight hex digits: ") + hex);
    const qint64 yuan = HexToLong(hex.mid(2, 4));
    const qint64 fen = HexToLong(hex.mid(6, 2));
    // The result is dropped; the sign byte is converted just so that one which is not hex is
    // refused.
    HexToLong(hex.left(2));
    const Money m = Money::fromYuanFen(yuan, fen);
    return hex.startsWith(QLatin1String("01")) ? Money::fromUnits(-m.units) : m;
}

// The item is written in decimal and the account in hex, counted from 0: item 5, account 16 and
// value "1E" give "CC320500101E".
QString accountLine(int item, int account, const QString& value)
{
    return QStringLiteral("CC32%1").arg(item, 2, 10, QLatin1Char('0')) + QStringLiteral("00")
        + ByteToHex(account) + value;
}

// *out is left untouched when the result is false. Text beyond the item's width is ignored.
bool decodeAccValue(int item, const QString& field, bool range, const ExtCodes* codes, AccValue* out)
{
    if (!itemOf(item))
        return false;
    const int width = AccItemWidth(item);
    if (field.size() < width)
        throw ConversionError(QStringLiteral("account item %1 needs %2 characters").arg(item).arg(width));
    const QString piece = field.left(width);
    switch (item) {
    case 1: {
        const QString last = piece.right(1);
        *out = { last, mark(last == QLatin1String("1")) };
        return true;
    }
    case 2:
        // An echo's level is taken from its last digit, a range piece is read as a hex number;
        // "08" gives 8 either way.
        if (!range) {
            *out = { piece.right(1), piece.right(1) };
            return true;
        }
        [[fallthrough]];
    case 5: {
        const QString s = QString::number(HexToLong(piece));
        *out = { s, s };
        return true;
    }
    case 4:
        // Converted for the check alone, so that a value which is not hex is refused before it is
        // stored.
        HexToLong(piece);
        *out = { piece, RoamText(piece, codes) };
        return true;
    case 6:
        *out = { piece, PasswordSetMark(piece) };
        return true;
    case 7:
        *out = { piece, DepositModeText(piece) };
        return true;
    case 10: {
        const Money m = MoneyHexToText(piece);
        *out = { db::moneyValue(m), FormatMoney(m) };
        return true;
    }
    default:
        return false;
    }
}

} // namespace quorvel::acc
