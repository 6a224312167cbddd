/*
 * Reads and writes the three network module keys through the key constants of the header, so a
 * key's place and fallback are given once. An absent file leaves the member defaults silently; one
 * that exists but cannot be read leaves them with a warning.
 */
#include "setup/NetModuleSettings.h"

#include "setup/SetupLog.h"

#include <QSettings>

namespace quorvel::setup {

NetModuleSettings NetModuleSettings::read(const QString& dataDir)
{
    NetModuleSettings s;
    const IniFile ini(dataDir, kFileName, lcSetup);
    if (!ini.exists())
        return s;
    if (!ini.readable()) {
        qCWarning(lcSetup).noquote() << "netmodule.ini cannot be read; using the defaults";
        return s;
    }
    s.broadcastAddress = ini.read(kBroadcastAddress);
    s.modulePort = ini.read(kModulePort);
    s.localPort = ini.read(kLocalPort);
    return s;
}

bool NetModuleSettings::write(const QString& dataDir) const
{
    QSettings ini(IniFile::pathOf(dataDir, kFileName), QSettings::IniFormat);
    ini.setValue(kBroadcastAddress.path(), broadcastAddress);
    ini.setValue(kModulePort.path(), modulePort);
    ini.setValue(kLocalPort.path(), localPort);
    // Writes the values out now, so that the status returned below covers the file access too.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace quorvel::setup
