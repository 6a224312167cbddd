/*
 * Runs the head-office mode. It checks the central store's setup in three steps (settings file
 * present, connection complete, password read) and stops at the first failure with a log line, a
 * message box and exit code 1. Once all three pass, the settings become one connection, a ticket
 * pane is built on it inside a plain main window, and the event loop's result is returned. The
 * QApplication must already exist, because the window is a widget.
 */
#include "HeadOffice.h"

#include "app/Log.h"
#include "app/UiServices.h"
#include "central/CentralSettings.h"
#include "db/DataBaseRelated.h"
#include "tickets/TicketQueryState.h"
#include "tickets/TicketSource.h"
#include "ui/tickets/TicketPane.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

namespace quorvel {

int runHeadOffice(const QString& dataDir, UiServices& ui)
{
    const QString title = QStringLiteral("Quorvel话单管理（总部）");
    const QString iniPath
        = QDir::toNativeSeparators(QDir(dataDir).filePath(QString::fromLatin1(central::kSettingsFileName)));
    // Checked before the load, so that a store never set up gets the full instructions with path
    // and example command instead of the shorter note about incomplete settings.
    if (!QFileInfo::exists(iniPath)) {
        qCWarning(lcApp).noquote() << "central store not configured:" << iniPath << "does not exist";
        ui.messageBox(MsgIcon::Warning, title,
            QStringLiteral("总部话单库尚未设置：找不到 %1。\n"
                           "请先设置总部数据库的地址、端口、库名和用户，例如：\n"
                           "quorvel-settings %2 central postgresql://用户@主机:5432/库名 head-office\n"
                           "密码放在同一目录的 central.pass 文件里（只限本账户读写）。")
                .arg(iniPath, QDir::toNativeSeparators(dataDir)));
        return 1;
    }
    const central::CentralSettings s = central::CentralSettings::load(dataDir);
    // Head office reads every site: the site name of central.ini, if any,
    // plays no part here.
    if (const QString why = s.connectionProblem(); !why.isEmpty()) {
        qCWarning(lcApp) << "central store:" << why;
        ui.messageBox(MsgIcon::Warning, title,
            QStringLiteral(
                "总部话单库的设置不完整（%1）：%2。\n请用 quorvel-settings DIR central URI SITE 重新设置。")
                .arg(iniPath, why));
        return 1;
    }
    QString error;
    CentralConnection c;
    c.host = s.host;
    c.port = s.port;
    c.database = s.database;
    c.user = s.user;
    // A failure is seen through error alone; c is filled by then but is not used until that check
    // has passed.
    c.password = central::readPassword(dataDir, error);
    c.sslMode = s.sslMode;
    c.sslRootCert = s.sslRootCert;
    if (!error.isEmpty()) {
        qCWarning(lcApp) << "central store:" << error;
        ui.messageBox(MsgIcon::Warning, title, error);
        return 1;
    }
    qCInfo(lcApp) << "ticket pane on the central store" << s.uri() << "(read-only)";

    // The pane's settlement and deletion would write bill.db; on the
    // central store they are never run, so its databases stay closed.
    db::DataBaseRelated unused;
    // Declared before window, so that state and unused are destroyed after it and the widgets in
    // it.
    TicketQueryState state;
    QMainWindow window;
    window.setWindowTitle(title);
    auto* pane = new ui::TicketPane(unused, state, ui, TicketSource::central(c), &window);
    window.setCentralWidget(pane);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    // The first query at once: every ticket of every site (不限定, 全部话单).
    QTimer::singleShot(0, pane, &ui::TicketPane::queryTickets);
    const int rc = QApplication::exec();
    // Deleting the pane also takes it out of its parent's children, so the window's destructor
    // does not delete it a second time.
    delete pane;
    return rc;
}

} // namespace quorvel
