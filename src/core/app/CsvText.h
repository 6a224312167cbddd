#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace quorvel {

// Every CSV file the program writes (the ticket export, the summary export,
// reports) is made of these fields and lines, so that no text from the
// exchange or the tables reaches a spreadsheet as a formula.

// What a column holds. Text is anything that came from the exchange or the
// tables (numbers, names, destinations, times): a spreadsheet takes a cell
// that begins with "=", "+", "-", "@", TAB or CR as a formula, so such a
// text is written after an apostrophe. Number is a value the program
// computed (an ID, a count, a duration, money): "-5.00" stays as it is; a
// cell of a Number column that is not a number is guarded as Text.
enum class CsvCell { Text, Number };

// The characters that make a spreadsheet read a cell as a formula when they
// begin it.
constexpr bool csvFormulaLead(char16_t c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// A decimal number as the program writes one: an optional "-", digits,
// and groups of digits after "." or ":" ("12", "-5.00", "01:02:05").
bool csvNumberForm(QStringView text);

// One field: a Text that begins a formula gets an apostrophe before it;
// then it is quoted (quotes doubled) when it holds a comma, a quote or a
// line break.
QString csvField(const QString& text, CsvCell kind = CsvCell::Text);

// A line: every cell followed by ","; kinds[i] is the kind of column i
// (Text where kinds is shorter); the cell of apostropheCol (none when -1)
// is written after "'" whatever it holds; CR LF at the end.
QString csvLine(const QStringList& cells, const std::vector<CsvCell>& kinds, int apostropheCol = -1);

} // namespace quorvel
