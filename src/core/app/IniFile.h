#pragma once

#include <QLoggingCategory>
#include <QSettings>
#include <QString>
#include <QtGlobal>
#include <memory>

namespace quorvel {

// Keys of the INI files of the data directory. The type of a key says what
// its value is and how it is checked, so a port is never read as a text or
// an address as a port: IniFile::read takes each type and gives its own.

// A UDP or TCP port from lowest to 65535.
struct IniPortKey {
    const char* group;
    const char* name;
    quint16 fallback;
    int lowest;

    QString path() const { return QString::fromLatin1(group) + QLatin1Char('/') + QString::fromLatin1(name); }
};

// An IPv4 address in dotted form.
struct IniIpv4Key {
    const char* group;
    const char* name;
    const char* fallback;

    QString path() const { return QString::fromLatin1(group) + QLatin1Char('/') + QString::fromLatin1(name); }
};

// A text that must not be empty, its name in any case and in any group (a
// file a person writes by hand, with or without a [General] line).
struct IniTextKey {
    QString name;
    QString fallback;
};

// Reads the keys of one INI file of the data directory. A missing file, or a
// key that is missing or empty, gives the key's fallback; a value that does
// not pass the key's check gives the fallback and a log line naming the file,
// the key and the value.
class IniFile {
public:
    using Category = const QLoggingCategory& (*)();

    IniFile(const QString& dataDir, const char* fileName, Category log);

    bool exists() const { return m_ini != nullptr; }
    // False when the file exists but cannot be read or parsed.
    bool readable() const;

    quint16 read(const IniPortKey& key) const;
    QString read(const IniIpv4Key& key) const;
    QString read(const IniTextKey& key) const;

    // The whole path of a file of the data directory.
    static QString pathOf(const QString& dataDir, const char* fileName);

private:
    QString m_fileName;
    Category m_log;
    std::unique_ptr<QSettings> m_ini; // null when there is no file
};

} // namespace quorvel
