#include "central/CentralSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

namespace quorvel::central {

namespace {

const QStringList kSslModes = { QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
    QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full") };

QString settingsPath(const QString& dataDir)
{
    return QDir(dataDir).filePath(QString::fromLatin1(kSettingsFileName));
}

} // namespace

CentralSettings CentralSettings::load(const QString& dataDir)
{
    CentralSettings s;
    const QString path = settingsPath(dataDir);
    if (!QFileInfo::exists(path))
        return s;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("central"));
    s.enabled = ini.value(QStringLiteral("enabled"), false).toBool();
    s.host = ini.value(QStringLiteral("host")).toString();
    s.port = ini.value(QStringLiteral("port"), 5432).toInt();
    s.database = ini.value(QStringLiteral("database")).toString();
    s.user = ini.value(QStringLiteral("user")).toString();
    s.sslMode = ini.value(QStringLiteral("sslmode"), QStringLiteral("prefer")).toString();
    s.sslRootCert = ini.value(QStringLiteral("sslrootcert")).toString();
    s.site = ini.value(QStringLiteral("site")).toString();
    return s;
}

bool CentralSettings::save(const QString& dataDir) const
{
    QSettings ini(settingsPath(dataDir), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("central"));
    ini.setValue(QStringLiteral("enabled"), enabled);
    ini.setValue(QStringLiteral("host"), host);
    ini.setValue(QStringLiteral("port"), port);
    ini.setValue(QStringLiteral("database"), database);
    ini.setValue(QStringLiteral("user"), user);
    ini.setValue(QStringLiteral("sslmode"), sslMode);
    if (sslRootCert.isEmpty())
        ini.remove(QStringLiteral("sslrootcert"));
    else
        ini.setValue(QStringLiteral("sslrootcert"), sslRootCert);
    ini.setValue(QStringLiteral("site"), site);
    ini.endGroup();
    ini.sync();
    return ini.status() == QSettings::NoError;
}

std::optional<CentralSettings> CentralSettings::fromUri(const QString& text, QString& error)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid()
        || (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres"))) {
        error = QStringLiteral("not a postgresql://user@host:port/database URI: %1").arg(text);
        return std::nullopt;
    }
    if (!url.password().isEmpty()) {
        error = QStringLiteral("the URI holds a password; put it into central.pass (mode 0600) or "
                               "PGPASSFILE instead, never on a command line");
        return std::nullopt;
    }
    CentralSettings s;
    s.enabled = true;
    s.host = url.host();
    s.port = url.port(5432);
    s.user = url.userName();
    s.database = url.path().mid(1);
    if (s.host.isEmpty() || s.user.isEmpty() || s.database.isEmpty()
        || s.database.contains(QLatin1Char('/'))) {
        error = QStringLiteral("the URI must name a user, a host and a database: %1").arg(text);
        return std::nullopt;
    }
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("sslmode"))
            s.sslMode = value;
        else if (key == QLatin1String("sslrootcert"))
            s.sslRootCert = value;
        else {
            error = QStringLiteral("unknown URI parameter %1 (sslmode and sslrootcert are known)").arg(key);
            return std::nullopt;
        }
    }
    const QString why = [&] {
        CentralSettings probe = s;
        probe.site = QStringLiteral("x");
        return probe.problem();
    }();
    if (!why.isEmpty()) {
        error = why;
        return std::nullopt;
    }
    return s;
}

QString CentralSettings::uri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(user);
    url.setHost(host);
    url.setPort(port);
    url.setPath(QLatin1Char('/') + database);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sslmode"), sslMode);
    if (!sslRootCert.isEmpty())
        query.addQueryItem(QStringLiteral("sslrootcert"), sslRootCert);
    url.setQuery(query);
    return url.toString();
}

bool CentralSettings::isValidSite(const QString& site)
{
    // Anchored on the whole text: "$" alone would also match before a final
    // newline and let "west\n" through.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]{1,32}")));
    return re.match(site).hasMatch();
}

QString CentralSettings::problem() const
{
    if (host.isEmpty())
        return QStringLiteral("no host");
    if (port <= 0 || port > 65535)
        return QStringLiteral("bad port %1").arg(port);
    if (database.isEmpty())
        return QStringLiteral("no database");
    if (user.isEmpty())
        return QStringLiteral("no user");
    if (!kSslModes.contains(sslMode))
        return QStringLiteral("unknown sslmode %1 (one of %2)")
            .arg(sslMode, kSslModes.join(QLatin1Char(' ')));
    if (!isValidSite(site))
        return QStringLiteral("bad site name \"%1\" (1-32 letters, digits, '.', '_' or '-')").arg(site);
    return QString();
}

std::optional<QString> readPassword(const QString& dataDir, QString& error)
{
    error.clear();
    const QString path = QDir(dataDir).filePath(QString::fromLatin1(kPasswordFileName));
    QFile f(path);
    if (!f.exists())
        return std::nullopt;
#ifdef Q_OS_UNIX
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (f.permissions() & others) {
        error = QStringLiteral("%1 may be read by other accounts; chmod 600 it").arg(path);
        return std::nullopt;
    }
#endif
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    QByteArray line = f.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace quorvel::central
