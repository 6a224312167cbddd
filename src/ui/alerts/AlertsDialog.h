#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QTableWidget;

namespace quorvel {
class AlertList;
class Session;
} // namespace quorvel

namespace quorvel::ui {

// 话单告警: the call alerts of bill.db, newest first, the unacknowledged
// ones unless 显示已确认 is ticked; 确认所选 and 全部确认 acknowledge them in
// the logged-in operator's name. New alerts appear while it is open.
class AlertsDialog : public QDialog {
    Q_OBJECT
public:
    AlertsDialog(Session& session, AlertList& list, QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }

private:
    void fill();
    void acknowledge(bool all);

    Session& m_session;
    AlertList& m_list;
    QTableWidget* m_table = nullptr;
    QCheckBox* m_showAll = nullptr;
    QLabel* m_count = nullptr;
};

// Opens the dialog (modal) on the session's alerts.
void showAlertsDialog(Session& session, QWidget* parent);

} // namespace quorvel::ui
