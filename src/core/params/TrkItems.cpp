/*
 * Maps the exchange's trunk item numbers to grid columns and TrkPara fields, and translates
 * reported values into a stored text and a cell text. decodeTrkValue() is the entry for reports:
 * it finds the item in kItems, cuts the value to its width and fills both texts. The name
 * functions work the other way round, from a stored value back to the cell text, and so must
 * accept each form that decodeTrkValue() stores. Nothing here keeps state between calls.
 */
#include "params/TrkItems.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "monitor/ExtCodes.h"

#include <QStringList>

namespace quorvel::trk {

namespace {

// Ties the three views of a setting together. No row uses column 0, the trunk number, which lets
// TrkItemColumn() return 0 for an unknown item.
struct Item {
    int item;
    int col;
    const char* field;
};

// Item, grid column and TrkPara column of every setting table 4 keeps.
constexpr Item kItems[] = {
    { 1, 20, "CsTrkInCall" },
    { 2, 6, "CsTrkType" },
    { 3, 2, "CsOnOff" },
    { 4, 7, "CsTrkFee" },
    { 5, 8, "CsSendType" },
    { 8, 4, "CsOutNumber" },
    { 9, 1, "CsTrkGroup" },
    { 10, 5, "CsTrkOutType" },
    { 11, 15, "CsTrkInside1" },
    { 12, 16, "CsTrkInside2" },
    { 13, 10, "CsTrkGroupCall" },
    { 14, 12, "CsTrkConnectBusyCall" },
    { 15, 11, "CsTrkBusyCall" },
    { 18, 13, "CsTrkDayConnect" },
    { 19, 14, "CsTrkNightConnect" },
    { 20, 17, "CsTrkShowCall" },
    { 21, 21, "CsAddIP" },
    { 22, 22, "CsAddType" },
    { 23, 23, "CsEqptCall" },
    { 24, 9, "CsFeeSwitch" },
    { 25, 19, "CsCallKeep" },
    { 26, 24, "CsTrkAutoWay" },
    { 27, 25, "CsTrkOutLinkNumber" },
    { 28, 18, "CsShowType" },
    { 30, 26, "CsLxCheck" },
    { 31, 27, "CsLxGroupShowId" },
    { 33, 29, "CsTrkInRingTime" },
    { 40, 28, "CsTrkInNoDialToSwitchBoard" },
    { 41, 30, "CsSendOutNo" },
};

// The pointer refers to the constant table and stays valid; null means table 4 does not keep the
// item.
const Item* itemOf(int item)
{
    for (const Item& i : kItems)
        if (i.item == item)
            return &i;
    return nullptr;
}

// The name of the last character among names ("0", "1", ...); "错误" for
// any other (an empty text included).
QString byLast(const QString& v, const QStringList& names)
{
    if (v.isEmpty())
        return QStringLiteral("错误");
    const QChar last = v.back();
    // The limit of 128 keeps out digits of other scripts, which isDigit() accepts. "2" and "02"
    // both pick the third name, while "0A" gives "错误".
    const int n = last.isDigit() && last.unicode() < 128 ? last.digitValue() : -1;
    return n >= 0 && n < names.size() ? names.at(n) : QStringLiteral("错误");
}

// The value's number (hex digits, as the exchange sends them), or -1.
int numberOf(const QString& v)
{
    // "0C" gives 12. Callers see an empty or unreadable text as -1, which matches no code.
    bool ok = false;
    const int n = v.trimmed().toInt(&ok, 16);
    return ok ? n : -1;
}

// Without an ExtCodes the result is an empty text, so a port can still be decoded and stored.
QString codeOfPort(int port, const ExtCodes* codes)
{
    return codes ? codes->codeOf(port) : QString();
}

// An empty text passes; the caller has already checked the length.
bool isHexText(const QString& text)
{
    for (const QChar ch : text)
        if (!((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F') || (ch >= u'a' && ch <= u'f')))
            return false;
    return true;
}

QString mark(bool on)
{
    return on ? QStringLiteral("√") : QStringLiteral("-");
}

// The position of each name is its code, and the cycle lists in TrkTable use the same order. A
// change here alone would make the cell show another way than the one sent.
const QStringList kServiceWays { QStringLiteral("直拨"), QStringLiteral("转接"), QStringLiteral("群呼"),
    QStringLiteral("排队"), QStringLiteral("抢答") };
const QStringList kDirectBusy { QStringLiteral("送忙音"), QStringLiteral("转总机"),
    QStringLiteral("允许重拨") };

} // namespace

int TrkItemColumn(int item)
{
    const Item* i = itemOf(item);
    return i ? i->col : 0;
}

// Also the step by which a "41" report is cut into pieces. It is never 0, even for an unknown
// item, so dividing by it is possible before the item is checked.
int TrkItemWidth(int item)
{
    switch (item) {
    case 11:
    case 12:
        return 4;
    case 13:
        return kGroupCallWidth;
    case 21:
        return 8;
    case 27:
        return 16;
    default:
        return 2;
    }
}

QString TrkItemField(int item)
{
    const Item* i = itemOf(item);
    return i ? QString::fromLatin1(i->field) : QString();
}

QString OutTypeText(const QString& v)
{
    // The stored value keeps its F padding, which is removed only for display: "FF" shows "直局",
    // "5F" shows "间局-5".
    QString rest = v.trimmed();
    rest.remove(QLatin1Char('F'));
    return rest.isEmpty() ? QStringLiteral("直局") : QStringLiteral("间局-") + rest;
}

QString TrkTypeName(const QString& v)
{
    // Any ending other than 0 counts as wireless, an empty text included.
    return v.endsWith(QLatin1Char('0')) ? QStringLiteral("环路中继") : QStringLiteral("无线中继");
}

QString TrkFeeName(const QString& v)
{
    return byLast(v,
        { QStringLiteral("延时"), QStringLiteral("反极"), QStringLiteral("智能"), QStringLiteral("混合") });
}

QString SendTypeName(const QString& v)
{
    return v.endsWith(QLatin1Char('0')) ? QStringLiteral("脉冲") : QStringLiteral("音频");
}

QString GroupCallMark(const QString& v)
{
    // Compares the whole text, so a single group holding a port is enough for "√".
    return v == QString(kGroupCallWidth, QLatin1Char('F')) ? QStringLiteral("-") : QStringLiteral("√");
}

QString DirectBusyName(const QString& v)
{
    return byLast(v, kDirectBusy);
}

QString ConnectBusyName(const QString& v)
{
    return byLast(v, { QStringLiteral("送忙音"), QStringLiteral("返回") });
}

QString ServiceWayName(const QString& v)
{
    return byLast(v, kServiceWays);
}

QString ShowTypeName(const QString& v)
{
    return byLast(v, { QStringLiteral("DTMF"), QStringLiteral("FSK") });
}

QString InCallAnswerName(const QString& v)
{
    return byLast(v, { QStringLiteral("听音乐"), QStringLiteral("回铃音") });
}

QString AddTypeName(const QString& v)
{
    return byLast(v, { QStringLiteral("不加发"), QStringLiteral("长途加发") });
}

QString EqualDialName(const QString& v)
{
    return byLast(v, { QStringLiteral("不等位"), QStringLiteral("等位") });
}

QString OperatorExtText(const QString& storedPort, const ExtCodes* codes)
{
    bool ok = false;
    // Read as decimal, because decodeTrkValue() stores ports in decimal: "000C" in a report
    // becomes "12" here. Reading it as hex would give port 18.
    const int port = storedPort.trimmed().toInt(&ok);
    return ok ? codeOfPort(port, codes) : QString();
}

QString TrkValueText(int item, const QString& value, const ExtCodes* codes)
{
    // Unreadable text gives -1 here. Items with two names then fall to their default name, whereas
    // 15, 18, 19, 26 and 33 show an empty cell.
    const int n = numberOf(value);
    switch (item) {
    case 1:
        return n == 1 ? QStringLiteral("回铃音") : QStringLiteral("听音乐");
    case 11:
    case 12:
        return codeOfPort(n, codes);
    case 13:
        return GroupCallMark(value);
    case 14:
        return n == 1 ? QStringLiteral("返回") : QStringLiteral("送忙音");
    case 15:
        return n >= 0 && n < kDirectBusy.size() ? kDirectBusy.at(n) : QString();
    case 18:
    case 19:
        return n >= 0 && n < kServiceWays.size() ? kServiceWays.at(n) : QString();
    case 21:
    case 27:
        return StripF(value);
    case 22:
        return n == 1 ? QStringLiteral("长途加发") : QStringLiteral("不加发");
    case 23:
        return n == 1 ? QStringLiteral("等位") : QStringLiteral("不等位");
    case 26:
    case 33:
        return n >= 0 ? QString::number(n) : QString();
    case 28:
        return n == 0 ? QStringLiteral("DTMF") : QStringLiteral("FSK");
    default:
        return mark(n == 1);
    }
}

// A "41" piece usually keeps both characters in the store, a "42" echo only the last: fee code
// "02" is stored as "02" or "2". The name functions look at the last character, so both show "智能".
// Returning false leaves *out untouched.
bool decodeTrkValue(int item, const QString& field, bool range, const ExtCodes* codes, TrkValue* out)
{
    if (!itemOf(item))
        return false;
    const int width = TrkItemWidth(item);
    // A short field is rejected before anything is written; left() alone would quietly return
    // fewer characters.
    if (field.size() < width)
        throw ConversionError(QStringLiteral("trunk item %1 needs %2 characters").arg(item).arg(width));
    const QString piece = field.left(width);
    // An echo's one-character settings are the last of its two.
    const QString coded = range ? piece : piece.right(1);
    switch (item) {
    case 2:
        *out = { coded, TrkTypeName(coded) };
        return true;
    case 4:
        *out = { coded, TrkFeeName(coded) };
        return true;
    case 5:
        *out = { coded,
            range ? SendTypeName(coded)
                  : (coded == QLatin1String("1") ? QStringLiteral("音频") : QStringLiteral("脉冲")) };
        return true;
    case 3:
    case 24:
        *out = { coded, range ? FlagToMark(coded) : mark(coded == QLatin1String("1")) };
        return true;
    case 20:
    case 25:
        if (range) {
            *out = { piece, TrkValueText(item, piece, codes) };
            return true;
        }
        *out = { coded, mark(coded == QLatin1String("1")) };
        return true;
    // These four store one character in both kinds of report.
    case 30:
    case 31:
    case 40:
    case 41:
        *out = { piece.right(1), mark(piece.endsWith(QLatin1Char('1'))) };
        return true;
    case 23:
        *out = { range ? piece.right(1) : coded, TrkValueText(item, piece.right(1), codes) };
        return true;
    case 8:
    case 21:
    case 27: {
        const QString s = StripF(piece);
        *out = { s, s };
        return true;
    }
    // Stored in decimal, since the cell shows the stored text and number cells are typed in
    // decimal: "0C" becomes "12".
    case 9:
    case 26: // the route comes in hex like every other byte
    case 33: {
        const QString s = QString::number(HexToLong(piece));
        *out = { s, s };
        return true;
    }
    // Keeps the F padding in the store; OutTypeText() strips it for the cell.
    case 10:
        *out = { piece, OutTypeText(piece) };
        return true;
    case 11:
    case 12: {
        const int port = HexToLong(piece);
        *out = { QString::number(port), codeOfPort(port, codes) };
        return true;
    }
    // The piece is stored as it came, without a conversion that would notice bad characters, hence
    // the explicit check.
    case 13:
        if (!isHexText(piece))
            throw ConversionError(QStringLiteral("group-call extensions are not hex: ") + piece);
        *out = { piece, GroupCallMark(piece) };
        return true;
    default: // 01, 14, 15, 18, 19, 22, 28
        *out = { coded, TrkValueText(item, coded, codes) };
        return true;
    }
}

} // namespace quorvel::trk
