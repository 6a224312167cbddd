#include "app/DataDirPermissions.h"

#include "app/Log.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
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

#else

void restrictNewFilesToOwner() { }

int tightenDataDirectory(const QString&)
{
    return 0;
}

#endif

} // namespace quorvel
