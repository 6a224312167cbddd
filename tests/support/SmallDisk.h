#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace quorvel::test {

// A folder on a file system of its own of a few pages (tmpfs), so that a
// write really runs out of room (ENOSPC, part-way through like a full
// disk). It is mounted in a mount namespace of the calling thread only,
// made private, so nothing outside this thread sees it; the thread goes
// back to its own namespace (and working folder) afterwards. Mounting
// needs the right to (root with CAP_SYS_ADMIN); where it is missing,
// available() is false and why() says what failed.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 64 * 1024)
    {
        if (!m_dir.isValid()) {
            m_why = QStringLiteral("no temporary folder");
            return;
        }
        m_home = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (m_home < 0) {
            fail("open /proc/thread-self/ns/mnt");
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0) {
            fail("unshare(CLONE_NEWNS)");
            return;
        }
        m_unshared = true;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            fail("mount --make-rprivate /");
            return;
        }
        const QByteArray where = QFile::encodeName(m_dir.path());
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("quorvel-test", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
            != 0) {
            fail("mount tmpfs");
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
        if (m_unshared && m_home >= 0 && ::setns(m_home, CLONE_NEWNS) == 0)
            QDir::setCurrent(m_cwd);
        if (m_home >= 0)
            ::close(m_home);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool available() const { return m_mounted; }
    QString why() const { return m_why; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // Fills what room is left with the file name; true when a write found
    // no room (a bounded number of writes).
    bool fill(const QString& name)
    {
        QFile f(filePath(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'x');
        for (int i = 0; i < 4096; ++i) {
            errno = 0;
            if (f.write(page) != page.size())
                return errno == ENOSPC || f.error() == QFileDevice::ResourceError;
        }
        return false;
    }

private:
    void fail(const char* what)
    {
        m_why
            = QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }

    QTemporaryDir m_dir;
    QString m_cwd = QDir::currentPath();
    QString m_why;
    int m_home = -1;
    bool m_unshared = false;
    bool m_mounted = false;
};

} // namespace quorvel::test
