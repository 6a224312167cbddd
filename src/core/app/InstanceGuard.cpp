#include "app/InstanceGuard.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {

namespace {

QString userName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    return name.isEmpty() ? QStringLiteral("user") : name;
}

} // namespace

InstanceGuard::InstanceGuard(const QString& dataDir)
{
    const QString canonical = QFileInfo(dataDir).absoluteFilePath();
    const QByteArray key
        = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    m_path
        = QDir(base).filePath(QStringLiteral("quorvel-%1-%2.lock").arg(userName(), QString::fromLatin1(key)));
}

#ifdef Q_OS_UNIX

InstanceGuard::~InstanceGuard()
{
    if (m_fd < 0)
        return;
    // Removed while still locked: a copy that opened the file meanwhile
    // finds, once it holds the lock, that the name no longer leads to it,
    // and starts again with a file of its own.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

bool InstanceGuard::tryAcquire()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    // A few rounds at most: each one that fails found a lock file removed
    // by the copy that just ended.
    for (int round = 0; round < 8; ++round) {
        int fd = -1;
        do
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        struct stat held { };
        struct stat named { };
        if (::fstat(fd, &held) != 0 || ::lstat(path.constData(), &named) != 0 || held.st_dev != named.st_dev
            || held.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        // The holder, as a lock file of Qt's names it: its process id,
        // program and host.
        const QByteArray who = QByteArray::number(qint64(::getpid())) + '\n'
            + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8()
            + '\n';
        if (::ftruncate(fd, 0) == 0) {
            qint64 done = 0;
            while (done < who.size()) {
                const ssize_t n
                    = ::pwrite(fd, who.constData() + done, size_t(who.size() - done), off_t(done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break; // the lock holds without the note
                done += n;
            }
        }
        m_fd = fd;
        return true;
    }
    return false;
}

#else

InstanceGuard::~InstanceGuard() = default;

bool InstanceGuard::tryAcquire()
{
    if (m_lock && m_lock->isLocked())
        return true;
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // only a dead owner makes a lock stale
    return m_lock->tryLock(0);
}

#endif

} // namespace quorvel
