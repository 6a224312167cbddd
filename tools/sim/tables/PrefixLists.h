#pragma once

#include <QString>

namespace quorvel::sim {

// The dialling prefix lists ("52"): types 00-05 are lists of prefixes, kept
// under type + the prefix of 16 characters (F fill included) with an empty
// value; type 06 is the abbreviated numbers, kept under "06" + the position
// (four hex digits, 0-255) with the number of 16 characters as value.
namespace PrefixLists {

inline constexpr int kTypes = 7;
inline constexpr int kAbbreviatedType = 6;
inline constexpr int kAbbreviatedPositions = 256;

// The "52" line of a stored row, as the set command that made it.
QString reportLine(const QString& key, const QString& value);

} // namespace PrefixLists

} // namespace quorvel::sim
