#pragma once

#include "params/ParamColumn.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

namespace quorvel {

class FlexGrid;
class LinkJob;
class UiServices;

// What a table's routines may use: the grid on screen, the parameter
// database, the operator, and the link. Implemented by ParamEditor.
class ParamTableHost {
public:
    virtual ~ParamTableHost() = default;

    virtual FlexGrid& grid() = 0;
    virtual QSqlDatabase switchDb() const = 0;
    virtual UiServices& ui() = 0;
    // Queues a line as it is (SendCommand).
    virtual void send(const QString& line) = 0;
    // Queues the line of an edit and marks the cell pending ("…") until the
    // exchange's report writes it; a report that never comes gives the cell
    // its old text back after the pending time.
    virtual void sendEdit(int record, int col, const QString& line) = 0;
    // Starts a long operation; nothing when it started, else the reason it
    // was refused (already shown to the operator).
    virtual std::optional<QString> startJob(LinkJob job) = 0;
};

// A parameter table: one module that declares its columns, toolbar and report
// handlers, and carries the routines the editor calls. Every routine has a
// default built from the declaration; a table overrides the ones whose rules
// the declaration cannot say.
//
// Records are the table's rows in display order (grid row - 1).
class ParamTable {
public:
    virtual ~ParamTable() = default;

    // CurrentParaTable of this table (1-9) and the pane caption.
    virtual int number() const = 0;
    virtual QString caption() const = 0;

    // --- declaration
    virtual const std::vector<ParamColumn>& columns() const = 0;
    virtual int fixedCols() const { return 1; }
    virtual int headerHeight() const { return 500; } // twips
    virtual std::vector<ParamToolButton> toolbar() const { return {}; }
    virtual std::vector<ParamReport> reports() const { return {}; }
    // The database table, its key column, and the key of a record.
    virtual QString dbTable() const = 0;
    virtual QString keyColumn() const { return QStringLiteral("CsIndex"); }
    virtual QVariant keyOf(int record) const { return record; }
    // Where the cursor goes after the table is shown.
    virtual int firstEditCol() const { return fixedCols(); }

    // --- routines
    // Display: shape, captions, rows from the database, stripes, colours.
    virtual void display(ParamTableHost& host);
    // A double-click or Enter on a cell.
    virtual CellOutcome cellAction(ParamTableHost& host, int record, int col, const QString& text);
    // Enter in the edit box (input trimmed) or a choice from the list.
    virtual void commit(ParamTableHost& host, int record, int col, const QString& input);
    // A toolbar button (1-based index, separators counted).
    virtual void toolbarClick(ParamTableHost& host, int index) { }
    // An entry of a drop-down button's menu (0-based entry).
    virtual void toolbarMenuClick(ParamTableHost& host, int index, int entry) { }
    // The balloon tip for a column: the column's tipTitle and tipText.
    virtual ParamTip toolTip(int col) const;

    // The column declaration, or nullptr out of range.
    const ParamColumn* column(int col) const;
};

} // namespace quorvel
