#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace quorvel::test {

// Runs the event loop until the condition holds or the generous bound passes.
// Returns whether the condition held. Never asserts on how fast it happened.
inline bool waitFor(const std::function<bool()>& condition, int boundMs = 20000)
{
    QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace quorvel::test
