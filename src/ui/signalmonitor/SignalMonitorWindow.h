#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace quorvel {
class Session;
}

namespace quorvel::ui {

class SignalMonitorModel;

// frmSignalMonitor, "信令监控": every line received from and sent to the
// exchange, newest first, while the window is open and not paused; and a
// box to send any line by hand. Stays above other windows; where it was
// left is kept in Long slots 4 and 5 (in twips).
class SignalMonitorWindow : public QWidget {
    Q_OBJECT
public:
    explicit SignalMonitorWindow(Session& session, QWidget* parent = nullptr);
    ~SignalMonitorWindow() override;

    // Opens the window as it opens each time: MonitorOn set, at its kept
    // place, the list empty, the pause box clear. A window already open is
    // only raised.
    void open();

    SignalMonitorModel* model() const { return m_model; }
    QTableView* list() const { return m_list; }
    QCheckBox* pauseBox() const { return m_pause; }
    QLineEdit* sendBox() const { return m_send; }
    QPushButton* sendButton() const { return m_sendButton; }
    QPushButton* clearButton() const { return m_clear; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void stop();

    Session& m_session;
    SignalMonitorModel* m_model = nullptr;
    QTableView* m_list = nullptr;
    QCheckBox* m_pause = nullptr;
    QPushButton* m_clear = nullptr;
    QLineEdit* m_send = nullptr;
    QPushButton* m_sendButton = nullptr;
};

} // namespace quorvel::ui
