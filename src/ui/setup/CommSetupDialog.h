#pragma once

#include "setup/CommSettings.h"
#include "setup/NetAdapters.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvel {
class Session;
class Settings;
class TicketForwarder;
class UiServices;
namespace setup {
class NetModuleConfig;
}
} // namespace quorvel

namespace quorvel::ui {

// frmCommSetup ("通讯设置"): how the program reaches the exchange, the
// exchange's network module (search, read, write, adopt as link address)
// and ticket forwarding. "确认" saves the slots (the link reads them at the
// next start, which the dialog says); "取消" closes without saving. While it
// is open the rest of the program takes no input and it stays on top.
class CommSetupDialog : public QDialog {
    Q_OBJECT
public:
    // forwarder may be null (no databases yet): the forwarding boxes then
    // come from the slots.
    CommSetupDialog(
        Settings& settings, UiServices& ui, TicketForwarder* forwarder, QWidget* parent = nullptr);
    ~CommSetupDialog() override;

    // Shows the dialog for the session and returns when it is closed. The
    // session's message boxes open above the dialog meanwhile and go back to
    // parent (the main window) afterwards.
    static void openCommSetup(Session& session, QWidget* parent = nullptr);

    // The adapters the list offers (LoadNetAdapters at opening).
    void setAdapters(const QList<setup::NetAdapter>& adapters);
    setup::NetModuleConfig& netModule() { return *m_module; }
    // The boxes as they stand, as saving would take them.
    setup::CommSettings values() const;

private:
    void buildLink(QWidget* box);
    void buildModule(QWidget* box);
    void buildForwarding(QWidget* box);
    void fillSerialPorts(QComboBox* box);
    void showSettings(const setup::CommSettings& c);
    void updateLocalIp();
    void search();
    void readModule(QTreeWidgetItem* item);
    void bindDevice();
    void modify();
    void save();

    Settings& m_settings;
    UiServices& m_ui;
    TicketForwarder* m_forwarder;
    setup::NetModuleConfig* m_module = nullptr;
    QList<setup::NetAdapter> m_adapters;

    QRadioButton* m_optCom = nullptr;
    QRadioButton* m_optNet = nullptr;
    QComboBox* m_cboCom = nullptr;
    QLineEdit* m_txtIPAddr = nullptr;
    QLineEdit* m_txtNetPort = nullptr;

    QComboBox* m_cboNetAdapter = nullptr;
    QLabel* m_lblLocalIP = nullptr;
    QTreeWidget* m_listView = nullptr;
    QLineEdit* m_txtDeviceName = nullptr;
    QLineEdit* m_txtDeviceIP = nullptr;
    QLineEdit* m_txtDevicePort = nullptr;

    QRadioButton* m_rbnNoRetrans = nullptr;
    QRadioButton* m_rbnComRetrans = nullptr;
    QRadioButton* m_rbnNetRetrans = nullptr;
    QComboBox* m_cboRetransCommPort = nullptr;
    QComboBox* m_cboBaud = nullptr;
    QComboBox* m_cboParity = nullptr;
    QComboBox* m_cboDataBit = nullptr;
    QComboBox* m_cboStopBit = nullptr;
    QLineEdit* m_txtRetransIP = nullptr;
    QLineEdit* m_txtRetransPort = nullptr;
    QRadioButton* m_rbnOnlyTicket = nullptr;
    QRadioButton* m_rbnSetup = nullptr;
    QRadioButton* m_rbnFlexibleCode = nullptr;
};

} // namespace quorvel::ui
