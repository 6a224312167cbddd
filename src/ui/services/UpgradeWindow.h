#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace quorvel {
class UpgradeModel;
} // namespace quorvel

namespace quorvel::ui {

class HexViewerModel;

// frmOnlineUpgrade "在线升级交换机固件": load a firmware file (shown in the hex
// viewer), then send it frame by frame. Closing the window during the
// upgrade asks first; UpgradeMode lasts as long as the window.
class UpgradeWindow : public QDialog {
    Q_OBJECT
public:
    UpgradeWindow(std::unique_ptr<UpgradeModel> model, QWidget* parent = nullptr);
    ~UpgradeWindow() override;

    UpgradeModel& model() { return *m_model; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showCounts(int total, int sent, int remaining);

    std::unique_ptr<UpgradeModel> m_model;
    HexViewerModel* m_hex = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_upgrade = nullptr;
    QLabel* m_file = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_sent = nullptr;
    QLabel* m_surplus = nullptr;
    QProgressBar* m_progress = nullptr;
};

} // namespace quorvel::ui
