/*
 * Carries the simulator's bytes over the master side of a pseudo-terminal, driven by two socket
 * notifiers. readMaster() emits what arrives, while write() appends to a pending buffer that
 * flushPending() empties as far as the terminal accepts. Once open() succeeds the line counts as
 * connected, whether or not a program has opened the slave, except while dropFor() keeps it dead.
 * close() undoes open() and also cleans up when open() fails halfway.
 */
#include "PtyTransport.h"

#include "app/Log.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#if defined(Q_OS_LINUX)
#include <pty.h>
#else
#include <util.h>
#endif
#endif

namespace quorvel::sim {

namespace {
// What the terminal may hold for a program that does not read: beyond this the
// oldest output is thrown away.
constexpr qsizetype kMaxPending = 64 * 1024;
} // namespace

PtyTransport::PtyTransport(QObject* parent)
    : SimTransport(parent)
{
    m_deadTimer.setSingleShot(true);
    connect(&m_deadTimer, &QTimer::timeout, this, [this] {
        m_dead = false;
        qCInfo(lcLink) << "the terminal line is alive again";
        Q_EMIT clientConnected();
    });
}

PtyTransport::~PtyTransport()
{
    close();
}

#ifdef Q_OS_UNIX

bool PtyTransport::open(const QString& link, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // exists() follows a link and is false for one whose target has gone, as after an earlier run,
    // so isSymLink() is asked as well.
    const QFileInfo existing(link);
    if (existing.exists() || existing.isSymLink()) {
        if (!existing.isSymLink())
            return fail(QStringLiteral("%1 exists and is not a symbolic link").arg(link));
        if (!QFile::remove(link))
            return fail(QStringLiteral("cannot replace the old link %1").arg(link));
    }
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return fail(QStringLiteral("openpty failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    m_slavePath = QString::fromLocal8Bit(name);

    // Without raw mode the terminal would echo output back as input and translate the CR that ends
    // a line.
    termios tio {};
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    // The master must not block: both loops below run until the terminal has nothing more to give
    // or take, and a blocking call would stop the event loop there.
    const int flags = ::fcntl(m_master, F_GETFL);
    ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);

    if (!QFile::link(m_slavePath, link)) {
        // m_link is still empty at this point, so close() releases the pair without removing a
        // file that is not ours.
        close();
        return fail(QStringLiteral("cannot create the link %1").arg(link));
    }
    m_link = link;

    m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &PtyTransport::readMaster);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &PtyTransport::flushPending);
    return true;
}

void PtyTransport::readMaster()
{
    char buf[4096];
    // At most 64 reads of 4096 bytes, 256 KiB, per activation, so a steady stream cannot hold up
    // the event loop; the notifier fires again for the remainder.
    for (int round = 0; round < 64; ++round) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            // Input is still read while the line is dead, and thrown away, so that it does not
            // turn up after the line revives.
            if (!m_dead)
                Q_EMIT bytesReceived(QByteArray(buf, int(n)));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // EIO or end of file: nobody holds the slave (cannot happen while we
        // keep it open); stop watching rather than spin.
        qCWarning(lcLink) << "the terminal pair failed:" << QString::fromLocal8Bit(std::strerror(errno));
        m_readNotifier->setEnabled(false);
        return;
    }
}

void PtyTransport::write(const QByteArray& bytes)
{
    if (m_master < 0 || m_dead)
        return;
    m_pending += bytes;
    // The limit is 65536 bytes: 65000 pending plus 1000 new ones drop the oldest 464, which may
    // cut into a line.
    if (m_pending.size() > kMaxPending) {
        qCWarning(lcLink) << "nobody reads the terminal: dropping" << (m_pending.size() - kMaxPending)
                          << "old characters";
        m_pending.remove(0, m_pending.size() - kMaxPending);
    }
    flushPending();
}

void PtyTransport::flushPending()
{
    while (!m_pending.isEmpty()) {
        const ssize_t n = ::write(m_master, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // full: wait until the terminal takes more
    }
    // A terminal with room is reported writable again and again, so the notifier is on only while
    // output is waiting.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pending.isEmpty());
}

void PtyTransport::close()
{
    // The notifiers go before the descriptors they watch are closed.
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (!m_link.isEmpty()) {
        QFile::remove(m_link);
        m_link.clear();
    }
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    // Resetting both makes a second close() harmless, such as the destructor's after a failed
    // open().
    m_master = m_slave = -1;
}

#else

bool PtyTransport::open(const QString&, QString* error)
{
    if (error)
        *error = QStringLiteral("pseudo-terminals are not available on this platform");
    return false;
}
void PtyTransport::readMaster() { }
void PtyTransport::write(const QByteArray&) { }
void PtyTransport::flushPending() { }
void PtyTransport::close() { }

#endif

bool PtyTransport::hasClient() const
{
    return m_master >= 0 && !m_dead;
}

void PtyTransport::dropFor(int ms)
{
    // Set before the signal, so receivers that ask hasClient() already get false. A further call
    // during the dead time starts the timer afresh.
    m_dead = true;
    m_pending.clear();
    Q_EMIT clientDisconnected();
    m_deadTimer.start(qMax(0, ms));
}

} // namespace quorvel::sim
