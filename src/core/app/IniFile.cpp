#include "app/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>

namespace quorvel {

QString IniFile::pathOf(const QString& dataDir, const char* fileName)
{
    return QDir(dataDir).filePath(QString::fromLatin1(fileName));
}

IniFile::IniFile(const QString& dataDir, const char* fileName, Category log)
    : m_fileName(QString::fromLatin1(fileName))
    , m_log(log)
{
    const QString path = pathOf(dataDir, fileName);
    if (QFileInfo::exists(path))
        m_ini = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

bool IniFile::readable() const
{
    return !m_ini || m_ini->status() == QSettings::NoError;
}

quint16 IniFile::read(const IniPortKey& key) const
{
    const QString path = key.path();
    if (!m_ini || !m_ini->contains(path))
        return key.fallback;
    const QString text = m_ini->value(path).toString();
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < key.lowest || v > 65535) {
        qCWarning(m_log).noquote() << m_fileName + QLatin1Char(':') << key.name << "=" << text
                                   << "is no port; using" << key.fallback;
        return key.fallback;
    }
    return quint16(v);
}

QString IniFile::read(const IniIpv4Key& key) const
{
    const QString fallback = QString::fromLatin1(key.fallback);
    if (!m_ini)
        return fallback;
    const QString text = m_ini->value(key.path()).toString().trimmed();
    if (text.isEmpty())
        return fallback;
    if (QHostAddress(text).protocol() != QAbstractSocket::IPv4Protocol) {
        qCWarning(m_log).noquote() << m_fileName + QLatin1Char(':') << key.name << "=" << text
                                   << "is no IPv4 address; using" << fallback;
        return fallback;
    }
    return text;
}

QString IniFile::read(const IniTextKey& key) const
{
    if (!m_ini)
        return key.fallback;
    const QStringList keys = m_ini->allKeys();
    for (const QString& k : keys) {
        if (k.section(QLatin1Char('/'), -1).compare(key.name, Qt::CaseInsensitive) != 0)
            continue;
        const QString text = m_ini->value(k).toString().trimmed();
        if (text.isEmpty()) {
            qCWarning(m_log).noquote()
                << m_fileName << "maps" << key.name << "to nothing; using" << key.fallback;
            return key.fallback;
        }
        return text;
    }
    return key.fallback;
}

} // namespace quorvel
