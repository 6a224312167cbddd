#pragma once

#include <QString>
#include <vector>

namespace quorvel {

class ParamTableHost;
struct ParamToolButton;

// What the two period tables of the exchange share: twelve periods
// (CsIndex 0-11), their labels, and times written hh:mm in the database and
// as two hex bytes on the wire.
namespace periods {

inline constexpr int kCount = 12;

// "1" ... "6" for periods 0-5, "周六" for 6-8, "周日" for 9-11.
QString label(int index);

// The two bytes of a typed time: the number in its first two characters and
// the number in its last two, each as a hex byte ("0700" -> "0700", "7:30" ->
// "071E", "1830" -> "121E"); an empty input gives emptyValue. Not checked:
// an hour above 23 goes as typed. A number that is no byte throws
// ConversionError.
QString timeBytes(const QString& input, const QString& emptyValue);

// "hh:mm" (two decimal digits each) from four hex digits ("121E" ->
// "18:30"); "FFFF" stays "FFFF" (not set). Throws ConversionError on text
// that is not four hex digits.
QString timeFromHex(const QString& hex);

// How long the cells of a fetch wait for their answer before they show
// their stored value again.
inline constexpr int kFetchMarkMs = 15000;
// How long a fetch waits for all its answer lines.
inline constexpr double kFetchWaitSec = 10.0;

// "提取参数": marks the columns first..last of every data row "…" (marks that
// give the stored value back when the answer does not come) and asks the
// exchange with request, then waits for `answers` lines beginning with
// answerPrefix, as a link job.
void fetch(ParamTableHost& host, const QString& request, int firstCol, int lastCol,
    const QString& answerPrefix, int answers);

// The toolbar both tables share: 1 "提取参数" (the fetch above), 2 "保存参数"
// ("CC0907").
std::vector<ParamToolButton> toolbar(
    const QString& request, int firstCol, int lastCol, const QString& answerPrefix, int answers);

} // namespace periods

} // namespace quorvel
