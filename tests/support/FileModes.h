#pragma once

// Mode bits of files and a umask set for the length of a scope, for tests of
// what the programs create (Unix only; elsewhere both do nothing).

#include <QFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace quorvel::test {

// The mode bits (0600, 0755, ...) of a path itself (a symbolic link is not
// followed); -1 when it is absent.
inline int modeOf(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
#else
    Q_UNUSED(path);
    return -1;
#endif
}

// The process umask set to mask while this lives, the previous one restored
// after: the usual 022 of a login shell, under which a file made without
// care comes out 0644.
class ScopedUmask {
public:
    explicit ScopedUmask(int mask)
    {
#ifdef Q_OS_UNIX
        m_previous = int(::umask(mode_t(mask)));
#else
        Q_UNUSED(mask);
#endif
    }
    ~ScopedUmask()
    {
#ifdef Q_OS_UNIX
        ::umask(mode_t(m_previous));
#endif
    }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    int m_previous = 0;
};

} // namespace quorvel::test
