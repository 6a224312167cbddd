#pragma once

#include <QString>

namespace quorvel {

// The value of a set command ("CC22" extensions, "CC42" trunks) from a
// stored value or one chosen in a batch dialog, as the batch engines send it.
// Accounts use acc::EncodeAccItemValue. The result is always hex digits of
// the item's width: a value that cannot become that (no number where one is
// needed, a number too long for its field, a blank inside) throws
// ConversionError, and the engine leaves that command out.
//
// Extensions:
//   00, 56          padded with "F" to 8 (a blank number is no number: FFFFFFFF)
//   03, 04          no class (empty, or "F" as its echo leaves it) is "FF"; else the number as two digits
//   06, 34, 41, 42, 53, 57, 58   the decimal number as a byte
//   14              unchanged (one talk-limit slot, two hex digits)
//   17              padded with "F" to 4
//   45              the amount as a signed money field (sign, yuan word, fen byte)
//   54, 55          "*"/"#" as "B"/"C", padded with "F" to 16
//   any other       padded with "0" to 2 (longer values unchanged: 18, 22)
QString EncodeExtItemValue(int item, const QString& value);

// Trunks:
//   08              padded with "F" to 2
//   09, 26, 33      the decimal number as a byte (the route 26 is kept in decimal too)
//   11, 12          the port (decimal) as a word; empty is no operator, FFFF
//   13              the first 32 characters, padded with "F" to 32
//   21              padded with "F" to 8
//   27              padded with "F" to 16
//   any other       padded with "0" to 2
QString EncodeTrkItemValue(int item, const QString& value);

} // namespace quorvel
