/*
 * Moves the settings of a PostgreSQL connection between the "central" group of an ini file, a URI
 * and a CentralSettings value, and checks them. load and save pass values on without judging them,
 * so problem() has to be asked before loaded values are relied on, while fromUri runs
 * connectionProblem itself and returns nothing when it finds fault. The password stays out of both
 * the ini group and the URI: readPassword takes it from its own file in the data directory.
 */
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

template <typename T> T read(const QSettings& ini, const CentralKey<T>& key)
{
    // The fallback stands in only for a missing key. Text that does not convert gives T's zero
    // value instead: a port of "abc" is read as 0, which connectionProblem then refuses.
    return ini.value(QLatin1String(key.name), QVariant::fromValue(key.fallback)).template value<T>();
}

// A switch as a person writes it (true/false, yes/no, on/off, 1/0, any
// case); anything else is the default: "enabled=nein" leaves shipping off
// rather than turning it on as any other text would.
template <> bool read(const QSettings& ini, const CentralKey<bool>& key)
{
    const QVariant v = ini.value(QLatin1String(key.name));
    // Values parsed from an ini file arrive as text, so the word lists below usually decide. A
    // missing key gives empty text, matches neither list and ends at the fallback.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    for (const char* yes : { "true", "yes", "on", "1" }) {
        if (text == QLatin1String(yes))
            return true;
    }
    for (const char* no : { "false", "no", "off", "0" }) {
        if (text == QLatin1String(no))
            return false;
    }
    return key.fallback;
}

template <typename T> void write(QSettings& ini, const CentralKey<T>& key, const T& value)
{
    ini.setValue(QLatin1String(key.name), QVariant::fromValue(value));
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
    s.enabled = read(ini, centralkey::enabled);
    s.host = read(ini, centralkey::host);
    s.port = read(ini, centralkey::port);
    s.database = read(ini, centralkey::database);
    s.user = read(ini, centralkey::user);
    s.sslMode = read(ini, centralkey::sslMode);
    s.sslRootCert = read(ini, centralkey::sslRootCert);
    s.site = read(ini, centralkey::site);
    return s;
}

bool CentralSettings::save(const QString& dataDir) const
{
    QSettings ini(settingsPath(dataDir), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("central"));
    write(ini, centralkey::enabled, enabled);
    write(ini, centralkey::host, host);
    write(ini, centralkey::port, port);
    write(ini, centralkey::database, database);
    write(ini, centralkey::user, user);
    write(ini, centralkey::sslMode, sslMode);
    // An empty path removes the key, so that a certificate named by an earlier save does not stay
    // in force.
    if (sslRootCert.isEmpty())
        ini.remove(QLatin1String(centralkey::sslRootCert.name));
    else
        write(ini, centralkey::sslRootCert, sslRootCert);
    write(ini, centralkey::site, site);
    ini.endGroup();
    // QSettings writes lazily. Without the sync the status would be asked before the file is
    // written, and a full disk or a read-only folder would go unnoticed.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

// Sets error only on failure and leaves it untouched otherwise, so the returned optional is what
// tells success.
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
    // 5432 is used when the URI names no port.
    s.port = url.port(5432);
    s.user = url.userName();
    // The path begins with the slash that follows the host: "/calls" gives "calls". A second
    // slash, as in "/calls/x", stays in the name and is refused below.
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
            // Refused rather than skipped: a misspelt "sslmod=verify-full" would otherwise be
            // dropped and the connection made with the default mode.
            error = QStringLiteral("unknown URI parameter %1 (sslmode and sslrootcert are known)").arg(key);
            return std::nullopt;
        }
    }
    // Only the connection is checked, not problem(), because a URI carries no site name; the
    // caller has to set the site itself.
    if (const QString why = s.connectionProblem(); !why.isEmpty()) {
        error = why;
        return std::nullopt;
    }
    return s;
}

// Gives the connection part only: enabled and site are not in the result. The sslmode is always
// written out, so the reader of the URI does not depend on a default.
QString CentralSettings::uri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(user);
    url.setHost(host);
    url.setPort(port);
    // QUrl needs the leading slash: a path without one is invalid after a host. fromUri cuts it
    // off again.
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
    // The connection comes first, and only the first problem found is reported; an empty string
    // means there is none.
    if (const QString why = connectionProblem(); !why.isEmpty())
        return why;
    if (!isValidSite(site))
        return QStringLiteral("bad site name \"%1\" (1-32 letters, digits, '.', '_' or '-')").arg(site);
    return QString();
}

QString CentralSettings::connectionProblem() const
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
    return QString();
}

// Has three outcomes: a password, no file (nullopt with error empty), and a file that may not or
// cannot be read (nullopt with error set). A caller must look at error to tell the last two apart.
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
    // One bit for group or others is enough to refuse: 0640 fails on the group's read bit, 0600
    // passes. The test comes before the file is opened, so a refused file is never read.
    if (f.permissions() & others) {
        error = QStringLiteral("%1 may be read by other accounts; chmod 600 it").arg(path);
        return std::nullopt;
    }
#endif
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    // Only the first line counts, and at most 4096 bytes of it; anything after it in the file is
    // ignored.
    QByteArray line = f.readLine(4096);
    // Takes off "\n" and "\r\n" alike. Spaces are kept, since they may belong to the password. An
    // empty file yields an empty password, not nullopt.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace quorvel::central
