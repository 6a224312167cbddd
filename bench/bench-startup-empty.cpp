// The start-up bench's reference: a program that shows an empty, maximised
// QMainWindow and links nothing but Qt Widgets. bench-startup runs it as a
// child; on its own it prints its marks and ends at its first frame.
#include "StartupMark.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>

int main(int argc, char** argv)
{
    startupmark::sinceMain().start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    startupmark::phase("application");
    QMainWindow window;
    startupmark::FirstPaint paint;
    window.installEventFilter(&paint);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    return app.exec();
}
