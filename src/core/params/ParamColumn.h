#pragma once

#include "db/SqlAccess.h"
#include "grid/FlexGrid.h"

#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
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
    // Alignment of the column's data cells (every column is centred unless
    // it says otherwise; the header stays centred).
    FlexAlign align = FlexAlign::Centre;

    // Toggle: the text of the "on" state. A cell showing it sends "0", any
    // other text "1" ("音频" / "脉冲", "FSK" / "DTMF").
    QString toggleOn = QStringLiteral("√");
    // Cycle: what a cell showing none of values sends. Unset: the entry after
    // the first, as if it showed the first; an index: that entry;
    // kSendNothing: nothing is sent (the cell shows no value to go on from).
    static constexpr int kSendNothing = -1;
    std::optional<int> unknownEntry;
};

// One change a report makes. Most are Set: the record (the table's row in
// display order, or the row whose key is key), the grid column, the value
// written to the database column of that grid column, and the text the grid
// then shows. The other kinds:
//   Add        value is added to the stored number; the grid shows
//              textOf(new value) (or the number as it is without textOf).
//   InsertRow  a new database row of rowValues; the shown table is displayed
//              again afterwards, keeping the cursor.
//   DeleteRows every row whose column rowValues[0].first equals its value
//              (all rows with an empty rowValues); displayed again likewise.
//   Splice     value (text) replaces the characters of the stored text from
//              position at (0-based; a shorter stored text is first filled
//              with fill); the grid shows textOf(new text). One slot of a
//              packed column (the eight talk limits of an extension).
// fore, when set, gives the cell (col < 0: the whole row) that text colour;
// an update with only fore and no value is a colour change alone.
struct ParamCellUpdate {
    enum class Kind { Set, Add, InsertRow, DeleteRows, Splice };

    int record = -1;
    int col = 0;
    QVariant value;
    QString text;

    Kind kind = Kind::Set;
    // The row by its key value(s) (keyColumns of the table) instead of record.
    QVariantList key;
    db::ColumnValues rowValues;
    std::function<QString(const QVariant& stored)> textOf;
    FlexColor fore;
    bool colourOnly = false;
    // Splice: where the value goes in the stored text, and the filler.
    int at = 0;
    QChar fill = QLatin1Char('0');

    ParamCellUpdate() = default;
    ParamCellUpdate(int record, int col, QVariant value, QString text)
        : record(record)
        , col(col)
        , value(std::move(value))
        , text(std::move(text))
    { }

    static ParamCellUpdate byKey(QVariantList key, int col, QVariant value, QString text)
    {
        ParamCellUpdate u(-1, col, std::move(value), std::move(text));
        u.key = std::move(key);
        return u;
    }
    static ParamCellUpdate add(
        int record, int col, QVariant amount, std::function<QString(const QVariant&)> textOf)
    {
        ParamCellUpdate u(record, col, std::move(amount), QString());
        u.kind = Kind::Add;
        u.textOf = std::move(textOf);
        return u;
    }
    static ParamCellUpdate insertRow(db::ColumnValues values)
    {
        ParamCellUpdate u;
        u.kind = Kind::InsertRow;
        u.rowValues = std::move(values);
        return u;
    }
    static ParamCellUpdate deleteRows(db::ColumnValues where)
    {
        ParamCellUpdate u;
        u.kind = Kind::DeleteRows;
        u.rowValues = std::move(where);
        return u;
    }
    static ParamCellUpdate splice(QVariantList key, int col, int at, QString part,
        std::function<QString(const QVariant&)> textOf, QChar fill = QLatin1Char('0'))
    {
        ParamCellUpdate u(-1, col, std::move(part), QString());
        u.key = std::move(key);
        u.kind = Kind::Splice;
        u.at = at;
        u.fill = fill;
        u.textOf = std::move(textOf);
        return u;
    }
    static ParamCellUpdate colour(int record, int col, FlexColor fore)
    {
        ParamCellUpdate u(record, col, QVariant(), QString());
        u.fore = fore;
        u.colourOnly = true;
        return u;
    }
};

class ParamTableHost;

// A report handler of a table: the message type it takes and how one line
// of it becomes cell updates. The parse throws ConversionError on a line that
// does not decode; nothing of that line is written then. afterCommit, when
// set, runs once the updates of a line are in the database (counts that
// follow the exchange, an open dialog refreshed); it gets the line and the
// updates that were written.
struct ParamReport {
    using Parse = std::function<std::vector<ParamCellUpdate>(const QString& line)>;
    using AfterCommit = std::function<void(
        ParamTableHost& host, const QString& line, const std::vector<ParamCellUpdate>& written)>;

    ParamReport(int type, QString name, Parse parse, AfterCommit afterCommit = {})
        : type(type)
        , name(std::move(name))
        , parse(std::move(parse))
        , afterCommit(std::move(afterCommit))
    { }

    int type = 0;
    QString name; // the handler's name in the system, for the log
    std::function<std::vector<ParamCellUpdate>(const QString& line)> parse;
    std::function<void(
        ParamTableHost& host, const QString& line, const std::vector<ParamCellUpdate>& written)>
        afterCommit;
};

// A button of the table's toolbar. A separator takes an index too. A
// button carries what it does: action for a click, menuAction for an entry of
// a drop-down button's menu (0-based). A button without them goes to the
// table's toolbarClick / toolbarMenuClick by its index.
struct ParamToolButton {
    enum class Kind { Button, Separator, DropDown };

    ParamToolButton(
        Kind kind = Kind::Button, QString caption = {}, QString toolTip = {}, QStringList menu = {})
        : kind(kind)
        , caption(std::move(caption))
        , toolTip(std::move(toolTip))
        , menu(std::move(menu))
    { }

    Kind kind = Kind::Button;
    QString caption;
    QString toolTip;
    QStringList menu; // DropDown: the entries of its menu
    bool enabled = true;
    std::function<void(ParamTableHost& host)> action;
    std::function<void(ParamTableHost& host, int entry)> menuAction;
};

// A pop-up menu a cell opens (CellOutcome::PopupMenu): its caption and
// entries. The table's popupChosen gets the 0-based entry taken; leaving the
// menu without a choice does nothing.
struct ParamPopupMenu {
    QString caption;
    QStringList entries;
};

struct ParamTip {
    QString title;
    QString text;
    friend bool operator==(const ParamTip&, const ParamTip&) = default;
};

// What a cell routine did; the editor moves the cursor down one row unless
// an in-place editor was opened or the routine asked to keep the row.
// PopupMenu: the pane shows the table's popupMenu(record, col) at the mouse;
// the entry taken goes to the table's popupChosen.
enum class CellOutcome { Done, EditBox, ChoiceList, KeepRow, PopupMenu };

} // namespace quorvel
