#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel::userright {

// The layout of UserRight: one column per operator slot (U0-U9), a row per
// fact about the operators, then one row per right from row 5 on.
inline constexpr int kSlots = 10;
inline constexpr int kNameRow = 1;
inline constexpr int kPasswordRow = 2;
inline constexpr int kInUseRow = 3;
inline constexpr int kDefaultLoginRow = 4;
inline constexpr int kFirstRightRow = 5;

// The column of a slot. The ten columns are fixed names; a slot number picks
// one and reaches the statement text no other way.
QString column(int slot);

// Two rows across every slot: the values of row a and of row b, a text per
// slot (a missing row gives an empty list). Nothing when UserRight cannot
// be read (logged with what).
struct TwoRows {
    QStringList a;
    QStringList b;
};
std::optional<TwoRows> readTwoRows(QSqlDatabase switchDb, int rowA, int rowB, const char* what);

} // namespace quorvel::userright
