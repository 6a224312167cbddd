#pragma once

#include "grid/FlexGrid.h"

#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace quorvel {

class UiServices;

// What a double-click (or Enter) on a cell of the column does, and what the
// committed value is.
enum class ParamCellKind {
    Fixed,       // shown only: a label, a description kept by the program
    Text,        // the edit box; the text as typed (after the column's check)
    Time,        // the edit box; hhmm as typed, sent without a check
    Toggle,      // "√" / "-": a double-click sends the other state at once
    Cycle,       // a double-click sends the next entry of values at once
    Choice,      // the choice list (cboHeadType) with the entries of values
    NumberRange, // the edit box; CheckRange(min, max) before anything is sent
};

// One column of a parameter table, as the table declares it. The editor
// reads nothing else about a column.
struct ParamColumn {
    QString caption; // may hold line feeds; the header row is made tall enough
    int width = 0;   // twips
    ParamCellKind kind = ParamCellKind::Fixed;
    // The column of the table's database row it mirrors (empty: none).
    QString dbColumn;

    // NumberRange bounds.
    qint64 min = 0;
    qint64 max = 0;
    // Cycle and Choice entries, as the cell shows them.
    QStringList values;

    // The cell text of a database row (display); unset: the dbColumn's value.
    std::function<QString(const QSqlRecord& row, int record)> show;
    // An extra check of a typed value; shows its own message and returns
    // false to send nothing. NumberRange checks its bounds before this.
    std::function<bool(UiServices& ui, const QString& input)> check;
    // The line that asks the exchange for the new value, or empty to send
    // nothing. value is: the trimmed input (Text, Time, NumberRange), the
    // chosen entry (Choice), the index of the next entry as decimal text
    // (Cycle), "1" / "0" for the new state (Toggle).
    std::function<QString(int record, const QString& value)> command;

    // The balloon tip shown when the mouse enters the column (empty: none).
    QString tipTitle;
    QString tipText;
    // Background of the whole column, painted after the rows are striped.
    FlexColor back;
};

// One cell a report changes: the record (the table's row in display order),
// the grid column, the value written to the database column of that grid
// column, and the text the grid then shows.
struct ParamCellUpdate {
    int record = 0;
    int col = 0;
    QVariant value;
    QString text;
};

// A report handler of a table: the message type it takes and how one line
// of it becomes cell updates. The parse throws ConversionError on a line that
// does not decode; nothing of that line is written then.
struct ParamReport {
    int type = 0;
    QString name; // the handler's name in the system, for the log
    std::function<std::vector<ParamCellUpdate>(const QString& line)> parse;
};

// A button of the table's toolbar. A separator takes an index too.
struct ParamToolButton {
    enum class Kind { Button, Separator, DropDown };
    Kind kind = Kind::Button;
    QString caption;
    QString toolTip;
    QStringList menu; // DropDown: the entries of its menu
};

struct ParamTip {
    QString title;
    QString text;
    friend bool operator==(const ParamTip&, const ParamTip&) = default;
};

// What a cell routine did; the editor moves the cursor down one row unless
// an in-place editor was opened or the routine asked to keep the row.
enum class CellOutcome { Done, EditBox, ChoiceList, KeepRow };

} // namespace quorvel
