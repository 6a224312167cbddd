// Quorvelbak: backs up, restores and compacts Switch.db and bill.db. Quorvel
// starts it with the access code as its whole command line and ends; started
// any other way, the tool ends before it shows a window.
#include "app/Clock.h"
#include "app/DataDir.h"
#include "app/DataDirPermissions.h"
#include "app/Log.h"
#include "backup/BackupAccessCode.h"
#include "backup/BackupEngine.h"
#include "backup/BackupRestoreWindow.h"
#include "ui/WidgetUiServices.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <cstdio>
#include <cstring>

using namespace quorvel;

int main(int argc, char** argv)
{
    // Backups hold the operators' password hashes and every call: what this
    // tool writes (and its log) is for the account that runs it alone.
    restrictNewFilesToOwner();
    // Before any window: --help answers on the terminal; without a display
    // the tool says so instead of aborting.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts(
            "usage: Quorvelbak ACCESS-CODE\n"
            "The window that backs up, restores and compacts Switch.db and bill.db. Quorvel starts it\n"
            "(ribbon command 备份恢复) with the access code of backup.ini; started any other way it ends\n"
            "with exit code 2. For scripts and schedules use quorvel-backup.");
        return 0;
    }
    const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!platformChosen && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("Quorvelbak: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvelbak"));

    const QString dataDir = dataDirectory();
    const QString commandLine = QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
    if (!backup::isAccessCode(commandLine, dataDir))
        return 2;
    installFileLog(dataDir);
    tightenDataDirectory(dataDir); // as the program's start does
    qCInfo(lcApp).noquote() << "Quorvelbak started on" << dataDir;

    SystemClock clock;
    ui::WidgetUiServices ui;
    backup::BackupEngine engine(dataDir);
    backup::BackupRestoreWindow window(engine, ui, clock);
    ui.setParentWidget(&window);
    window.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    const int rc = window.exec();
    qCInfo(lcApp) << "Quorvelbak ended";
    return rc;
}
