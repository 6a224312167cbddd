#include "central/CentralStore.h"

#include "db/PostgresConnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

namespace quorvel::central {

namespace {

// Serialises the creation and upgrade of the central structure among the
// shippers of all sites (a transaction-scoped advisory lock).
constexpr qint64 kSchemaLockKey = 0x51756f7276656cLL; // "Quorvel"

QString errorText(const QSqlError& e)
{
    return db::postgresErrorText(e);
}

// One step of the central structure, frozen once released.
struct Step {
    int to;
    QStringList statements;
};

const std::vector<Step>& steps()
{
    static const std::vector<Step> all = {
        { 1,
            { QStringLiteral(
                  "CREATE TABLE bill (site text NOT NULL, id bigint NOT NULL, caller text, acc text, "
                  "recver text, dest text, tshcls smallint, starttime timestamp(0), timelen integer, "
                  "inf text, feeratio numeric(19,4), total numeric(19,4), "
                  "paid boolean NOT NULL DEFAULT false, "
                  "shipped_at timestamptz NOT NULL DEFAULT now(), PRIMARY KEY (site, id))"),
                // Head office asks by site and period, by caller, and by
                // period across all sites.
                QStringLiteral("CREATE INDEX bill_site_starttime ON bill (site, starttime)"),
                QStringLiteral("CREATE INDEX bill_site_caller ON bill (site, caller)"),
                QStringLiteral("CREATE INDEX bill_starttime ON bill (starttime)"),
                QStringLiteral("CREATE TABLE quorvel_site (site text PRIMARY KEY, "
                               "last_shipped timestamptz NOT NULL)") } },
    };
    return all;
}

// Elements of a PostgreSQL array literal: NULL, or the value in double
// quotes with its backslashes and quotes escaped. The whole literal then
// travels as one bound text value.
QString textElement(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    QString text = v.toString();
    text.replace(QStringLiteral("\\"), QStringLiteral("\\\\"))
        .replace(QStringLiteral("\""), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString numberElement(const QVariant& v)
{
    return v.isNull() ? QStringLiteral("NULL") : QString::number(v.toLongLong());
}

// Ten-thousandths as exact decimal text ("-1.5000").
QString moneyElement(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    const qint64 units = v.toLongLong();
    const quint64 magnitude = units < 0 ? quint64(-(units + 1)) + 1 : quint64(units);
    return (units < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 10000)
        + QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
}

template <typename Fn> QString arrayLiteral(const std::vector<const CentralTicket*>& rows, Fn element)
{
    QString out;
    out.reserve(int(rows.size()) * 12);
    out += QLatin1Char('{');
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        out += element(*rows[i]);
    }
    out += QLatin1Char('}');
    return out;
}

} // namespace

CentralStore::CentralStore(
    CentralSettings settings, std::optional<QString> password, int connectTimeoutSeconds)
    : m_settings(std::move(settings))
    , m_password(std::move(password))
    , m_connectTimeout(std::max(2, connectTimeoutSeconds))
    , m_name(QStringLiteral("central-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{ }

CentralStore::~CentralStore()
{
    disconnect();
}

bool CentralStore::driverAvailable()
{
    return QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"));
}

QSqlDatabase CentralStore::database() const
{
    return QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false) : QSqlDatabase();
}

void CentralStore::disconnect()
{
    m_connected = false;
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool CentralStore::fail(const QString& what, const QString& why, QString& error)
{
    error = what + QStringLiteral(": ") + why;
    // Closed now, removed at the next connect() or at the end, when no
    // query of it is left.
    m_connected = false;
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::database(m_name, false).close();
    return false;
}

bool CentralStore::connect(QString& error)
{
    disconnect();
    if (!driverAvailable()) {
        error = QStringLiteral("Qt's PostgreSQL driver QPSQL is not installed (Debian: libqt6sql6-psql)");
        return false;
    }
    if (const QString why = m_settings.problem(); !why.isEmpty()) {
        error = QStringLiteral("central.ini: ") + why;
        return false;
    }
    db::PostgresEndpoint endpoint;
    endpoint.host = m_settings.host;
    endpoint.port = m_settings.port;
    endpoint.database = m_settings.database;
    endpoint.user = m_settings.user;
    endpoint.password = m_password;
    endpoint.sslMode = m_settings.sslMode;
    endpoint.sslRootCert = m_settings.sslRootCert;
    // A central store that does not answer must not hold the shipper for
    // long: a bounded connect, and keepalives and a user timeout so that a
    // link that dies under an open transaction is noticed in seconds.
    const QStringList options = { QStringLiteral("connect_timeout=%1").arg(m_connectTimeout),
        QStringLiteral("application_name=quorvel-ship-") + m_settings.site, QStringLiteral("keepalives=1"),
        QStringLiteral("keepalives_idle=10"), QStringLiteral("keepalives_interval=3"),
        QStringLiteral("keepalives_count=3"), QStringLiteral("tcp_user_timeout=%1").arg(30000) };
    QString why;
    if (!db::openPostgres(m_name, endpoint, options, why))
        return fail(QStringLiteral("cannot connect to ") + m_settings.uri(), why, error);
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    m_connected = true;
    {
        // The server's notices ("already exists, skipping") are not news.
        QSqlQuery q(db);
        q.exec(QStringLiteral("SET client_min_messages TO warning"));
    }
    return migrate(error);
}

bool CentralStore::migrate(QString& error)
{
    QSqlDatabase db = database();
    if (!db.transaction())
        return fail(QStringLiteral("cannot begin"), errorText(db.lastError()), error);
    QSqlQuery q(db);
    auto run = [&](const QString& sql) {
        if (q.exec(sql))
            return true;
        error = sql.left(60) + QStringLiteral(": ") + errorText(q.lastError());
        return false;
    };
    auto abandon = [&] {
        const QString why = error;
        db.rollback();
        return fail(QStringLiteral("cannot set up the central tables"), why, error);
    };
    if (!q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)")))
        return abandon();
    q.addBindValue(kSchemaLockKey);
    if (!q.exec()) {
        error = errorText(q.lastError());
        return abandon();
    }
    if (!run(QStringLiteral("CREATE TABLE IF NOT EXISTS quorvel_schema (version integer NOT NULL)"))
        || !run(QStringLiteral("SELECT max(version) FROM quorvel_schema")))
        return abandon();
    const int version = q.next() && !q.value(0).isNull() ? q.value(0).toInt() : 0;
    if (version > kSchemaVersion) {
        db.rollback();
        return fail(QStringLiteral("the central tables are of version %1, newer than version %2 this "
                                   "quorvel-ship knows; install the newer program at this site")
                        .arg(version)
                        .arg(kSchemaVersion),
            QStringLiteral("nothing shipped"), error);
    }
    for (const Step& step : steps()) {
        if (step.to <= version)
            continue;
        for (const QString& s : step.statements) {
            if (!run(s))
                return abandon();
        }
    }
    if (version < kSchemaVersion) {
        if (!run(QStringLiteral("DELETE FROM quorvel_schema")))
            return abandon();
        if (!q.prepare(QStringLiteral("INSERT INTO quorvel_schema (version) VALUES (?)")))
            return abandon();
        q.addBindValue(kSchemaVersion);
        if (!q.exec()) {
            error = errorText(q.lastError());
            return abandon();
        }
    }
    q.finish();
    if (!db.commit())
        return fail(QStringLiteral("cannot set up the central tables"), errorText(db.lastError()), error);
    return true;
}

bool CentralStore::apply(const std::vector<CentralChange>& changes, QString& error)
{
    if (!m_connected) {
        error = QStringLiteral("not connected");
        return false;
    }
    QSqlDatabase db = database();
    if (!db.transaction())
        return fail(QStringLiteral("cannot begin"), errorText(db.lastError()), error);
    auto abandon = [&](const QSqlQuery& q) {
        const QString why = errorText(q.lastError());
        db.rollback();
        return fail(QStringLiteral("cannot write the central tickets"), why, error);
    };
    const QString site = m_settings.site;

    // One statement for the rows, one for the removals, each taking the
    // batch as arrays: a batch is a few round trips and a short statement
    // the server parses once, however many tickets it holds.
    std::vector<const CentralTicket*> rows;
    QStringList removed;
    for (const CentralChange& c : changes) {
        if (c.remove)
            removed << QString::number(c.id);
        else
            rows.push_back(&c.row);
    }
    if (!rows.empty()) {
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral(
                "INSERT INTO bill (site, id, caller, acc, recver, dest, tshcls, starttime, timelen, inf, "
                "feeratio, total, paid) SELECT CAST(? AS text), u.* FROM unnest(CAST(? AS bigint[]), "
                "CAST(? AS text[]), CAST(? AS text[]), CAST(? AS text[]), CAST(? AS text[]), "
                "CAST(? AS smallint[]), CAST(? AS timestamp[]), CAST(? AS integer[]), CAST(? AS text[]), "
                "CAST(? AS numeric[]), CAST(? AS numeric[]), CAST(? AS boolean[])) AS u "
                "ON CONFLICT (site, id) DO UPDATE SET caller = EXCLUDED.caller, acc = EXCLUDED.acc, "
                "recver = EXCLUDED.recver, dest = EXCLUDED.dest, tshcls = EXCLUDED.tshcls, "
                "starttime = EXCLUDED.starttime, timelen = EXCLUDED.timelen, inf = EXCLUDED.inf, "
                "feeratio = EXCLUDED.feeratio, total = EXCLUDED.total, paid = EXCLUDED.paid, "
                "shipped_at = now()")))
            return abandon(q);
        using Field = QVariant CentralTicket::*;
        auto texts = [&](Field f) {
            return arrayLiteral(rows, [f](const CentralTicket& t) { return textElement(t.*f); });
        };
        auto numbers = [&](Field f) {
            return arrayLiteral(rows, [f](const CentralTicket& t) { return numberElement(t.*f); });
        };
        auto money = [&](Field f) {
            return arrayLiteral(rows, [f](const CentralTicket& t) { return moneyElement(t.*f); });
        };
        q.addBindValue(site);
        q.addBindValue(arrayLiteral(rows, [](const CentralTicket& t) { return QString::number(t.ID); }));
        q.addBindValue(texts(&CentralTicket::Caller));
        q.addBindValue(texts(&CentralTicket::Acc));
        q.addBindValue(texts(&CentralTicket::Recver));
        q.addBindValue(texts(&CentralTicket::Dest));
        q.addBindValue(numbers(&CentralTicket::TShCls));
        q.addBindValue(texts(&CentralTicket::StartTime));
        q.addBindValue(numbers(&CentralTicket::TimeLen));
        q.addBindValue(texts(&CentralTicket::Inf));
        q.addBindValue(money(&CentralTicket::Feeratio));
        q.addBindValue(money(&CentralTicket::Total));
        q.addBindValue(arrayLiteral(
            rows, [](const CentralTicket& t) { return t.Paid ? QStringLiteral("t") : QStringLiteral("f"); }));
        if (!q.exec())
            return abandon(q);
    }
    if (!removed.isEmpty()) {
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral(
                "DELETE FROM bill WHERE site = CAST(? AS text) AND id = ANY (CAST(? AS bigint[]))")))
            return abandon(q);
        q.addBindValue(site);
        q.addBindValue(QString(QLatin1Char('{') + removed.join(QLatin1Char(',')) + QLatin1Char('}')));
        if (!q.exec())
            return abandon(q);
    }
    {
        QSqlQuery q(db);
        if (!q.prepare(
                QStringLiteral("INSERT INTO quorvel_site (site, last_shipped) VALUES (CAST(? AS text), "
                               "now()) ON CONFLICT (site) DO UPDATE SET last_shipped = now()")))
            return abandon(q);
        q.addBindValue(site);
        if (!q.exec())
            return abandon(q);
    }
    if (!db.commit())
        return fail(QStringLiteral("cannot commit the central tickets"), errorText(db.lastError()), error);
    return true;
}

} // namespace quorvel::central
