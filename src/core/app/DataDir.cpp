#include "app/DataDir.h"

#include <QCoreApplication>
#include <QDir>

namespace quorvel {

QString dataDirectory()
{
    const QString env = qEnvironmentVariable("QUORVEL_DATA_DIR");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    return QCoreApplication::applicationDirPath();
}

} // namespace quorvel
