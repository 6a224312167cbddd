/*
 * Describes the system parameters as data and turns their wire fields into stored text. A table of
 * runs is expanded into one Param per CsIndex, and a second table places the fields of the "16"
 * blocks; both are built on first use and never change afterwards. A caller finds a parameter by
 * index, by item or through a block's fields, cuts the field out of the line and passes it to
 * decodeField, whose switch on the kind picks the conversion. displayText is a separate, later
 * step for the grid, so the stored text keeps its letters.
 */
#include "params/SysParaLayout.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "monitor/ExtCodes.h"

#include <algorithm>
#include <array>

namespace quorvel::syspara {

namespace {

// The properties shared by the parameters first to last, both included. The rows of the table
// below must cover 0 to 87 without gap or overlap: an index left out would keep index 0 and kind
// None, and of two rows for one index the later would win.
struct Run {
    int first;
    int last;
    Kind kind;
    Edit edit;
    int low;
    int high;
    bool upload;
    bool hasItem;
};

std::array<Param, kCount> buildParams()
{
    using K = Kind;
    using E = Edit;
    static const Run runs[] = {
        { 0, 0, K::Version, E::None, 0, 0, false, false },
        { 1, 1, K::Count, E::Number, 8, 256, true, true },
        { 2, 2, K::Count, E::Number, 16, 256, true, true },
        { 3, 3, K::Count, E::Number, 2, 32, true, true },
        { 4, 4, K::Byte, E::Number, 1, 4, true, true },
        { 5, 5, K::Byte, E::Number, 1, 7, true, true },
        { 6, 6, K::Code2, E::None, 0, 2, false, false },
        { 7, 7, K::Code2, E::Text, 0, 2, true, true },
        { 8, 8, K::Mode, E::Cycle, 0, 0, true, true },
        { 9, 10, K::None, E::None, 0, 0, false, false },
        { 11, 15, K::Byte, E::Number, 1, 50, true, true },
        { 16, 17, K::Flag, E::Toggle, 0, 0, true, true },
        { 18, 18, K::Byte, E::Number, 1, 7, true, true },
        { 19, 24, K::Byte, E::Number, 0, 255, true, true },
        { 25, 26, K::Byte, E::Number, 1, 20, true, true },
        { 27, 27, K::Byte, E::None, 0, 255, false, false },
        { 28, 28, K::Byte, E::Number, 1, 255, true, true },
        { 29, 30, K::Ext2, E::None, 0, 0, false, true },
        { 31, 40, K::Ext4, E::Ext, 0, 0, true, true },
        { 41, 42, K::Flag, E::Toggle, 0, 0, true, true },
        { 43, 43, K::None, E::None, 0, 0, false, false },
        { 44, 44, K::Byte, E::None, 0, 255, false, false },
        { 45, 45, K::None, E::None, 0, 0, false, false },
        { 46, 46, K::Byte, E::Number, 2, 30, true, true },
        { 47, 47, K::Byte, E::Number, 1, 99, true, true },
        { 48, 48, K::Byte, E::Number, 2, 10, true, true },
        { 49, 49, K::Byte, E::Number, 30, 99, true, true },
        { 50, 50, K::Byte, E::Number, 5, 20, true, true },
        { 51, 51, K::Byte, E::Number, 2, 99, true, true },
        { 52, 68, K::Flag, E::Toggle, 0, 0, true, true },
        { 69, 71, K::Dial6, E::Text, 0, 6, true, true },
        { 72, 72, K::Byte, E::Number, 0, 255, true, true },
        { 73, 81, K::Ext4, E::Ext, 0, 0, true, true },
        { 82, 85, K::None, E::None, 0, 0, false, false },
        { 86, 86, K::Byte, E::Number, 0, 7, true, true },
        { 87, 87, K::Flag, E::Toggle, 0, 0, true, true },
    };
    std::array<Param, kCount> out {};
    for (const Run& r : runs) {
        for (int i = r.first; i <= r.last; ++i) {
            Param& p = out[size_t(i)];
            p.index = i;
            p.kind = r.kind;
            p.edit = r.edit;
            p.low = r.low;
            p.high = r.high;
            p.upload = r.upload;
            p.hasItem = r.hasItem;
        }
    }
    // Steps and blanks concern single parameters, so they are set after the runs are expanded.
    out[1].step = 8;
    out[2].step = 16;
    out[44].blankFF = true;
    out[46].blankFF = true;
    return out;
}

const std::array<Param, kCount>& params()
{
    static const std::array<Param, kCount> all = buildParams();
    return all;
}

// Fields of n consecutive parameters from `first`, each `width` wide, the
// first at 0-based position `at`, one every `stride` characters.
void addRun(std::vector<BlockField>& out, int first, int n, int at, int width, int stride)
{
    // For example, first 11, n 5, at 12, width 2 and stride 2 puts parameter 11 at 12, 12 at 14
    // and 15 at 20.
    for (int k = 0; k < n; ++k)
        out.push_back({ first + k, at + k * stride, width });
}

std::array<std::vector<BlockField>, 9> buildBlocks()
{
    // Nine entries so that a block's number is its subscript; entry 0 stays empty.
    std::array<std::vector<BlockField>, 9> b;
    // Positions below are 0-based (the line's 1-based character minus 1).
    b[1] = { { 0, 6, 6 }, { 1, 26, 4 }, { 2, 30, 4 }, { 3, 36, 2 }, { 4, 39, 1 }, { 5, 41, 1 }, { 6, 42, 2 },
        { 7, 44, 2 } };
    b[2] = { { 8, 7, 1 } };
    addRun(b[2], 11, 5, 12, 2, 2);
    b[2].push_back({ 16, 23, 1 });
    b[2].push_back({ 17, 25, 1 });
    b[2].push_back({ 18, 26, 2 });
    addRun(b[3], 19, 10, 6, 2, 2);
    addRun(b[4], 31, 10, 6, 4, 4);
    // Parameter 40 ends at position 45 (6 + 9 * 4 = 42, four wide), and this flag is read at 47.
    // Position 46 belongs to no field, so the flags cannot simply continue the run before them.
    b[4].push_back({ 41, 47, 1 });
    b[4].push_back({ 42, 49, 1 });
    b[4].push_back({ 44, 52, 2 });
    b[4].push_back({ 46, 56, 2 });
    addRun(b[4], 47, 5, 58, 2, 2);
    b[4].push_back({ 52, 69, 1 });
    // Width 1 with stride 2 takes every second character: flag 53 at 7, 54 at 9, up to 68 at 37.
    addRun(b[5], 53, 16, 7, 1, 2);
    addRun(b[6], 69, 3, 6, 6, 6);
    b[6].push_back({ 72, 24, 2 });
    addRun(b[7], 73, 9, 6, 4, 4);
    b[8] = { { 86, 14, 2 }, { 87, 17, 1 } };
    return b;
}

QString portCode(int port, const ExtCodes* codes)
{
    // Must come before the range test, which would reject 65535 as a port. The single blank is the
    // stored form of "none".
    if (port == 65535)
        return QStringLiteral(" ");
    if (port < 0 || port > 255)
        throw ConversionError(QStringLiteral("no extension port: ") + QString::number(port));
    // Without a code table the text is empty, which differs from the blank of "none".
    return codes ? codes->codeOf(port) : QString();
}

QString blankIfEmpty(const QString& s)
{
    return s.isEmpty() ? QStringLiteral(" ") : s;
}

} // namespace

QString Param::itemCode() const
{
    // Always two digits, as the line format needs: CsIndex 1 gives "03" and CsIndex 87 gives "89".
    return QStringLiteral("%1").arg(item(), 2, 10, QLatin1Char('0'));
}

const Param* param(int index)
{
    return (index >= 0 && index < kCount) ? &params()[size_t(index)] : nullptr;
}

const Param* paramOfItem(int item)
{
    // Items run two ahead of CsIndex, so item 1 gives index -1, which param() refuses. Item 2
    // gives the version, which is dropped because it has no item.
    const Param* p = param(item - 2);
    return (p && p->hasItem) ? p : nullptr;
}

const std::vector<BlockField>& blockFields(int block)
{
    static const auto blocks = buildBlocks();
    static const std::vector<BlockField> none;
    return (block >= 1 && block <= 8) ? blocks[size_t(block)] : none;
}

std::vector<int> rowsFilledByBlocks()
{
    std::vector<int> out;
    for (int b = 1; b <= 8; ++b)
        for (const BlockField& f : blockFields(b))
            out.push_back(f.index);
    // The blocks already list their parameters in ascending order; sorting keeps the promise if a
    // block's fields are rearranged.
    std::sort(out.begin(), out.end());
    return out;
}

QString ServiceModeName(const QString& digit)
{
    bool ok = false;
    // A digit that cannot be read falls through to the last name, just as 2 and above do.
    const int n = digit.trimmed().toInt(&ok, 16);
    if (ok && n == 0)
        return QStringLiteral("智能");
    if (ok && n == 1)
        return QStringLiteral("日服");
    return QStringLiteral("夜服");
}

QString decodeField(const Param& p, const QString& field, const ExtCodes* codes, bool inBlock)
{
    switch (p.kind) {
    case Kind::Version:
        if (field.size() != 6)
            throw ConversionError(QStringLiteral("version field too short: ") + field);
        // "010203" becomes "V01.0203".
        return QStringLiteral("V") + field.left(2) + QStringLiteral(".") + field.mid(2, 4);
    case Kind::Count:
    case Kind::Byte:
        // FF is "not set" for the two bytes that have a blank, in a block and
        // in the echo of an upload alike (their range has no 255).
        if (p.blankFF && field == QLatin1String("FF"))
            return QStringLiteral(" ");
        return QString::number(HexToLong(field));
    case Kind::Flag: {
        // A flag is its last digit: a non-zero digit is on.
        const QString digit = field.right(1);
        // Taking the last digit serves both forms, "01" in a "12" line and "1" in a block. The
        // comparison is by character, so a letter such as "F" counts as off.
        return (digit >= QLatin1String("1") && digit <= QLatin1String("9")) ? QStringLiteral("√")
                                                                            : QStringLiteral("-");
    }
    case Kind::Mode:
        return ServiceModeName(field.right(1));
    case Kind::Ext4:
    case Kind::Ext2:
        return portCode(HexToLong(field), codes);
    case Kind::Code2:
        // F is only filling, so "FF" leaves nothing and is stored as a single blank.
        return blankIfEmpty(QString(field).remove(QLatin1Char('F')));
    case Kind::Dial6:
        // The filling goes first, so that only real dial characters are converted.
        return blankIfEmpty(SwitchToDialDigits(QString(field).remove(QLatin1Char('F'))));
    case Kind::None:
        break;
    }
    throw ConversionError(QStringLiteral("parameter %1 is not exchanged with the switch").arg(p.index));
}

QString displayText(int index, const QString& stored)
{
    // The version may hold the letters A and C as part of its text, so it is returned before the
    // replacements. For the others "A1C" is shown as "01#".
    if (index == 0)
        return stored;
    QString s = stored;
    s.replace(QLatin1Char('A'), QLatin1Char('0'));
    s.replace(QLatin1Char('C'), QLatin1Char('#'));
    return s;
}

} // namespace quorvel::syspara
