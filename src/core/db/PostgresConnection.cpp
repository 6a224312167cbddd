#include "db/PostgresConnection.h"

#include "db/SqlErrorText.h"

#include <QRegularExpression>
#include <QSqlError>

namespace quorvel::db {

namespace {

bool hasControl(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Qt hands the connect options to libpq as key=value words joined by blanks
// (a ';' becomes a blank). A value with a blank, a quote or a backslash
// would spill into the next word; an empty value makes libpq take the next
// word as the value ("sslmode= sslrootcert=..." sets sslmode to
// "sslrootcert=..."); a control character garbles the line and a NUL ends
// the whole text there. Empty when key=value is one clean word.
QString optionProblem(const QString& key, const QString& value)
{
    static const QRegularExpression keyPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z_]+")));
    if (!keyPattern.match(key).hasMatch())
        return QStringLiteral("bad connection option name \"%1\"").arg(key.simplified());
    if (value.isEmpty())
        return QStringLiteral("the connection option %1 is empty").arg(key);
    if (hasControl(value))
        return QStringLiteral("the connection option %1 holds a control character").arg(key);
    for (const QChar c : value) {
        if (c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('\\') || c == QLatin1Char(';'))
            return QStringLiteral("the connection option %1 holds a blank, a quote, a backslash or a ';'")
                .arg(key);
    }
    return QString();
}

// Empty when every option openPostgres writes is clean; else what is not.
// Host, database, user and password are quoted by Qt, but a control
// character (a NUL above all) would still cut or garble them.
QString connectionProblem(const PostgresEndpoint& endpoint, const QStringList& options)
{
    const std::pair<const char*, QString> fields[]
        = { { "host", endpoint.host }, { "database", endpoint.database }, { "user", endpoint.user },
              { "password", endpoint.password.value_or(QString()) } };
    for (const auto& [what, text] : fields) {
        if (hasControl(text))
            return QStringLiteral("the %1 holds a control character").arg(QLatin1String(what));
    }
    for (const QString& option : options) {
        const qsizetype eq = option.indexOf(QLatin1Char('='));
        const QString why = eq < 0
            ? QStringLiteral("connection option \"%1\" is not key=value").arg(option.simplified())
            : optionProblem(option.left(eq), option.mid(eq + 1));
        if (!why.isEmpty())
            return why;
    }
    if (const QString why = optionProblem(QStringLiteral("sslmode"), endpoint.sslMode); !why.isEmpty())
        return why;
    // An empty sslrootcert is not written at all: libpq's default.
    if (!endpoint.sslRootCert.isEmpty())
        return optionProblem(QStringLiteral("sslrootcert"), endpoint.sslRootCert);
    return QString();
}

} // namespace

bool isRefusedLogin(const QString& errorText)
{
    for (const char* mark : { "authentication failed", "no password supplied", "pg_hba.conf" }) {
        if (errorText.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool isServerTimeout(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("57014") || code == QLatin1String("55P03");
}

bool openPostgres(
    const QString& name, const PostgresEndpoint& endpoint, const QStringList& options, QString& error)
{
    if (const QString why = connectionProblem(endpoint, options); !why.isEmpty()) {
        error = why;
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        error = QStringLiteral("Qt's PostgreSQL driver QPSQL is not installed (Debian: libqt6sql6-psql)");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(endpoint.host);
    db.setPort(endpoint.port);
    db.setDatabaseName(endpoint.database);
    db.setUserName(endpoint.user);
    if (endpoint.password)
        db.setPassword(*endpoint.password);
    QStringList all = options;
    all << QStringLiteral("sslmode=") + endpoint.sslMode;
    if (!endpoint.sslRootCert.isEmpty())
        all << QStringLiteral("sslrootcert=") + endpoint.sslRootCert;
    db.setConnectOptions(all.join(QLatin1Char(';')));
    if (!db.open()) {
        error = sqlErrorText(db.lastError());
        return false;
    }
    return true;
}

} // namespace quorvel::db
