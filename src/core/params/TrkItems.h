#pragma once

#include <QString>

namespace quorvel {

class ExtCodes;

// The settings of a trunk as the exchange numbers them: items of "CC42" (set),
// "42" (its echo), "CC40" (range read) and "41" (its answer), the grid column
// of table 4 each one fills, the TrkPara column that mirrors it, and the
// texts the grid shows for them.
namespace trk {

// The grid column of an item; 0 for an item without one.
int TrkItemColumn(int item);
// The width of an item's value in a "41" report (and in a "CC42" value).
int TrkItemWidth(int item);
// The TrkPara column of an item; empty for an item without one.
QString TrkItemField(int item);

// --- the display of a stored value (a coded value goes by its last character)
QString OutTypeText(const QString& v);
QString TrkTypeName(const QString& v);
QString TrkFeeName(const QString& v);
QString SendTypeName(const QString& v);
QString GroupCallMark(const QString& v);
QString DirectBusyName(const QString& v);
QString ConnectBusyName(const QString& v);
QString ServiceWayName(const QString& v);
QString ShowTypeName(const QString& v);
QString InCallAnswerName(const QString& v);
QString AddTypeName(const QString& v);
QString EqualDialName(const QString& v);
// The extension number of the port in a stored decimal text; empty for a
// port without one (the "none" value FFFF included).
QString OperatorExtText(const QString& storedPort, const ExtCodes* codes);

// The text a report writes for an item's value.
QString TrkValueText(int item, const QString& value, const ExtCodes* codes);

// One value of a trunk report: what TrkPara stores and what the cell shows.
struct TrkValue {
    QString stored;
    QString text;
};
// The value of an item in a "42" echo (field: the report from position 11
// on, as long as the item's width) or a "41" piece (range true). Throws
// ConversionError when a hex field does not decode; nothing for an item the
// table does not keep.
bool decodeTrkValue(int item, const QString& field, bool range, const ExtCodes* codes, TrkValue* out);

// The number of group-call entries (eight groups of four hex digits).
inline constexpr int kGroupCallSlots = 8;
inline constexpr int kGroupCallWidth = 32;

} // namespace trk

} // namespace quorvel
