#include "app/DataDirPermissions.h"

#include "app/Log.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {

#ifdef Q_OS_UNIX

namespace {

constexpr mode_t kGroupAndOther = S_IRWXG | S_IRWXO;

enum class Outcome { AlreadyTight, Tightened, Failed };

// lstat, so a symbolic link is seen as one and never followed.
Outcome tighten(const QString& path, bool wantDirectory, QString& error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st { };
    if (::lstat(native.constData(), &st) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return Outcome::Failed;
    }
    if (wantDirectory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return Outcome::AlreadyTight;
    if ((st.st_mode & kGroupAndOther) == 0)
        return Outcome::AlreadyTight;
    if (::chmod(native.constData(), st.st_mode & ~kGroupAndOther & 07777) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return Outcome::Failed;
    }
    return Outcome::Tightened;
}

QString listed(const QStringList& names)
{
    constexpr int kShown = 8;
    QString text = names.mid(0, kShown).join(QStringLiteral(", "));
    if (names.size() > kShown)
        text += QStringLiteral(", ... (%1 in all)").arg(names.size());
    return text;
}

} // namespace

void restrictNewFilesToOwner()
{
    ::umask(S_IRWXG | S_IRWXO);
}

int tightenDataDirectory(const QString& dir)
{
    const QDir d(dir);
    if (!d.exists())
        return 0;
    QStringList changed;
    QStringList failed;
    QString lastError;
    auto visit = [&](const QString& path, const QString& name, bool directory) {
        QString error;
        switch (tighten(path, directory, error)) {
        case Outcome::Tightened:
            changed << name;
            break;
        case Outcome::Failed:
            failed << name;
            lastError = error;
            break;
        case Outcome::AlreadyTight:
            break;
        }
    };
    const QString where = QDir::toNativeSeparators(d.absolutePath());
    visit(d.absolutePath(), QStringLiteral("the folder"), true);
    const QStringList files = d.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : files)
        visit(d.filePath(name), name, false);

    if (!changed.isEmpty())
        qCWarning(lcApp).noquote() << "data directory" << where
                                   << "was open to other accounts; now for its owner alone:"
                                   << listed(changed);
    if (!failed.isEmpty())
        qCWarning(lcApp).noquote() << "data directory" << where
                                   << ": cannot take access away from other accounts (" << lastError
                                   << "):" << listed(failed);
    return int(changed.size());
}

bool createOwnerOnlyFile(const QString& path, QString& error, int* errorNumber)
{
    auto fail = [&](int e) {
        error = QString::fromLocal8Bit(std::strerror(e));
        if (errorNumber)
            *errorNumber = e;
        return false;
    };
    constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerReadWrite);
    if (fd < 0)
        return fail(errno);
    // The umask can only have taken bits away; an odd one (0277) would
    // leave the owner unable to write, so the mode is set outright while
    // the file is still empty.
    if (::fchmod(fd, kOwnerReadWrite) != 0) {
        const int e = errno;
        ::close(fd);
        ::unlink(native.constData());
        return fail(e);
    }
    ::close(fd);
    return true;
}

#else

void restrictNewFilesToOwner() { }

bool createOwnerOnlyFile(const QString& path, QString& error, int* errorNumber)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = f.errorString();
        if (errorNumber)
            *errorNumber = int(f.error());
        return false;
    }
    return true;
}

int tightenDataDirectory(const QString&)
{
    return 0;
}

#endif

} // namespace quorvel
