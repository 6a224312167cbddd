#pragma once

#include "params/ParamColumn.h"
#include "ui/PaneHost.h"

#include <QGroupBox>
#include <QMenu>
#include <QPointer>
#include <functional>

class QComboBox;
class QLineEdit;

class QTableView;
class QToolBar;

namespace quorvel {
class ParamEditor;
}

namespace quorvel::ui {

class FlexGridModel;

// The parameter pane grpPara: the toolbar Toolbar1 rebuilt for each table,
// the grid MSFlexGrid2 over the editor's FlexGrid, and the two in-place
// editors that float over the current cell, the edit box txtInput and the
// choice list cboHeadType. Every rule lives in the ParamEditor and the
// table shown; the pane routes the operator's keys and clicks to it.
class ParameterPane : public QGroupBox {
    Q_OBJECT
public:
    // monitorCapturing: true while the signal monitor captures; no grid tip
    // is built then.
    explicit ParameterPane(
        ParamEditor& editor, std::function<bool()> monitorCapturing = {}, QWidget* parent = nullptr);
    ~ParameterPane() override;

    // Shows the table (sets CurrentParaTable, the caption, the toolbar and
    // the grid); false for a number without a table.
    bool showTable(int number);
    void setMonitorCapturing(std::function<bool()> capturing) { m_monitorCapturing = std::move(capturing); }
    // Every action of the operator on the table (a toolbar button or its
    // menu, a double-click or Enter on a cell, an edit committed, an entry
    // chosen) runs through the gate, which refuses it when the operator may
    // no longer use the table; without a gate every action runs.
    void setActionGate(PaneGate gate) { m_gate = std::move(gate); }
    // The operator may no longer use the table shown: the edit box and the
    // choice list close, and no toolbar button acts until a table is shown
    // again.
    void withdraw();

    // Places the edit box (or the choice list) over the current cell with its
    // text, or hides it and gives the grid the front.
    void ShowEditBox(bool open);
    void ShowHeadTypeCombo(bool open);
    // The toolbar as wide as its buttons.
    void FitToolbarWidth();

    QTableView* grid() const { return m_view; }
    // The fixed columns, drawn over the grid's left edge so that they stay
    // while the other columns scroll.
    QTableView* fixedColumns() const { return m_fixed; }
    QLineEdit* editBox() const { return m_input; }
    QComboBox* headTypeCombo() const { return m_combo; }
    QToolBar* toolbar() const { return m_toolbar; }
    // The pop-up menu a cell opened (a table's menu column), while it is shown.
    QMenu* popupMenu() const { return m_popup; }
    // How many balloon tips were built, and the last one (for the
    // status of the tips; tests read them).
    int tipsBuilt() const { return m_tipsBuilt; }
    ParamTip lastTip() const { return m_lastTip; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildToolbar();
    // Captions and enabled states of the buttons as the table now says.
    void refreshToolbar();
    void applyFormat();
    void syncCurrentToView();
    void placeFixedColumns();
    void onDoubleClicked(const QModelIndex& index);
    void gridDoubleClick();
    void showPopupMenu();
    void commitEditBox();
    void mouseMovedTo(int col, const QPoint& globalPos);
    QRect currentCellRect() const;
    // Runs an action of the operator through the gate.
    bool act(const std::function<void()>& work);

    ParamEditor& m_editor;
    std::function<bool()> m_monitorCapturing;
    PaneGate m_gate;
    FlexGridModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QTableView* m_fixed = nullptr;
    QLineEdit* m_input = nullptr;
    QComboBox* m_combo = nullptr;
    QToolBar* m_toolbar = nullptr;
    bool m_syncing = false;
    int m_tipsBuilt = 0;
    ParamTip m_lastTip;
    bool m_withdrawn = false;
    QPointer<QMenu> m_popup;
};

} // namespace quorvel::ui
