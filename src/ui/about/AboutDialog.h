#pragma once

#include <QDialog>
#include <functional>

class QPushButton;

namespace quorvel::ui {

// frmAbout: the program's title, version and description, "确定" and
// "系统信息(&S)...". The latter starts the desktop's system information tool
// when one is installed, else shows the Qt and system versions in a box.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const QString& title, QWidget* parent = nullptr);

    QPushButton* okButton() const { return m_ok; }
    QPushButton* systemInfoButton() const { return m_sysInfo; }

    // The first system information tool found on the PATH; empty when none.
    static QString systemInfoTool();
    // The versions shown when no tool is installed.
    static QString systemInfoText();

private:
    void showSystemInfo();

    QPushButton* m_ok = nullptr;
    QPushButton* m_sysInfo = nullptr;
};

} // namespace quorvel::ui
