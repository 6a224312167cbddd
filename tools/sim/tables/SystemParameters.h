#pragma once

#include <QString>

namespace quorvel::sim {

class TableStore;

// The exchange-wide settings ("12"): items 03-89, each a value of fixed width
// (two hex digits; four for the counts and the extension references, six
// for the dial strings), kept under the item as its set command "CC12" +
// item + value carries it. The software version is kept under "00" (six
// characters: "V12.3456" is "123456"); items 01 and 02 are the clock and
// are not kept.
namespace SystemParameters {

inline constexpr int kBlocks = 8;

// The width of an item's value; 0 for an item that is not a parameter.
int width(int item);
// The value of a fresh exchange.
QString freshValue(int item);
// One "16" line, blocks 1-8: "CC16" + "0" + the block digit + the block's
// values, built from the store.
QString block(const TableStore& store, int blockNumber);

} // namespace SystemParameters

} // namespace quorvel::sim
