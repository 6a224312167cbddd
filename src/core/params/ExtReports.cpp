/*
 * Decodes the two report lines into lists of cell updates; it writes nothing itself and keeps no
 * state between calls. HandleExtReport() takes the address from addressOf22() and reads one value
 * at fixed positions, while HandleExtRangeReport() cuts a line into pieces of equal width and
 * passes them to StoreExtRangeValue(). Both paths share the builders for codes, talk limits,
 * wake-ups and balances, so these cells come out alike from either report. A value that does not
 * decode throws before a list is returned, so the caller gets no partial result.
 */
#include "params/ExtReports.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "db/SqlValues.h"
#include "params/ExtItems.h"

namespace quorvel::ext {

namespace {

const FlexColor kExchangeFore = FlexColor::rgb(0, 0, 0);

int decimalItem(const QString& line)
{
    bool ok = false;
    const int item = line.mid(4, 2).toInt(&ok);
    // A line cut after one digit of the item would still convert to a number, so the length is
    // checked as well.
    if (!ok || line.mid(4, 2).size() != 2)
        throw ConversionError(QStringLiteral("no item number in an extension report: ") + line);
    return item;
}

// Positions from..from+width-1 (1-based) of the line; a line that ends
// before them does not decode.
QString field(const QString& line, int from, int width)
{
    const QString f = line.mid(from - 1, width);
    // mid() returns a shorter text at the end of the line instead of failing, so the length shows
    // whether the value was complete.
    if (f.size() != width)
        throw ConversionError(QStringLiteral("an extension report too short for its value: ") + line);
    return f;
}

int hexValue(const QString& text)
{
    return int(HexToLong(text));
}

QString decimalOfHex(const QString& text)
{
    return QString::number(hexValue(text));
}

ParamCellUpdate set(int port, int col, const QVariant& value, const QString& text)
{
    return ParamCellUpdate::byKey({ port }, col, value, text);
}

ParamCellUpdate code(int port, const QString& number)
{
    ParamCellUpdate u = set(port, kCodeCol, number, number);
    // A code the exchange reports is its own: the generator's colour goes.
    u.fore = kExchangeFore;
    return u;
}

ParamCellUpdate talkLimit(int port, int slot, const QString& limit)
{
    if (slot < 0 || slot >= kTalkLimitSlots)
        throw ConversionError(QStringLiteral("a talk-limit slot out of 00-07: ") + QString::number(slot));
    // The result is dropped; the call is there to reject a limit that is not hex before it is
    // spliced into the stored text.
    HexToLong(limit);
    // Two characters of the stored text are replaced and the other slots stay: slot 3 writes at
    // offset 6. The mark is worked out from the whole stored text, because one slot at "00" says
    // nothing about the other seven.
    return ParamCellUpdate::splice({ port }, kTalkLimitCol, 2 * slot, limit.toUpper(),
        [](const QVariant& stored) -> QString { return TalkLimitMark(stored.toString()); });
}

std::vector<ParamCellUpdate> wake(int port, const QString& time, const QString& count)
{
    HexToLong(time);
    HexToLong(count);
    // The time has to come first, because StoreExtRangeValue() takes the front update's text as
    // the text of the item. The count's text needs the time too: "FF" reads as unlimited when a
    // time is set, and as "-" otherwise.
    return { set(port, kWakeTimeCol, time.toUpper(), WakeTimeText(time)),
        set(port, kWakeCountCol, count.toUpper(), WakeCountText(count, time)) };
}

ParamCellUpdate balance(int port, const QString& hex)
{
    const Money m = MoneyHexToMoney(hex);
    return set(port, kDepositRemainCol, db::moneyValue(m), FormatMoney(m));
}

// Items stored as the flag character itself and shown through switchText(). This test runs before
// isDecimalItem() and the switch statements in both report paths, so an item added here no longer
// reaches those.
bool isSwitchItem(int item)
{
    switch (item) {
    case 1:
    case 2:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 15:
    case 19:
    case 20:
    case 21:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 30:
    case 31:
    case 33:
    case 36:
    case 37:
    case 38:
    case 47:
    case 48:
    case 49:
    case 50:
    case 52:
        return true;
    default:
        return false;
    }
}

// Items sent in hex but stored in decimal, so "2D" is kept as "45". They are stored as text except
// item 58, which is stored as an integer.
bool isDecimalItem(int item)
{
    switch (item) {
    case 6:
    case 16:
    case 34:
    case 41:
    case 42:
    case 53:
    case 57:
    case 58:
        return true;
    default:
        return false;
    }
}

QString switchText(int item, const QString& value)
{
    return item == 19 ? TransferModeText(value) : FlagToMark(value);
}

} // namespace

ReportAddress addressOf22(const QString& line)
{
    ReportAddress a;
    a.item = decimalItem(line);
    // Item 14 uses positions 7-8 for a decimal slot and 9-12 for a port word, so "CC22140300050A"
    // is slot 3 of port 5 with limit "0A". Other items have a port byte at 9-10 and their value
    // from 11 on. The slot's range is checked later, in talkLimit().
    if (a.item == 14) {
        bool ok = false;
        a.slot = field(line, 7, 2).toInt(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("no talk-limit slot in: ") + line);
        a.port = hexValue(field(line, 9, 4));
    } else {
        a.port = hexValue(field(line, 9, 2));
    }
    return a;
}

std::vector<ParamCellUpdate> HandleExtReport(const QString& line, const ExtCodes* codes)
{
    const ReportAddress a = addressOf22(line);
    const int item = a.item;
    const int port = a.port;
    // The port word of item 14 can exceed the table, for example "0100" for 256. Such a port gives
    // an empty list, not an error.
    if (port < 0 || port >= kPorts)
        return {};
    if (item == 0) {
        const QString number = StoredNumber(field(line, 11, 8));
        return { code(port, number) };
    }
    if (item == 14)
        return { talkLimit(port, a.slot, field(line, 13, 2)) };
    if (isSwitchItem(item)) {
        const QString v = field(line, 12, 1);
        return { set(port, ExtItemColumn(item), v, switchText(item, v)) };
    }
    if (isDecimalItem(item)) {
        // Items 16 and 58 are one digit at position 12; the others a byte.
        const QString v = (item == 16 || item == 58) ? field(line, 12, 1) : decimalOfHex(field(line, 11, 2));
        if (item == 16 || item == 58)
            HexToLong(v);
        // The single digit is hex as well, so "A" is shown as "10".
        const QString shown = (item == 16 || item == 58) ? QString::number(hexValue(v)) : v;
        return { set(
            port, ExtItemColumn(item), item == 58 ? QVariant(hexValue(v)) : QVariant(shown), shown) };
    }
    switch (item) {
    case 3:
    case 4: {
        const QString v = field(line, 12, 1);
        return { set(port, ExtItemColumn(item), v, v) };
    }
    case 5: {
        const QString v = field(line, 12, 1);
        return { set(port, ExtItemColumn(item), v, ExtTypeName(v)) };
    }
    case 17: {
        const QString v = field(line, 11, 4).toUpper();
        return { set(port, ExtItemColumn(item), v, PasswordSetMark(v)) };
    }
    case 18:
        // In "CC22180005071E03" the port is 5, the time "071E", shown as 7:30, and the count "03".
        return wake(port, field(line, 11, 4), field(line, 15, 2));
    case 22: {
        const QString v = field(line, 11, 4).toUpper();
        return { set(port, ExtItemColumn(item), v, HotLineText(v, codes)) };
    }
    case 28: {
        const QString v = field(line, 11, 2);
        return { set(port, ExtItemColumn(item), v, NoDisturbName(v)) };
    }
    case 43: {
        const QString v = field(line, 11, 2).toUpper();
        return { set(port, ExtItemColumn(item), v, DepositModeText(v)) };
    }
    case 45:
        return { balance(port, field(line, 11, 8)) };
    case 46: {
        const Money amount = MoneyHexToMoney(field(line, 11, 8));
        const auto textOf = [](const QVariant& stored) -> QString { return MoneyCellText(stored); };
        // Item 46 carries an amount to add, where item 45 replaces the balance. The same amount
        // goes to the deposit sum and to the remainder, and applying these updates twice would
        // count it twice. The key set afterwards lets the record be found by port, as byKey() does
        // in set().
        ParamCellUpdate sum = ParamCellUpdate::add(-1, kDepositSumCol, db::moneyValue(amount), textOf);
        sum.key = { port };
        ParamCellUpdate remain = ParamCellUpdate::add(-1, kDepositRemainCol, db::moneyValue(amount), textOf);
        remain.key = { port };
        return { sum, remain };
    }
    case 54:
    case 55: {
        const QString v = StoredNumber(field(line, 11, 16));
        return { set(port, ExtItemColumn(item), v, v) };
    }
    case 56: {
        const QString v = StoredNumber(field(line, 11, 8));
        return { set(port, ExtItemColumn(item), v, v) };
    }
    default:
        return {}; // an item the program keeps no column for
    }
}

RangeValue StoreExtRangeValue(int port, int item, const QString& piece, int slot, const ExtCodes* codes)
{
    RangeValue r;
    const int col = ExtItemColumn(item);
    // Stores a value in the item's own column and returns the same text to the caller, so the cell
    // and RangeValue::text cannot differ.
    auto one = [&](const QVariant& value, const QString& text) {
        r.updates.push_back(set(port, col, value, text));
        r.text = text;
    };
    if (item == 0) {
        const QString number = StoredNumber(piece);
        r.updates.push_back(code(port, number));
        r.text = number;
    } else if (item == 14) {
        // The text stays empty here, since the mark depends on all eight slots and this piece
        // holds one.
        r.updates.push_back(talkLimit(port, slot, piece));
    } else if (isSwitchItem(item)) {
        HexToLong(piece);
        one(piece, switchText(item, piece));
    } else if (isDecimalItem(item)) {
        const int n = hexValue(piece);
        one(item == 58 ? QVariant(n) : QVariant(QString::number(n)), QString::number(n));
    } else {
        switch (item) {
        case 3:
        case 4: {
            // "FF" means no value and is stored as empty text; other pieces become decimal, so
            // "0C" gives "12".
            const QString v = piece.compare(QLatin1String("FF"), Qt::CaseInsensitive) == 0
                ? QString()
                : decimalOfHex(piece);
            one(v, v);
            break;
        }
        case 5:
            HexToLong(piece);
            one(piece, ExtTypeName(piece));
            break;
        case 17:
            one(piece.toUpper(), PasswordSetMark(piece));
            break;
        case 18: {
            // The piece holds both values in a row: "071E03" splits into time "071E" and count
            // "03".
            const auto u = wake(port, piece.left(4), piece.mid(4, 2));
            r.updates.insert(r.updates.end(), u.begin(), u.end());
            r.text = u.front().text;
            break;
        }
        case 22:
            one(piece.toUpper(), HotLineText(piece, codes));
            break;
        case 28:
            one(piece, NoDisturbName(piece));
            break;
        case 43:
            one(piece.toUpper(), DepositModeText(piece));
            break;
        case 45:
            r.updates.push_back(balance(port, piece));
            r.text = r.updates.back().text;
            break;
        case 54:
        case 55:
        case 56: {
            const QString v = StoredNumber(piece);
            one(v, v);
            break;
        }
        default:
            break; // items 32, 44 and those without a column store nothing
        }
    }
    return r;
}

std::vector<ParamCellUpdate> HandleExtRangeReport(const QString& line, const ExtCodes* codes)
{
    const int item = decimalItem(line);
    int slot = -1;
    // The 1-based position of the first port's word. Item 14 has a two-digit slot in front of it,
    // which moves the word from 7 to 9.
    int at = 7;
    if (item == 14) {
        bool ok = false;
        slot = field(line, 7, 2).toInt(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("no talk-limit slot in: ") + line);
        at = 9;
    }
    const int first = hexValue(field(line, at, 4));
    // The width is a divisor below, so ExtItemWidth() must return a positive number for every item
    // a line can name, including those without a column.
    const int width = ExtItemWidth(item);
    // mid() counts from 0 while at counts from 1; with at = 7 the port word fills indexes 6-9 and
    // the values begin at index 10.
    const QString values = line.mid(at + 4 - 1);
    std::vector<ParamCellUpdate> out;
    // Thirteen characters at width 6 give two whole pieces; with first port 16 they belong to
    // ports 16 and 17, and the last character is left over.
    const qsizetype whole = values.size() / width;
    for (qsizetype i = 0; i < whole; ++i) {
        const int port = first + int(i);
        // Ports ascend along the line, so the rest would be out of range too.
        if (port >= kPorts)
            break;
        RangeValue v = StoreExtRangeValue(port, item, values.mid(i * width, width), slot, codes);
        out.insert(out.end(), v.updates.begin(), v.updates.end());
    }
    return out;
}

} // namespace quorvel::ext
