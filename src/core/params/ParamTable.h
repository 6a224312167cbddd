#pragma once

#include "params/ParamColumn.h"
#include "params/ParamTableContext.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class DialogModel;
class FlexGrid;
class LinkJob;
class UiServices;

// Which rows of its database table a table shows, and in which order. where
// is a condition written by the table (never from input) with "?" for each
// of values, which are bound; rowidOrder shows the rows in the order they
// were stored instead of by key.
struct ParamRowSelection {
    QString where;
    QVariantList values;
    bool rowidOrder = false;
};

// A mark on a cell that waits for the exchange ("…" after an edit, "待收"
// after an extract request). When no report writes the cell within timeoutMs
// the cell gets failText back, or its old text when failText is unset.
struct ParamMark {
    QString text = QStringLiteral("…");
    int timeoutMs = 0; // 0: the editor's pending time
    std::optional<QString> failText;
};

// What a table's routines may use: the grid on screen, the parameter
// database, the operator, and the link. Implemented by ParamEditor.
class ParamTableHost {
public:
    virtual ~ParamTableHost() = default;

    virtual FlexGrid& grid() = 0;
    virtual QSqlDatabase switchDb() const = 0;
    virtual UiServices& ui() = 0;
    virtual const ParamTableContext& context() const = 0;
    // Queues a line as it is (SendCommand).
    virtual void send(const QString& line) = 0;
    // Queues the line of an edit and marks the cell pending ("…") until the
    // exchange's report writes it; a report that never comes gives the cell
    // its old text back after the pending time.
    virtual void sendEdit(int record, int col, const QString& line) = 0;
    // Starts a long operation; nothing when it started, else the reason it
    // was refused (already shown to the operator).
    virtual std::optional<QString> startJob(LinkJob job) = 0;

    // Marks a cell (grid row, column) as waiting for the exchange; the mark
    // expires as ParamMark says. A cell under a mark takes no double-click
    // and no commit. Marking a marked cell again keeps its first old text.
    virtual void markPending(int row, int col, const ParamMark& mark) = 0;
    // Clears a mark and gives the cell its old text back (nothing when the
    // cell carries none).
    virtual void clearMark(int row, int col) = 0;
    virtual bool isPending(int row, int col) const = 0;
    // The table shown is displayed again, the cursor kept where it is.
    virtual void redisplayKeepingCursor() = 0;
    // The counts (ExtPortCount ...) changed; tables whose rows follow them
    // are displayed again when shown.
    virtual void countsChanged() = 0;
    // Opens the dialog of a core-side model through the UI; false when no
    // form is registered for it (already logged).
    virtual bool openDialog(std::shared_ptr<DialogModel> model) = 0;
    // Whether the link is up (commands that must not wait for it check).
    virtual bool linkUp() const = 0;
    // The table's toolbar changed (a caption, a button enabled): the pane
    // builds it again from toolbar().
    virtual void toolbarChanged() = 0;
    // Display routines tell the keys (keyColumns' values) of the records
    // they showed, in display order, so reports can find a row by its key.
    virtual void setRowKeys(std::vector<QVariantList> keys) = 0;
    // Whether the table numbered number is the one on screen
    // (CurrentParaTable): a report handler that writes the database itself
    // refills the grid only then.
    virtual bool shows(int number) const { return false; }
    // Opens the edit box over the current cell, as a double-click that
    // answers EditBox does (a row just added, its first cell to type in).
    virtual void openEditBox() { }
    // The grid takes no double-click, edit or menu entry while disabled (a
    // batch dialog of its table is open); the pane shows it greyed.
    virtual void setGridEnabled(bool) { }
    virtual bool gridEnabled() const { return true; }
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
    // Whether display stripes the rows (StripeGridRows).
    virtual bool striped() const { return true; }
    virtual std::vector<ParamToolButton> toolbar() const { return {}; }
    virtual std::vector<ParamReport> reports() const { return {}; }
    // The database table, its key column, and the key of a record.
    virtual QString dbTable() const = 0;
    virtual QString keyColumn() const { return QStringLiteral("CsIndex"); }
    virtual QVariant keyOf(int record) const { return record; }
    // The columns that find a row by the key of a report (ParamCellUpdate's
    // key, one value per column): the key column unless the table says more
    // (type + number, a prefix text).
    virtual QStringList keyColumns() const { return { keyColumn() }; }
    // The rows shown: every row by key unless the table says otherwise.
    virtual ParamRowSelection rowSelection() const { return {}; }
    // True when rowSelection() depends on the counts: the table is displayed
    // again when they change while it is shown.
    virtual bool followsCounts() const { return false; }
    // The column that rules a cell: what a double-click does and how a commit
    // is checked and sent. By default the column's declaration; a table whose
    // kind differs by row (the system parameters) answers per record.
    virtual const ParamColumn* cellColumn(int record, int col) const { return column(col); }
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
    // The pop-up menu of a cell whose routine answered PopupMenu, and the
    // entry the operator took from it (0-based).
    virtual ParamPopupMenu popupMenu(int record, int col) const { return {}; }
    virtual void popupChosen(ParamTableHost& host, int record, int col, int entry) { }

    // The column declaration, or nullptr out of range.
    const ParamColumn* column(int col) const;
};

} // namespace quorvel
