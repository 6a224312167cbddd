#include "central/CentralStore.h"

#include "db/PostgresBinaryRows.h"
#include "db/PostgresConnection.h"
#include "db/PostgresCopy.h"
#include "db/SqlErrorText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <limits>
#include <optional>

namespace quorvel::central {

namespace {

// Serialises the creation and upgrade of the central structure among the
// shippers of all sites (a transaction-scoped advisory lock).
constexpr qint64 kSchemaLockKey = 0x51756f7276656cLL; // "Quorvel"

// How much longer than the server's own statement_timeout the shipper waits
// for an answer before it cuts the connection: the server's timeout, with
// its clearer message, comes first whenever the server still runs.
constexpr int kAnswerGraceMs = 5000;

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
        { 2,
            { QStringLiteral(
                  "CREATE TABLE alert (site text NOT NULL, id bigint NOT NULL, ticket_id bigint NOT NULL, "
                  "rule text NOT NULL, raised_at timestamp(0), text text NOT NULL, "
                  "acknowledged boolean NOT NULL DEFAULT false, acknowledged_at timestamp(0), "
                  "acknowledged_by text, shipped_at timestamptz NOT NULL DEFAULT now(), "
                  "PRIMARY KEY (site, id))"),
                // Head office looks for the alerts of a ticket, and for the
                // newest across all sites.
                QStringLiteral("CREATE INDEX alert_site_ticket ON alert (site, ticket_id)"),
                QStringLiteral("CREATE INDEX alert_raised_at ON alert (raised_at)") } },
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

template <typename Row, typename Fn> QString arrayLiteral(const std::vector<const Row*>& rows, Fn element)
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

// The session's table a batch is copied into before one statement moves it
// into bill; emptied by every commit (and by a rollback, which undoes the
// copy).
const char* const kBatchTableSql
    = "CREATE TEMPORARY TABLE quorvel_batch (id bigint, caller text, acc text, recver text, dest text, "
      "tshcls smallint, starttime timestamp(0), timelen integer, inf text, feeratio numeric(19,4), "
      "total numeric(19,4), paid boolean) ON COMMIT DELETE ROWS";
const char* const kBatchColumns
    = "id, caller, acc, recver, dest, tshcls, starttime, timelen, inf, feeratio, total, paid";

// The rows in COPY's binary format, in kBatchColumns' order, each after the
// site when one is given. A type or a duration that does not fit its
// column (smallint, integer) travels as null, as a time that is not one
// does, rather than stop the whole outbox behind one row.
QByteArray copyRows(const std::vector<const CentralTicket*>& rows, const QString& site = QString())
{
    db::PostgresBinaryRows out;
    out.reserve(qsizetype(rows.size()) * 160 + 32);
    const QByteArray siteUtf8 = site.toUtf8();
    const int fields = site.isEmpty() ? 12 : 13;
    auto text = [&out](const QVariant& v) {
        if (v.isNull())
            out.null();
        else
            out.text(v.toString());
    };
    auto fitting = [](const QVariant& v, qint64 low, qint64 high) -> std::optional<qint64> {
        if (v.isNull())
            return std::nullopt;
        const qint64 n = v.toLongLong();
        return n >= low && n <= high ? std::optional(n) : std::nullopt;
    };
    auto money = [&out](const QVariant& v) {
        if (v.isNull())
            out.null();
        else
            out.numeric4(v.toLongLong());
    };
    for (const CentralTicket* t : rows) {
        out.row(fields);
        if (!site.isEmpty())
            out.text(siteUtf8);
        out.int8(t->ID);
        text(t->Caller);
        text(t->Acc);
        text(t->Recver);
        text(t->Dest);
        if (const auto type
            = fitting(t->TShCls, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()))
            out.int2(qint16(*type));
        else
            out.null();
        if (t->StartTime.isNull() || !out.timestamp(t->StartTime.toString()))
            out.null();
        if (const auto length
            = fitting(t->TimeLen, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
            out.int4(qint32(*length));
        else
            out.null();
        text(t->Inf);
        money(t->Feeratio);
        money(t->Total);
        out.boolean(t->Paid);
    }
    return out.finish();
}

// The tickets of a batch that a straight write COPYs into bill, in the
// batch's order.
std::vector<const CentralTicket*> freshOf(const CentralBatch& batch)
{
    std::vector<const CentralTicket*> fresh;
    fresh.reserve(batch.tickets.size());
    for (const CentralChange& c : batch.tickets) {
        if (c.fresh && !c.remove)
            fresh.push_back(&c.row);
    }
    return fresh;
}

// The site's time of shipping, one statement (the site name is of letters,
// digits, '.', '_' and '-' alone, see CentralSettings::isValidSite, and
// quoted all the same).
QString shippedStatement(const QString& site)
{
    QString literal = site;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("INSERT INTO quorvel_site (site, last_shipped) VALUES ('%1', now()) "
                          "ON CONFLICT (site) DO UPDATE SET last_shipped = now()")
        .arg(literal);
}

// Disarms the watchdog when a series of round trips ends, however it ends.
struct Disarm {
    db::PostgresWatchdog& watchdog;
    ~Disarm() { watchdog.disarm(); }
};

} // namespace

CentralStore::CentralStore(CentralSettings settings, std::optional<QString> password,
    int connectTimeoutSeconds, int statementTimeoutSeconds)
    : m_settings(std::move(settings))
    , m_password(std::move(password))
    , m_connectTimeout(std::max(2, connectTimeoutSeconds))
    , m_statementTimeout(std::max(1, statementTimeoutSeconds))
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
    m_watchdog.forget();
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool CentralStore::fail(const QString& what, const QString& why, QString& error, Trouble trouble)
{
    error = what + QStringLiteral(": ") + why;
    m_trouble = trouble;
    // Closed now, removed at the next connect() or at the end, when no
    // query of it is left.
    m_connected = false;
    m_watchdog.forget();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::database(m_name, false).close();
    return false;
}

void CentralStore::expectAnswer()
{
    m_watchdog.arm(m_statementTimeout * 1000 + kAnswerGraceMs);
}

CentralStore::Trouble CentralStore::troubleOf(const QSqlError& e) const
{
    return m_watchdog.fired() || db::isServerTimeout(e) ? Trouble::NotAnswering : Trouble::Failed;
}

QString CentralStore::reasonOf(const QSqlError& e) const
{
    // Cut off by the watchdog, libpq only knows that the connection closed.
    if (m_watchdog.fired())
        return QStringLiteral("no answer within %1 s").arg(m_statementTimeout + kAnswerGraceMs / 1000);
    return db::sqlErrorText(e);
}

bool CentralStore::connect(QString& error)
{
    disconnect();
    m_trouble = Trouble::None;
    if (!driverAvailable()) {
        error = QStringLiteral("Qt's PostgreSQL driver QPSQL is not installed (Debian: libqt6sql6-psql)");
        m_trouble = Trouble::Failed;
        return false;
    }
    if (const QString why = m_settings.problem(); !why.isEmpty()) {
        error = QStringLiteral("central.ini: ") + why;
        m_trouble = Trouble::Failed;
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
    // long: a bounded connect; keepalives and a user timeout, so that a link
    // that dies under an open transaction is noticed in seconds; and below,
    // a time limit for every statement.
    const QStringList options = { QStringLiteral("connect_timeout=%1").arg(m_connectTimeout),
        QStringLiteral("application_name=quorvel-ship-") + m_settings.site, QStringLiteral("keepalives=1"),
        QStringLiteral("keepalives_idle=10"), QStringLiteral("keepalives_interval=3"),
        QStringLiteral("keepalives_count=3"), QStringLiteral("tcp_user_timeout=%1").arg(30000) };
    QString why;
    if (!db::openPostgres(m_name, endpoint, options, why))
        return fail(QStringLiteral("cannot connect to ") + m_settings.uri(), why, error,
            db::isRefusedLogin(why) ? Trouble::LoginRefused : Trouble::Unreachable);
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    m_connected = true;
    // The server gives up a statement (or its wait for a lock) after the
    // statement timeout; a server that cannot even do that is cut off by
    // the watchdog a little later.
    m_watchdog.watch(db);
    {
        QSqlQuery q(db);
        // The wait for a lock ends a little before the statement's time is
        // up, so that the message says when a lock was what held it up.
        const qint64 statementMs = qint64(m_statementTimeout) * 1000;
        const qint64 lockMs = statementMs * 9 / 10;
        expectAnswer();
        // The server's notices ("already exists, skipping") are not news.
        bool ok = q.prepare(QStringLiteral("SELECT set_config('client_min_messages', 'warning', false), "
                                           "set_config('statement_timeout', CAST(? AS text), false), "
                                           "set_config('lock_timeout', CAST(? AS text), false)"));
        if (ok) {
            q.addBindValue(QString::number(statementMs));
            q.addBindValue(QString::number(lockMs));
            expectAnswer();
            ok = q.exec();
        }
        if (ok) {
            expectAnswer();
            ok = q.exec(QString::fromLatin1(kBatchTableSql));
        }
        m_watchdog.disarm();
        if (!ok)
            return fail(QStringLiteral("cannot set up the session"), reasonOf(q.lastError()), error,
                troubleOf(q.lastError()));
    }
    return migrate(error);
}

bool CentralStore::migrate(QString& error)
{
    QSqlDatabase db = database();
    const Disarm disarm { m_watchdog }; // armed before each statement below
    expectAnswer();
    if (!db.transaction())
        return fail(
            QStringLiteral("cannot begin"), reasonOf(db.lastError()), error, troubleOf(db.lastError()));
    QSqlQuery q(db);
    // Gives the transaction up after the statement `what` failed.
    auto abandon = [&](const QString& what) {
        const QString why = what + QStringLiteral(": ") + reasonOf(q.lastError());
        const Trouble trouble = troubleOf(q.lastError());
        expectAnswer();
        db.rollback();
        return fail(QStringLiteral("cannot set up the central tables"), why, error, trouble);
    };
    auto run = [&](const QString& sql) {
        expectAnswer();
        return q.exec(sql) || abandon(sql.left(60));
    };
    const QString lockSql = QStringLiteral("SELECT pg_advisory_xact_lock(?)");
    expectAnswer();
    if (!q.prepare(lockSql))
        return abandon(lockSql);
    q.addBindValue(kSchemaLockKey);
    expectAnswer();
    if (!q.exec())
        return abandon(lockSql);
    if (!run(QStringLiteral("CREATE TABLE IF NOT EXISTS quorvel_schema (version integer NOT NULL)"))
        || !run(QStringLiteral("SELECT max(version) FROM quorvel_schema")))
        return false;
    const int version = q.next() && !q.value(0).isNull() ? q.value(0).toInt() : 0;
    if (version > kSchemaVersion) {
        expectAnswer();
        db.rollback();
        return fail(QStringLiteral("the central tables are of version %1, newer than version %2 this "
                                   "quorvel-ship knows; install the newer program at this site")
                        .arg(version)
                        .arg(kSchemaVersion),
            QStringLiteral("nothing shipped"), error, Trouble::Failed);
    }
    for (const Step& step : steps()) {
        if (step.to <= version)
            continue;
        for (const QString& s : step.statements) {
            if (!run(s))
                return false;
        }
    }
    if (version < kSchemaVersion) {
        if (!run(QStringLiteral("DELETE FROM quorvel_schema")))
            return false;
        const QString versionSql = QStringLiteral("INSERT INTO quorvel_schema (version) VALUES (?)");
        expectAnswer();
        if (!q.prepare(versionSql))
            return abandon(versionSql);
        q.addBindValue(kSchemaVersion);
        expectAnswer();
        if (!q.exec())
            return abandon(versionSql);
    }
    q.finish();
    expectAnswer();
    if (!db.commit())
        return fail(QStringLiteral("cannot set up the central tables"), reasonOf(db.lastError()), error,
            troubleOf(db.lastError()));
    return true;
}

bool CentralStore::apply(const std::vector<CentralChange>& changes, QString& error)
{
    CentralBatch batch;
    batch.tickets = changes;
    return apply(batch, error);
}

bool CentralStore::apply(const CentralBatch& batch, QString& error, const std::function<void()>& meanwhile)
{
    // meanwhile, once: by the first COPY while the server reads its rows,
    // else here at the end.
    bool ran = false;
    const std::function<void()> once = [&] {
        if (!ran && meanwhile) {
            ran = true;
            meanwhile();
        }
    };
    if (!m_connected) {
        error = QStringLiteral("not connected");
        m_trouble = Trouble::Failed;
        once();
        return false;
    }
    // Tickets first stored since the last batch are written straight into
    // bill by COPY, with nothing to resolve. Should one of them be there
    // already (its batch reached the central store, but the shipper ended
    // before it trimmed the outbox; or a second shipper of the same site),
    // that COPY fails on the key, the transaction is rolled back, and the
    // batch is written again with every row through INSERT ... ON CONFLICT.
    const bool anyFresh = std::any_of(batch.tickets.begin(), batch.tickets.end(),
        [](const CentralChange& c) { return c.fresh && !c.remove; });
    const bool straight = anyFresh && db::PostgresCopy::available(database());
    Written written = write(batch, straight, error, once);
    if (written == Written::Duplicate)
        written = write(batch, false, error, once);
    once();
    return written == Written::Done;
}

void CentralStore::prepare(CentralBatch& batch, const QString& site)
{
    batch.freshRows = copyRows(freshOf(batch), site);
}

CentralStore::Written CentralStore::write(
    const CentralBatch& batch, bool straight, QString& error, const std::function<void()>& meanwhile)
{
    const std::vector<CentralChange>& changes = batch.tickets;
    QSqlDatabase db = database();
    const Disarm disarm { m_watchdog }; // armed before each statement below
    constexpr Written failed = Written::Failed;
    const QString site = m_settings.site;
    auto abandon = [&](const QSqlQuery& q) {
        const QString why = reasonOf(q.lastError());
        const Trouble trouble = troubleOf(q.lastError());
        expectAnswer();
        db.rollback();
        fail(QStringLiteral("cannot write the central tickets"), why, error, trouble);
        return failed;
    };

    // The rows go in by COPY (new ones straight into bill, ones present
    // through the session's batch table and one INSERT ... ON CONFLICT);
    // the removals are one statement taking the batch as an array. A batch
    // is a few round trips, however many tickets it holds. (Without libpq's
    // copy calls, the rows travel as arrays in one INSERT ... SELECT FROM
    // unnest(...) ... ON CONFLICT.)
    std::vector<const CentralTicket*> rows;
    std::vector<bool> rowFresh;
    QStringList removed;
    for (const CentralChange& c : changes) {
        if (c.remove) {
            removed << QString::number(c.id);
        } else {
            rows.push_back(&c.row);
            rowFresh.push_back(c.fresh);
        }
    }
    const QString upsert
        = QStringLiteral("ON CONFLICT (site, id) DO UPDATE SET caller = EXCLUDED.caller, acc = EXCLUDED.acc, "
                         "recver = EXCLUDED.recver, dest = EXCLUDED.dest, tshcls = EXCLUDED.tshcls, "
                         "starttime = EXCLUDED.starttime, timelen = EXCLUDED.timelen, inf = EXCLUDED.inf, "
                         "feeratio = EXCLUDED.feeratio, total = EXCLUDED.total, paid = EXCLUDED.paid, "
                         "shipped_at = now()");
    const bool byCopy = !rows.empty() && db::PostgresCopy::available(db);
    // Runs a COPY; Done, Duplicate (a row of it is in the table already;
    // rolled back, the connection kept) or Failed.
    auto copyIn = [&](const QString& statement, const QByteArray& data) {
        QString why, state;
        expectAnswer();
        if (db::PostgresCopy::copyIn(db, statement, data, why, &state, meanwhile))
            return Written::Done;
        const bool fired = m_watchdog.fired();
        expectAnswer();
        const bool rolledBack = db.rollback();
        if (!fired && rolledBack && state == QLatin1String("23505")) // unique_violation
            return Written::Duplicate;
        // The server's own time limits (a statement, or its wait for a
        // lock) say that it does not answer in time, as for any statement.
        const bool timedOut
            = fired || db::isServerTimeout(QSqlError(QString(), QString(), QSqlError::StatementError, state));
        fail(QStringLiteral("cannot write the central tickets"), fired ? reasonOf(QSqlError()) : why, error,
            timedOut ? Trouble::NotAnswering : Trouble::Failed);
        return failed;
    };
    std::vector<const CentralTicket*> fresh, known;
    if (byCopy) {
        fresh.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            (straight && rowFresh[i] ? fresh : known).push_back(rows[i]);
    }
    // The transaction's BEGIN travels with its first statement: with the
    // COPY of the new tickets when there are any (the simple protocol takes
    // both at once), else on its own.
    if (fresh.empty()) {
        QSqlQuery q(db);
        expectAnswer();
        if (!q.exec(QStringLiteral("BEGIN"))) {
            fail(QStringLiteral("cannot begin"), reasonOf(q.lastError()), error, troubleOf(q.lastError()));
            return failed;
        }
    }
    if (byCopy) {
        if (!fresh.empty()) {
            // A batch of new tickets alone (the common case) is one round
            // trip: BEGIN, the COPY, the site's time of shipping and COMMIT
            // in one simple query. A failure of any of them skips the rest
            // and the transaction is rolled back below.
            const bool whole = known.empty() && removed.isEmpty() && batch.alerts.empty();
            QString statement = QStringLiteral("BEGIN; COPY bill (site, %1) FROM STDIN WITH (FORMAT binary)")
                                    .arg(QLatin1String(kBatchColumns));
            if (whole)
                statement += QStringLiteral("; ") + shippedStatement(site) + QStringLiteral("; COMMIT");
            const bool prepared = !batch.freshRows.isEmpty();
            const Written w = copyIn(statement, prepared ? batch.freshRows : copyRows(fresh, site));
            if (w != Written::Done || whole) {
                if (w == Written::Done)
                    m_trouble = Trouble::None;
                return w;
            }
        }
        if (!known.empty()) {
            if (copyIn(QStringLiteral("COPY quorvel_batch (%1) FROM STDIN WITH (FORMAT binary)")
                           .arg(QLatin1String(kBatchColumns)),
                    copyRows(known))
                != Written::Done)
                return failed; // not a key of quorvel_batch: cannot be a duplicate
            QSqlQuery q(db);
            expectAnswer();
            if (!q.prepare(QStringLiteral(
                               "INSERT INTO bill (site, %1) SELECT CAST(? AS text), %1 FROM quorvel_batch ")
                               .arg(QLatin1String(kBatchColumns))
                    + upsert))
                return abandon(q);
            q.addBindValue(site);
            expectAnswer();
            if (!q.exec())
                return abandon(q);
        }
    }
    if (!rows.empty() && !byCopy) {
        QSqlQuery q(db);
        expectAnswer();
        if (!q.prepare(
                QStringLiteral(
                    "INSERT INTO bill (site, id, caller, acc, recver, dest, tshcls, starttime, timelen, inf, "
                    "feeratio, total, paid) SELECT CAST(? AS text), u.* FROM unnest(CAST(? AS bigint[]), "
                    "CAST(? AS text[]), CAST(? AS text[]), CAST(? AS text[]), CAST(? AS text[]), "
                    "CAST(? AS smallint[]), CAST(? AS timestamp[]), CAST(? AS integer[]), CAST(? AS text[]), "
                    "CAST(? AS numeric[]), CAST(? AS numeric[]), CAST(? AS boolean[])) AS u ")
                + upsert))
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
        expectAnswer();
        if (!q.exec())
            return abandon(q);
    }
    if (!removed.isEmpty()) {
        QSqlQuery q(db);
        expectAnswer();
        if (!q.prepare(QStringLiteral(
                "DELETE FROM bill WHERE site = CAST(? AS text) AND id = ANY (CAST(? AS bigint[]))")))
            return abandon(q);
        q.addBindValue(site);
        q.addBindValue(QString(QLatin1Char('{') + removed.join(QLatin1Char(',')) + QLatin1Char('}')));
        expectAnswer();
        if (!q.exec())
            return abandon(q);
    }
    if (!batch.alerts.empty()) {
        // Alerts are few: one statement taking them as arrays.
        std::vector<const CentralAlert*> alerts;
        for (const CentralAlert& a : batch.alerts)
            alerts.push_back(&a);
        QSqlQuery q(db);
        expectAnswer();
        if (!q.prepare(QStringLiteral(
                "INSERT INTO alert (site, id, ticket_id, rule, raised_at, text, acknowledged, "
                "acknowledged_at, acknowledged_by) SELECT CAST(? AS text), u.* FROM unnest(CAST(? AS "
                "bigint[]), CAST(? AS bigint[]), CAST(? AS text[]), CAST(? AS timestamp[]), CAST(? AS "
                "text[]), CAST(? AS boolean[]), CAST(? AS timestamp[]), CAST(? AS text[])) AS u "
                "ON CONFLICT (site, id) DO UPDATE SET ticket_id = EXCLUDED.ticket_id, rule = EXCLUDED.rule, "
                "raised_at = EXCLUDED.raised_at, text = EXCLUDED.text, acknowledged = EXCLUDED.acknowledged, "
                "acknowledged_at = EXCLUDED.acknowledged_at, acknowledged_by = EXCLUDED.acknowledged_by, "
                "shipped_at = now()")))
            return abandon(q);
        q.addBindValue(site);
        q.addBindValue(arrayLiteral(alerts, [](const CentralAlert& a) { return QString::number(a.id); }));
        q.addBindValue(
            arrayLiteral(alerts, [](const CentralAlert& a) { return QString::number(a.ticketId); }));
        q.addBindValue(arrayLiteral(alerts, [](const CentralAlert& a) { return textElement(a.rule); }));
        q.addBindValue(arrayLiteral(alerts, [](const CentralAlert& a) { return textElement(a.raisedAt); }));
        q.addBindValue(arrayLiteral(alerts, [](const CentralAlert& a) { return textElement(a.text); }));
        q.addBindValue(arrayLiteral(alerts, [](const CentralAlert& a) {
            return a.acknowledged ? QStringLiteral("t") : QStringLiteral("f");
        }));
        q.addBindValue(
            arrayLiteral(alerts, [](const CentralAlert& a) { return textElement(a.acknowledgedAt); }));
        q.addBindValue(
            arrayLiteral(alerts, [](const CentralAlert& a) { return textElement(a.acknowledgedBy); }));
        expectAnswer();
        if (!q.exec())
            return abandon(q);
    }
    {
        // The site's time of shipping and the COMMIT in one round trip.
        // Should the first fail, the second is not run and the transaction
        // is rolled back.
        QSqlQuery q(db);
        expectAnswer();
        if (!q.exec(shippedStatement(site) + QStringLiteral("; COMMIT"))) {
            const QString why = reasonOf(q.lastError());
            const Trouble trouble = troubleOf(q.lastError());
            expectAnswer();
            db.rollback();
            fail(QStringLiteral("cannot commit the central tickets"), why, error, trouble);
            return failed;
        }
    }
    m_trouble = Trouble::None;
    return Written::Done;
}

} // namespace quorvel::central
