/*
 * Turns SIGTERM, SIGINT and SIGHUP into an ordinary QCoreApplication::quit(): the handler writes a
 * byte to a pipe, and a notifier on the other end quits from the event loop.
 */
#include "QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvel::sim {

#ifdef Q_OS_UNIX
namespace {
int g_pipe[2] = { -1, -1 };

void onSignal(int)
{
    // A signal handler may call only async-signal-safe functions; write() is one, quit() is not.
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &c, 1);
}
} // namespace
#endif

QuitOnSignal::QuitOnSignal(QObject* parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (::pipe(g_pipe) != 0)
        return;
    ::fcntl(g_pipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(g_pipe[1], F_SETFD, FD_CLOEXEC);
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [] {
        char c;
        [[maybe_unused]] const auto n = ::read(g_pipe[0], &c, 1);
        QCoreApplication::quit();
    });
    // Installed last, when pipe and notifier are ready.
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Writing to a closed connection then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

QuitOnSignal::~QuitOnSignal() = default;

} // namespace quorvel::sim
