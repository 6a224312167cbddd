// ports.ini as anybody may have edited it: the serial port a program number
// maps to is a device name, never empty, whatever the file holds.
#include "FuzzSupport.h"
#include "link/SerialTransport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::startQt();
    static QTemporaryDir root;
    static int run = 0;
    // A folder of its own for every input: QSettings keeps what it read of a
    // path, and a file rewritten within the same second could look unchanged.
    const QString dir = root.filePath(QString::number(++run));
    QDir().mkpath(dir);
    {
        QFile ini(QDir(dir).filePath(QStringLiteral("ports.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            std::abort();
        ini.write(fuzz::bytesOf(data, size));
    }
    for (int port = 1; port <= 16; port += 5) {
        const QString name = SerialTransport::portNameFor(port, dir);
        QUORVEL_FUZZ_CHECK(!name.trimmed().isEmpty());
    }
    QDir(dir).removeRecursively();
    return 0;
}
