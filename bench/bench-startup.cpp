// Start-up figures: the time from starting a process to its first shown
// (painted) window, for Quorvel's own start (the session on a data
// directory, the main window maximised, as the program's main does it) and
// for an empty, maximised QMainWindow, alternately in the same run. Each run
// is a fresh process; the figures are medians.
//
// The empty window is shown twice: by bench-startup-empty, a program that
// links Qt Widgets alone (the reference of the ratio), and by this program
// (which links every library Quorvel links): the difference between the two
// is what Quorvel's libraries cost before main().
//
// Prints "name value unit" lines.
// Usage: bench-startup [--runs N] [--bill FILE]
//   --bill FILE: the data directory's bill.db is a copy of FILE (a large
//   one, say), to show what the start reads of it.
#include "Session.h"
#include "StartupMark.h"
#include "app/Clock.h"
#include "app/DataDirPermissions.h"
#include "app/InstanceGuard.h"
#include "app/Log.h"
#include "app/TextCodec.h"
#include "db/DriverWarmUp.h"
#include "ui/AfterFirstFrame.h"
#include "ui/ChineseLocale.h"
#include "ui/MainWindow.h"
#include "ui/PaintWarmUp.h"
#include "ui/WidgetUiServices.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace quorvel;

namespace {

using startupmark::FirstPaint;
using startupmark::phase;

void print(const char* name, double value, const char* unit)
{
    std::printf("%s %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

int runEmpty(int argc, char** argv)
{
    QApplication app(argc, argv);
    phase("application");
    QMainWindow window;
    FirstPaint paint;
    window.installEventFilter(&paint);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    return app.exec();
}

// What the program's main does before its window, in the same order (the
// warm-up threads, the log file, the data directory's rights, the GBK
// check, the session's steps before the window), without the options and
// the signals.
int runQuorvel(int argc, char** argv, const QString& dataDir)
{
    restrictNewFilesToOwner();
    QApplication app(argc, argv);
    phase("application");
    const ui::PaintWarmUp paintWarmUp;
    const db::DriverWarmUp sqlDriver;

    installFileLog(dataDir);
    tightenDataDirectory(dataDir);
    ui::installChineseLocale(app);
    ui::WidgetUiServices services;
    if (!ansiCodecMissingText().isEmpty())
        return 1;
    InstanceGuard guard(dataDir);
    if (!guard.tryAcquire())
        return 1;
    SystemClock clock;
    Session session(dataDir, services, clock);
    phase("session_made");
    if (!session.startBeforeWindow())
        return 1;
    phase("session_started");
    ui::MainWindow window(session, services);
    phase("window_made");
    services.setParentWidget(&window);
    // As the program does: bill.db, the ticket intake and the link once the
    // first frame is on screen (the mark below comes first, so they are not
    // counted).
    ui::afterFirstFrame(&window, [&session] { session.startTickets(); });
    FirstPaint paint;
    window.installEventFilter(&paint);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    phase("show_called");
    return app.exec();
}

// Child ("--child-quorvel", "--child-empty", the empty program) -> phase
// name -> ms since the child's main(), of every run.
std::map<QString, std::map<QByteArray, std::vector<double>>> phases;

const QString kEmptyProgram = QStringLiteral("bench-startup-empty");

// ms from the start of the process to its "shown"; -1 when it never came.
// args' first is this program's child option, or kEmptyProgram.
double timeToShown(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    if (args.first() == kEmptyProgram)
        p.start(QDir(QCoreApplication::applicationDirPath()).filePath(kEmptyProgram), {});
    else
        p.start(QCoreApplication::applicationFilePath(), args);
    double ms = -1;
    QByteArray out;
    while (p.waitForReadyRead(60000)) {
        out += p.readAllStandardOutput();
        if (out.startsWith("shown\n") || out.contains("\nshown\n")) {
            ms = double(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 3 && f[0] == "phase")
            phases[args.first()][f[1]].push_back(f[2].toDouble());
    }
    p.waitForFinished(60000);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    startupmark::sinceMain().start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QStringList raw = [&] {
        QStringList l;
        for (int i = 0; i < argc; ++i)
            l << QString::fromLocal8Bit(argv[i]);
        return l;
    }();
    if (raw.size() > 1 && raw[1] == QLatin1String("--child-empty"))
        return runEmpty(argc, argv);
    if (raw.size() > 2 && raw[1] == QLatin1String("--child-quorvel"))
        return runQuorvel(argc, argv, raw[2]);

    QCoreApplication app(argc, argv);
    int runs = 7;
    QString bill;
    for (int i = 1; i + 1 < raw.size(); ++i) {
        if (raw[i] == QLatin1String("--runs"))
            runs = std::max(1, raw[i + 1].toInt());
        else if (raw[i] == QLatin1String("--bill"))
            bill = raw[i + 1];
    }
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString initdb
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quorvel-initdb"));
    if (QProcess::execute(initdb, { data, QStringLiteral("--admin-password"), QStringLiteral("bench") })
        != 0) {
        std::fprintf(stderr, "bench-startup: %s failed\n", qPrintable(initdb));
        return 1;
    }
    // The link goes to a loopback port nobody listens on.
    const QString settings
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quorvel-settings"));
    if (QProcess::execute(settings,
            { data, QStringLiteral("link"), QStringLiteral("tcp"), QStringLiteral("127.0.0.1"),
                QStringLiteral("9") })
        != 0) {
        std::fprintf(stderr, "bench-startup: %s failed\n", qPrintable(settings));
        return 1;
    }
    if (!bill.isEmpty()) {
        const QString live = QDir(data).filePath(QStringLiteral("bill.db"));
        QFile::remove(live);
        if (!QFile::copy(bill, live)) {
            std::fprintf(stderr, "bench-startup: cannot copy %s\n", qPrintable(bill));
            return 1;
        }
    }
    if (!QFileInfo(QDir(QCoreApplication::applicationDirPath()).filePath(kEmptyProgram)).isExecutable()) {
        std::fprintf(stderr, "bench-startup: %s is not beside it\n", qPrintable(kEmptyProgram));
        return 1;
    }
    std::vector<double> quorvel;
    std::vector<double> empty;
    std::vector<double> emptyProgram;
    // One of each first, unmeasured: the libraries into the page cache.
    timeToShown({ kEmptyProgram });
    timeToShown({ QStringLiteral("--child-empty") });
    timeToShown({ QStringLiteral("--child-quorvel"), data });
    for (int i = 0; i < runs; ++i) {
        emptyProgram.push_back(timeToShown({ kEmptyProgram }));
        empty.push_back(timeToShown({ QStringLiteral("--child-empty") }));
        quorvel.push_back(timeToShown({ QStringLiteral("--child-quorvel"), data }));
    }
    const double q = median(quorvel);
    const double e = median(empty);
    const double ep = median(emptyProgram);
    print("startup_quorvel_ms", q, "ms");
    print("startup_empty_program_ms", ep, "ms");
    print("startup_empty_mainwindow_ms", e, "ms");
    // Against the program that shows an empty window and links Qt Widgets
    // alone; and against the empty window in this program, with every
    // library Quorvel links loaded before main() (which the ratio then
    // leaves out).
    print("startup_ratio", ep > 0 ? q / ep : -1, "x");
    print("startup_ratio_same_libraries", e > 0 ? q / e : -1, "x");
    // Where the time goes, from the child's main() on (medians); the rest,
    // before main(), is the process's start: the libraries loaded.
    for (const char* name : { "application", "session_made", "session_started", "window_made", "show_called",
             "window_paint", "first_paint" })
        print(QByteArray(QByteArrayLiteral("startup_quorvel_") + name + "_ms").constData(),
            median(phases[QStringLiteral("--child-quorvel")][name]), "ms");
    for (const char* name : { "application", "window_paint", "first_paint" })
        print(QByteArray(QByteArrayLiteral("startup_empty_") + name + "_ms").constData(),
            median(phases[QStringLiteral("--child-empty")][name]), "ms");
    for (const char* name : { "application", "window_paint", "first_paint" })
        print(QByteArray(QByteArrayLiteral("startup_empty_program_") + name + "_ms").constData(),
            median(phases[kEmptyProgram][name]), "ms");
    return 0;
}
