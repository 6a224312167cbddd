#include "app/FileErrorText.h"

#include <QFileDevice>
#include <cerrno>
#include <system_error>

namespace quorvel {

QString fileErrorText(const QIODevice& device, int savedErrno)
{
    bool diskFull = savedErrno == ENOSPC || savedErrno == EDQUOT;
    // Qt files a write that found no room as ResourceError (an open that
    // found no free descriptor too).
    if (const auto* file = qobject_cast<const QFileDevice*>(&device))
        diskFull = diskFull
            || (file->error() == QFileDevice::ResourceError && savedErrno != EMFILE && savedErrno != ENFILE);
    if (diskFull)
        return QString::fromUtf16(kDiskFullText);
    const QString text = device.errorString();
    if (savedErrno != 0 && (text.isEmpty() || text == QIODevice::tr("Unknown error")))
        return QString::fromStdString(std::generic_category().message(savedErrno));
    return text;
}

} // namespace quorvel
