#pragma once

#include "grid/FlexGrid.h"
#include "params/ParamTable.h"
#include "params/ParamTableRegistry.h"

#include <QObject>
#include <QSqlDatabase>
#include <QTimer>
#include <map>
#include <optional>
#include <utility>

namespace quorvel {

class Clock;
class DialogServices;
class ParamTableState;
class SwitchLink;
class UiServices;

// The parameter pane's state and rules, without a widget: the grid
// MSFlexGrid2 shown by the pane, which table it shows (CurrentParaTable),
// the routing of double-clicks, commits, toolbar clicks and tips to the
// table shown, the cursor moving down afterwards, and the exchange as the
// authority over every cell.
//
// An edit never writes a cell's value or the database: the table's routine
// sends a command and the cell shows "…" until the exchange's report comes
// back through the table's report handler, which writes the database and,
// while the table is shown, the grid. A report that does not come within
// the pending time gives the cell its old text back; the database was never
// touched.
//
// Nothing here knows a table by number or by column: every rule of a table
// comes from its ParamTable.
class ParamEditor : public QObject, public ParamTableHost {
    Q_OBJECT
public:
    static constexpr int kDefaultPendingMs = 10000;

    ParamEditor(ParamTableRegistry tables, ParamTableState& state, QSqlDatabase switchDb, UiServices& ui,
        SwitchLink& link, const Clock& clock, QObject* parent = nullptr);
    ~ParamEditor() override;

    // Registers every report handler of every table with the dispatcher.
    void registerHandlers(SwitchLink& link);

    // What the tables depend on (counts, ExtCodeByPort, slots); the same
    // the registry's tables were made with.
    void setContext(ParamTableContext context) { m_context = std::move(context); }
    // The UI's forms; without them no dialog opens (tests drive the models).
    void setDialogs(const DialogServices* dialogs) { m_dialogs = dialogs; }

    const ParamTableRegistry& tables() const { return m_tables; }
    ParamTable* table(int number) const { return m_tables.table(number); }
    // The table on screen (nullptr while CurrentParaTable names none).
    ParamTable* currentTable() const;

    // --- what the pane asks
    // Sets CurrentParaTable and runs the table's display routine; false
    // (nothing changed) for a number without a table.
    bool showTable(int number);
    // Runs the display routine of the table shown again.
    void refresh();
    // A double-click or Enter on the current cell: clears the keep-row flag,
    // calls the cell routine and, unless it opened an editor or kept the
    // row, moves the cursor down one row (never past the last).
    CellOutcome doubleClick();
    // Enter in the edit box: the commit routine with the trimmed text, then
    // the cursor moves down one row unless it is on the last.
    void commitEdit(const QString& text);
    // An entry taken from the choice list: the commit routine with it.
    void chooseEntry(const QString& entry);
    void toolbarClick(int index);
    void toolbarMenuClick(int index, int entry);
    // The tip for the column under the mouse; nothing when the mouse is
    // still in the column of the last tip (no tip is built again).
    std::optional<ParamTip> toolTipAt(int col);
    bool keepRow() const { return m_keepRow; }
    // The pop-up menu the last double-click opened (empty entries: none),
    // and the entry the operator took from it; the menu acts on the cell it
    // was opened on.
    const ParamPopupMenu& popupMenu() const { return m_popup; }
    void choosePopupEntry(int entry);

    // --- reports
    // Writes the updates into the table's database rows in one transaction
    // and, while the table is shown, into the grid (clearing their pending
    // marks). An update for a record without a row changes nothing. Returns
    // the updates that were written (nothing when the transaction failed).
    std::vector<ParamCellUpdate> applyReport(
        const ParamTable& table, const std::vector<ParamCellUpdate>& updates);

    // --- pending cells
    bool isPending(int row, int col) const override { return m_pending.count({ row, col }) > 0; }
    int pendingCount() const { return int(m_pending.size()); }
    void setPendingTimeoutMs(int ms) { m_pendingMs = ms; }
    // Gives every cell whose pending time has passed its old text back; the
    // editor's timer calls it, tests call it after moving the clock.
    void expirePending();

    // --- ParamTableHost
    FlexGrid& grid() override { return m_grid; }
    QSqlDatabase switchDb() const override { return m_db; }
    UiServices& ui() override { return m_ui; }
    const ParamTableContext& context() const override { return m_context; }
    void send(const QString& line) override;
    void sendEdit(int record, int col, const QString& line) override;
    std::optional<QString> startJob(LinkJob job) override;
    void markPending(int row, int col, const ParamMark& mark) override;
    void clearMark(int row, int col) override;
    void redisplayKeepingCursor() override;
    void countsChanged() override;
    bool openDialog(std::shared_ptr<DialogModel> model) override;
    bool linkUp() const override;
    void toolbarChanged() override { Q_EMIT toolbarRebuildNeeded(); }
    void setRowKeys(std::vector<QVariantList> keys) override { m_rowKeys = std::move(keys); }
    bool shows(int number) const override;
    void openEditBox() override { Q_EMIT editBoxRequested(); }
    void setGridEnabled(bool enabled) override;
    bool gridEnabled() const override { return m_gridEnabled; }

Q_SIGNALS:
    // A table was shown (its toolbar and caption are the pane's to rebuild).
    void tableShown(int number);
    // The table shown changed its toolbar (a caption, a button enabled).
    void toolbarRebuildNeeded();
    // The counts of the system parameters changed (reports of table 1).
    void countsUpdated();
    // A table's routine asks for the edit box over the current cell.
    void editBoxRequested();
    // The grid was disabled or enabled again (setGridEnabled).
    void gridEnabledChanged(bool enabled);

private:
    struct Pending {
        QString oldText;
        qint64 deadline = 0;
        std::optional<QString> failText;
    };

    void commitAt(ParamTable& table, int record, int col, const QString& value);
    // The grid row of an update: by its key among the records shown, else
    // its record; -1 when the row is not on screen.
    int gridRowOf(const ParamCellUpdate& u) const;
    const ParamToolButton* toolButton(const std::vector<ParamToolButton>& buttons, int index) const;

    ParamTableRegistry m_tables;
    ParamTableState& m_state;
    QSqlDatabase m_db;
    UiServices& m_ui;
    SwitchLink& m_link;
    const Clock& m_clock;
    ParamTableContext m_context;
    const DialogServices* m_dialogs = nullptr;
    std::vector<QVariantList> m_rowKeys;
    FlexGrid m_grid;
    std::map<std::pair<int, int>, Pending> m_pending;
    QTimer m_pendingTimer;
    int m_pendingMs = kDefaultPendingMs;
    bool m_keepRow = false;
    int m_lastTipCol = -1;
    ParamPopupMenu m_popup;
    int m_popupRow = -1;
    int m_popupCol = -1;
    bool m_gridEnabled = true;
};

} // namespace quorvel
