// The marks the start-up bench's children print on standard output: the
// phases of their start ("phase NAME MS", ms since main()) and "shown" once
// the window's first frame is painted, after which the child ends.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <cstdio>

namespace startupmark {

// Since the child's main() began: where its start-up time goes.
inline QElapsedTimer& sinceMain()
{
    static QElapsedTimer t;
    return t;
}

inline void phase(const char* name)
{
    std::printf("phase %s %.2f\n", name, double(sinceMain().nsecsElapsed()) / 1e6);
    std::fflush(stdout);
}

// Says "shown" once the window's first frame is painted, then ends the
// program. The window's own paint event comes before its children are
// painted (a ribbon, grids, a status bar), so the mark is set by a queued
// call: it runs once the whole frame has been painted and handed to the
// screen.
class FirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_done) {
            m_done = true;
            phase("window_paint");
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    phase("first_paint");
                    std::printf("shown\n");
                    std::fflush(stdout);
                    // exit(), not quit(): quit() would ask the windows to
                    // close, and Quorvel's asks whether to end.
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, e);
    }

private:
    bool m_done = false;
};

} // namespace startupmark
