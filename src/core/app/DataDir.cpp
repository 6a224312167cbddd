#include "app/DataDir.h"

#include <QCoreApplication>
#include <QDir>

namespace quorvel {

QString dataDirectory()
{
    const QString env = qEnvironmentVariable("QUORVEL_DATA_DIR");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    // Installed by the package, the programs live in /usr/bin, which is no
    // place for data: the package's data directory is /var/lib/quorvel.
    const QString programDir = QCoreApplication::applicationDirPath();
    if (programDir == QLatin1String(kInstalledProgramDir))
        return QString::fromLatin1(kInstalledDataDir);
    return programDir;
}

} // namespace quorvel
