#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace quorvel {

class ExtCodes;

// The system parameters (SysPara, CsIndex 0-87) as the exchange knows them:
// each one's kind, how an operator edits it, its item in "CC12"/"12" lines
// (CsIndex + 2), whether "下传全部综合参数" sends it, and where it stands in
// the "16" blocks of "CC16FFFF".
namespace syspara {

inline constexpr int kCount = 88;
// The "16" blocks the answer to "CC16FFFF" holds.
inline constexpr int kBlocks = 8;

enum class Kind {
    None,    // kept by the program alone, not exchanged with the switch
    Version, // "V" + 2 + "." + 4 characters, only in block 1
    Count,   // a number in four hex digits
    Byte,    // a number in two hex digits
    Flag,    // "√" / "-", "01" / "00"
    Mode,    // 智能 / 日服 / 夜服, "00" / "01" / "02"
    Ext4,    // the number of an extension port, four hex digits (FFFF none)
    Ext2,    // the number of an extension port, two hex digits, reported only
    Code2,   // up to two digits, F-filled
    Dial6,   // up to six dial characters, "*" as B and "#" as C, F-filled
};

// What a double-click or Enter on the value cell does.
enum class Edit {
    None,   // nothing
    Number, // the edit box; a number in [low, high] (and a multiple of step)
    Text,   // the edit box; up to `high` characters
    Ext,    // the edit box; an extension number, empty for none
    Toggle, // a flag: the other state is sent at once
    Cycle,  // the service mode: the next mode is sent at once
};

struct Param {
    int index = 0;
    Kind kind = Kind::None;
    Edit edit = Edit::None;
    int low = 0;
    int high = 0;
    int step = 1;         // Count: the multiple the number must be
    bool upload = false;  // sent by "下传全部综合参数"
    bool blankFF = false; // Byte: "FF" shows a single blank (not set)
    bool hasItem = false; // "12" lines carry it, as item index + 2
    int item() const { return index + 2; }
    QString itemCode() const;
};

// The parameter of a CsIndex, nothing outside 0-87.
const Param* param(int index);
// The parameter an item of a "12" line names; nothing for the clock items
// "01"/"02" and for items no parameter has.
const Param* paramOfItem(int item);

// One field of a "16" block: the parameter and where its value stands
// (0-based position in the line, width).
struct BlockField {
    int index;
    int at;
    int width;
};
// The fields of block 1-8 in their order; empty for another block.
const std::vector<BlockField>& blockFields(int block);
// Every CsIndex a "16" block fills, ascending (78 of them).
std::vector<int> rowsFilledByBlocks();

// The display form (CsValue) of a value field as it travels in a "12" line
// or a "16" block. codes gives the number of an extension port; nothing
// (a ConversionError is thrown) for a field that does not decode, or a port
// above 255 other than "none".
QString decodeField(const Param& p, const QString& field, const ExtCodes* codes, bool inBlock);

// The text the grid shows for a stored CsValue: every "A" becomes "0" and
// then every "C" "#" (the version keeps its text).
QString displayText(int index, const QString& stored);

// The service mode names by their digit (0 智能, 1 日服, anything else 夜服).
QString ServiceModeName(const QString& digit);

} // namespace syspara

} // namespace quorvel
