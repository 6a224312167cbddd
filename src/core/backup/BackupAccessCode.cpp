/*
 * Looks up the access code in backup.ini at every call and compares a whole command line with it.
 */
#include "backup/BackupAccessCode.h"

#include "app/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace quorvel::backup {

QString backupAccessCode(const QString& dataDir)
{
    const QString fallback = QString::fromLatin1(kDefaultBackupAccessCode);
    const QString path = QDir(dataDir).filePath(QString::fromLatin1(kBackupIniFile));
    if (!QFileInfo(path).isFile())
        return fallback;
    const QSettings ini(path, QSettings::IniFormat);
    const QString code = ini.value(QStringLiteral("BackupAccessCode")).toString().trimmed();
    if (code.isEmpty())
        return fallback;
    // Exactly 18 ASCII digits pass; 17 digits, or 18 with a space among them, give a warning and
    // the fallback.
    static const QRegularExpression eighteenDigits(QStringLiteral("^[0-9]{18}$"));
    if (!eighteenDigits.match(code).hasMatch()) {
        qCWarning(lcApp).noquote() << path
                                   << ": BackupAccessCode is not 18 decimal digits; the shipped code holds";
        return fallback;
    }
    return code;
}

bool isAccessCode(const QString& commandLine, const QString& dataDir)
{
    // The command line is not trimmed as the ini value is, so one extra space makes the comparison
    // fail.
    return commandLine == backupAccessCode(dataDir);
}

} // namespace quorvel::backup
