// Quorvel: the main program. Refuses a second copy for the same data
// directory, opens the databases and the link, and shows frmMain.
#include "HeadOffice.h"
#include "Session.h"
#include "StartOptions.h"
#include "TerminationSignals.h"
#include "app/Clock.h"
#include "app/DataDir.h"
#include "app/DataDirPermissions.h"
#include "app/InstanceGuard.h"
#include "app/Log.h"
#include "app/TextCodec.h"
#include "db/DriverWarmUp.h"
#include "link/SwitchLink.h"
#include "ui/AfterFirstFrame.h"
#include "ui/ChineseLocale.h"
#include "ui/MainWindow.h"
#include "ui/PaintWarmUp.h"
#include "ui/WidgetUiServices.h"

#include <QApplication>
#include <QScreen>
#include <cstdio>

using namespace quorvel;

int main(int argc, char** argv)
{
    // Before anything is written: the databases, the slot files and the log
    // are for the operator's account alone.
    restrictNewFilesToOwner();
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));

    // --help and --version answer without a display; without one, the
    // program says so and ends instead of aborting.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartOptions options = readStartOptions(arguments);
    if (options.exitNow >= 0)
        return options.exitNow;
    if (const QString why = missingDisplay(options.platform); !why.isEmpty()) {
        std::fputs(why.toLocal8Bit().constData(), stderr);
        return 1;
    }
    endQuietlyWithoutDisplay();
    QApplication app(argc, argv);
    restoreFatalHandling();
    // The font list, Qt's image format plugins and the SQLite driver are
    // loaded on threads of their own while the main thread gets the data
    // directory and the session ready.
    const ui::PaintWarmUp paintWarmUp;
    const db::DriverWarmUp sqlDriver;

    // SIGTERM and SIGINT close in order from the first moment on: before the
    // window exists there is nothing to save yet, so the start simply ends.
    TerminationSignals signals;
    ui::MainWindow* shownWindow = nullptr;
    bool terminated = false;
    QObject::connect(&signals, &TerminationSignals::terminationRequested, &app, [&] {
        qCInfo(lcApp) << "termination signal: closing in order";
        if (shownWindow) {
            shownWindow->closeWithoutAsking();
        } else {
            terminated = true;
            QCoreApplication::exit(0);
        }
    });

    const QString title = QStringLiteral("Quorvel程控电话交换机管理系统");

    const QString dataDir = dataDirectory();
    installFileLog(dataDir);
    tightenDataDirectory(dataDir); // a folder from before, or copied in open
    // Chinese throughout: the locale, and Qt's own texts ("确定", "取消").
    ui::installChineseLocale(app);
    ui::WidgetUiServices ui;

    // The slot texts, the network module and the exports are GBK: without
    // the codec nothing may be written in another code page.
    if (const QString missing = ansiCodecMissingText(); !missing.isEmpty()) {
        qCCritical(lcApp).noquote() << missing;
        ui.messageBox(MsgIcon::Critical, title, missing);
        return 1;
    }

    // Head office: the ticket pane on the central store, nothing else.
    if (options.central)
        return runHeadOffice(dataDir, ui);

    InstanceGuard guard(dataDir);
    if (!guard.tryAcquire()) {
        qCWarning(lcApp) << "another copy runs for" << dataDir << "- ending";
        ui.messageBox(MsgIcon::Warning, title, QStringLiteral("系统已经运行"));
        return 0;
    }

    SystemClock clock;
    Session session(dataDir, ui, clock, startTiming());
    // Switch.db and what the first screen shows; bill.db, the ticket intake
    // and the link once the window is on screen.
    if (!session.startBeforeWindow())
        return 1;
    if (terminated) {
        session.saveOnClose();
        return 0;
    }

    ui::MainWindow window(session, ui);
    ui.setParentWidget(&window);
    // Closing the progress window interrupts the job it shows at once.
    ui.setProgressClosedHook([&session] { session.link().jobs().cancel(); });
    // The window closed for good (exit, a termination signal, the backup
    // tool taking over) ends the program whatever other window is open; the
    // session then closes the link and the databases, and the guard lets go.
    QObject::connect(&window, &ui::MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    shownWindow = &window;
    bool ticketsRefused = false;
    ui::afterFirstFrame(&window, [&] {
        if (session.startTickets())
            return;
        // bill.db refused (already told): the program ends, the link never started.
        ticketsRefused = true;
        window.closeWithoutAsking();
    });

    // Opened maximised; without a window manager (a bare X server) the
    // geometry of the screen stands in for it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    const int rc = app.exec();
    shownWindow = nullptr;
    qCInfo(lcApp) << "ended";
    return ticketsRefused ? 1 : rc;
}
