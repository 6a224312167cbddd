#pragma once

#include "grid/FlexGrid.h"

#include <QDialog>

class QTableView;

namespace quorvel {
class UiServices;
class WakeReports;
} // namespace quorvel

namespace quorvel::ui {

class FlexGridModel;

// frmWakeupRecord "叫醒记录": every wake-up report the exchange sent, failed
// calls highlighted; 清除记录 removes them all once the operator agrees.
// Modeless and on top; the reports that come while it is open show at the
// next load (the clear reloads).
class WakeRecordWindow : public QDialog {
    Q_OBJECT
public:
    WakeRecordWindow(WakeReports& reports, UiServices& ui, QWidget* parent = nullptr);

    FlexGrid& grid() { return m_grid; }
    void reload();

private:
    void clearRecords();

    WakeReports& m_reports;
    UiServices& m_ui;
    FlexGrid m_grid;
    FlexGridModel* m_model = nullptr;
    QTableView* m_view = nullptr;
};

} // namespace quorvel::ui
