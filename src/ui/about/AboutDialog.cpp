/*
 * Builds the modal about box and, from its second button, reports on the system. showSystemInfo()
 * takes the first tool systemInfoTool() finds and starts it; if there is none or it fails to
 * start, the text of systemInfoText() appears in a message box.
 */
#include "ui/about/AboutDialog.h"

#include "ui/ChineseLocale.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVBoxLayout>

#ifndef QUORVEL_VERSION
// Stands in when nothing before this point defines the macro. The value must be a narrow string,
// as it goes through fromLatin1().
#define QUORVEL_VERSION "0.0.0"
#endif

namespace quorvel::ui {

AboutDialog::AboutDialog(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于 ") + title);
    setModal(true);

    auto* lblTitle = new QLabel(title, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    // font() gives a copy, so the changes reach the label only through setFont(). A font of 9
    // points becomes 12.6.
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    lblTitle->setFont(big);
    auto* lblVersion = new QLabel(QStringLiteral("版本 ") + QString::fromLatin1(QUORVEL_VERSION), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    auto* lblDescription = new QLabel(QStringLiteral("Quorvel程控电话交换机管理系统"), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    m_sysInfo = new QPushButton(QStringLiteral("系统信息(&S)..."), this);
    m_sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // Push buttons in a dialog are auto-default, so with the focus here Enter would press this
    // one; switched off, Enter goes to m_ok.
    m_sysInfo->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_sysInfo);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(lblTitle);
    lay->addWidget(lblVersion);
    lay->addWidget(lblDescription);
    lay->addSpacing(12);
    lay->addLayout(buttons);
    // The dialog takes the size its contents ask for and cannot be resized by hand.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_sysInfo, &QPushButton::clicked, this, &AboutDialog::showSystemInfo);
}

QString AboutDialog::systemInfoTool()
{
    // Windows' own first, then the desktops' usual ones.
    static const char* const tools[] = { "msinfo32", "kinfocenter", "hardinfo", "gnome-system-monitor",
        "mate-system-monitor", "xfce4-taskmanager" };
    // The order of the table decides: with both hardinfo and kinfocenter installed, kinfocenter is
    // returned.
    for (const char* t : tools) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(t));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString AboutDialog::systemInfoText()
{
    // One arg() call fills all seven places in a single pass, so a percent sign and digit inside a
    // system name is not taken for a place, as it could be in chained calls. qVersion() is the
    // library loaded now, QT_VERSION_STR the one compiled against.
    return QStringLiteral("操作系统：%1\n内核：%2 %3\n处理器架构：%4\nQt 版本：%5（编译时 %6）\n当前时间：%7")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
            QSysInfo::currentCpuArchitecture(), QString::fromLatin1(qVersion()),
            QStringLiteral(QT_VERSION_STR), displayDateTime(QDateTime::currentDateTime()));
}

void AboutDialog::showSystemInfo()
{
    const QString tool = systemInfoTool();
    // A detached tool keeps running after this program ends. A failed start falls through to the
    // box.
    if (!tool.isEmpty() && QProcess::startDetached(tool, {}))
        return;
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("系统信息"), systemInfoText(), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("systemInfoBox"));
    box.exec();
}

} // namespace quorvel::ui
