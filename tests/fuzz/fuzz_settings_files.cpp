// A slot file of any content (the first byte picks the kind, the rest is the
// file): every slot reads without a crash, and a value written into it reads
// back as written.
#include "FuzzSupport.h"
#include "app/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::startQt();
    if (size == 0)
        return 0;
    static QTemporaryDir root;
    static int run = 0;
    const QString dir = root.filePath(QString::number(++run));
    QDir().mkpath(dir);
    const auto kind = SettingKind(data[0] % 6);
    const QByteArray content = fuzz::bytesOf(data + 1, size - 1);
    {
        QFile f(QDir(dir).filePath(SaveClass::fileName(kind)));
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(content);
    }
    const SaveClass save(dir);
    const Settings settings(dir);
    const int slots = int(content.size() / 128) + 2;
    for (int slot = 0; slot <= slots; ++slot) {
        (void)save.OpenAllData(kind, slot);
        (void)settings.ReadSetting(kind, slot);
    }
    // One write into the file as it stands, read back both ways.
    const int slot = 1 + (data[0] / 6) % qMax(1, slots);
    QVariant value;
    switch (kind) {
    case SettingKind::Boolean:
        value = true;
        break;
    case SettingKind::Long:
    case SettingKind::Currency:
        value = 4711;
        break;
    default:
        value = QStringLiteral("话单%1").arg(slot);
        break;
    }
    if (settings.WriteSetting(kind, value, slot, slot)) {
        const QVariant back = settings.ReadSetting(kind, slot);
        QUORVEL_FUZZ_CHECK(back.toString() == value.toString() || back.toDouble() == value.toDouble());
        QUORVEL_FUZZ_CHECK(SaveClass(dir).OpenAllData(kind, slot).toString() == back.toString());
    }
    QDir(dir).removeRecursively();
    return 0;
}
