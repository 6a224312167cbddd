#include "setup/NetModuleSettings.h"

#include "setup/SetupLog.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>

namespace quorvel::setup {

namespace {

QString iniPath(const QString& dataDir)
{
    return QDir(dataDir).filePath(QString::fromLatin1(NetModuleSettings::kFileName));
}

quint16 portValue(const QSettings& ini, const QString& key, quint16 fallback, int lowest)
{
    if (!ini.contains(key))
        return fallback;
    bool ok = false;
    const int v = ini.value(key).toString().trimmed().toInt(&ok);
    if (!ok || v < lowest || v > 65535) {
        qCWarning(lcSetup).noquote() << "netmodule.ini:" << key << "=" << ini.value(key).toString()
                                     << "is no port; using" << fallback;
        return fallback;
    }
    return quint16(v);
}

} // namespace

NetModuleSettings NetModuleSettings::read(const QString& dataDir)
{
    NetModuleSettings s;
    const QString path = iniPath(dataDir);
    if (!QFileInfo::exists(path))
        return s;
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        qCWarning(lcSetup).noquote() << "netmodule.ini cannot be read; using the defaults";
        return s;
    }
    ini.beginGroup(QStringLiteral("NetModule"));
    const QString address = ini.value(QStringLiteral("BroadcastAddress")).toString().trimmed();
    if (!address.isEmpty()) {
        if (QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol)
            s.broadcastAddress = address;
        else
            qCWarning(lcSetup).noquote() << "netmodule.ini: BroadcastAddress =" << address
                                         << "is no IPv4 address; using" << s.broadcastAddress;
    }
    s.modulePort = portValue(ini, QStringLiteral("ModulePort"), s.modulePort, 1);
    s.localPort = portValue(ini, QStringLiteral("LocalPort"), s.localPort, 0);
    return s;
}

bool NetModuleSettings::write(const QString& dataDir) const
{
    QSettings ini(iniPath(dataDir), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("NetModule"));
    ini.setValue(QStringLiteral("BroadcastAddress"), broadcastAddress);
    ini.setValue(QStringLiteral("ModulePort"), modulePort);
    ini.setValue(QStringLiteral("LocalPort"), localPort);
    ini.endGroup();
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace quorvel::setup
