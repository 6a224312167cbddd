// The connection to the central store: the options written for libpq, a
// server that takes the connection and then does not answer (a lock held
// on the central table, a stopped server process), and a refused login.
#include "CentralTestSupport.h"

#include "central/CentralStore.h"
#include "db/PostgresConnection.h"

#include <QSqlDatabase>
#include <functional>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/types.h>
#endif

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Runs the connection check and quorvel-ship against a real PostgreSQL cluster, in situations
// where the server can be reached but does not serve. The first test calls db::openPostgres
// directly; the others give a SiteDir tickets in its outbox, start the shipper and bring about one
// trouble: a lock, a stopped server process or a wrong password. Progress is read from outside the
// shipper, through its collected output and the number of outbox entries left. Once the trouble
// ends, the same process has to empty the outbox, and centralRows() must then equal localRows(),
// so that no ticket is lost or doubled.
class CentralConnection : public PgSuite<CentralConnection> {
protected:
    static db::PostgresEndpoint endpoint()
    {
        db::PostgresEndpoint e;
        e.host = pg().host();
        e.port = pg().port();
        e.database = pg().database();
        e.user = pg().user();
        e.password = pg().password();
        e.sslMode = QStringLiteral("disable");
        return e;
    }

    // The central tables, made as the first shipper makes them.
    static void createCentralTables(const SiteDir& site)
    {
        central::CentralStore store(central::CentralSettings::load(site.dir()), pg().password());
        QString error;
        ASSERT_TRUE(store.connect(error)) << error.toStdString();
    }
};

// Short waits between attempts, and a statement timeout of one second.
const QStringList kQuickGiveUp = { QStringLiteral("--retry-max-ms"), QStringLiteral("300"),
    QStringLiteral("--poll-ms"), QStringLiteral("100"), QStringLiteral("--connect-timeout"),
    QStringLiteral("3"), QStringLiteral("--statement-timeout"), QStringLiteral("1") };

// The control character is passed apart from the text because a NUL inside a C string would end it
// before fromUtf8 saw the rest. withControl("sec", u'\0', "ret-never-shown") gives 19 characters:
// 3, the NUL and 15.
QString withControl(const char* before, char16_t control, const char* after)
{
    return QString::fromUtf8(before) + QChar(control) + QString::fromUtf8(after);
}

TEST_F(CentralConnection, OpenPostgresRefusesOptionsThatWouldSpillIntoTheNextOrBeCut)
{
    // One way to spoil an otherwise good connection: spoil changes either the endpoint or the
    // option list, and says is a piece of the error expected for it.
    struct Case {
        const char* name;
        std::function<void(db::PostgresEndpoint&, QStringList&)> spoil;
        const char* says;
    };
    const std::vector<Case> cases = {
        // "sslmode= sslrootcert=..." would set sslmode to "sslrootcert=...".
        { "empty sslmode", [](auto& e, auto&) { e.sslMode.clear(); }, "sslmode is empty" },
        { "sslmode with a blank", [](auto& e, auto&) { e.sslMode = QStringLiteral("disable host=x"); },
            "sslmode holds a blank" },
        { "sslmode with a NUL",
            [](auto& e, auto&) { e.sslMode = withControl("require", u'\0', " host=elsewhere"); },
            "sslmode holds a control character" },
        { "sslrootcert with a newline",
            [](auto& e, auto&) { e.sslRootCert = withControl("/etc/ssl/root.crt", u'\n', "x"); },
            "sslrootcert holds a control character" },
        { "sslrootcert with a quote", [](auto& e, auto&) { e.sslRootCert = QStringLiteral("/etc/'ssl"); },
            "sslrootcert holds a blank, a quote" },
        { "empty option value", [](auto&, auto& o) { o << QStringLiteral("application_name="); },
            "application_name is empty" },
        { "option with a tab", [](auto&, auto& o) { o << QStringLiteral("keepalives_idle=\t"); },
            "keepalives_idle holds a control character" },
        { "option with a semicolon",
            [](auto&, auto& o) { o << QStringLiteral("application_name=a;sslmode=disable"); }, "';'" },
        { "option without a value", [](auto&, auto& o) { o << QStringLiteral("keepalives"); },
            "not key=value" },
        { "option without a name", [](auto&, auto& o) { o << QStringLiteral("=5"); },
            "bad connection option name" },
        { "host with a NUL", [](auto& e, auto&) { e.host = withControl("127.0.0.1", u'\0', "evil"); },
            "the host holds a control character" },
        { "database with a newline", [](auto& e, auto&) { e.database = withControl("postgres", u'\n', ""); },
            "the database holds a control character" },
        { "user with a NUL", [](auto& e, auto&) { e.user = withControl("quorvel", u'\0', "x"); },
            "the user holds a control character" },
        { "password with a NUL",
            [](auto& e, auto&) { e.password = withControl("sec", u'\0', "ret-never-shown"); },
            "the password holds a control character" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Endpoint and options are built anew for each case, so one case's damage cannot be the
        // reason the next one is refused.
        db::PostgresEndpoint e = endpoint();
        QStringList options = { QStringLiteral("connect_timeout=5") };
        c.spoil(e, options);
        const QString name = QStringLiteral("guard-") + QString::fromUtf8(c.name);
        QString error;
        EXPECT_FALSE(db::openPostgres(name, e, options, error));
        // The piece of text names the offending setting, so a failure for another reason, such as
        // a server that is down, does not pass for a refusal.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
        // This bites in the password case, whose value ends in "never-shown" after the NUL: an
        // error that repeated only the tail would be caught too.
        EXPECT_FALSE(error.contains(QStringLiteral("never-shown"))) << "a password is never repeated";
        EXPECT_FALSE(QSqlDatabase::contains(name)) << "refused before any connection is made";
    }

    // Clean options arrive as they were written.
    db::PostgresEndpoint e = endpoint();
    e.sslRootCert = QStringLiteral("/nonexistent/root.crt"); // not read without TLS
    QString error;
    const QString name = QStringLiteral("guard-clean");
    ASSERT_TRUE(db::openPostgres(name, e,
        { QStringLiteral("connect_timeout=5"), QStringLiteral("application_name=guard-check") }, error))
        << error.toStdString();
    {
        // The server itself is asked what it received, which shows that the option came through
        // libpq whole. The block ends the query before the connection is removed below; Qt wants
        // no query or handle left on a connection at removeDatabase.
        QSqlQuery q(QSqlDatabase::database(name, false));
        ASSERT_TRUE(q.exec(QStringLiteral("SHOW application_name")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("guard-check"));
    }
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

TEST_F(CentralConnection, ALockHeldOnTheCentralTableIsReportedAndEverythingShipsOnceItIsReleased)
{
    SiteDir site(QStringLiteral("held-lock"));
    site.pointAt(pg());
    // LOCK TABLE fails on a table that does not exist, and this test has not run a shipper yet, so
    // the tables are made first.
    createCentralTables(site);
    site.storeTickets(20);

    // Another session takes the table and keeps its transaction open: every
    // write to it waits, for as long as that transaction lasts.
    const QString holderName = QStringLiteral("lock-holder");
    {
        // Opened by hand and not through withCentral(), which closes its connection after fn; that
        // would end the transaction and release the lock before the shipper met it.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), holderName);
        holder.setHostName(pg().host());
        holder.setPort(pg().port());
        holder.setUserName(pg().user());
        holder.setPassword(pg().password());
        holder.setDatabaseName(pg().database());
        ASSERT_TRUE(holder.open()) << holder.lastError().text().toStdString();
        ASSERT_TRUE(holder.transaction());
        QSqlQuery q(holder);
        // ACCESS EXCLUSIVE conflicts with every other lock mode, plain reads included, and is held
        // until the transaction ends.
        ASSERT_TRUE(q.exec(QStringLiteral("LOCK TABLE bill IN ACCESS EXCLUSIVE MODE")))
            << q.lastError().text().toStdString();
    }
    // Looks the connection up by name at each use, so no handle stays behind to trouble
    // removeDatabase. The false keeps Qt from reopening a connection that is closed.
    auto holder = [&] { return QSqlDatabase::database(holderName, false); };

    ShipProcess ship;
    ASSERT_TRUE(ship.start(site.dir(), kQuickGiveUp));
    ASSERT_TRUE(waitFor(
        [&] {
            // output() keeps everything read so far, so the two texts may arrive at different
            // polls and still both be found.
            return ship.output().contains(QStringLiteral("central store not answering"))
                && ship.output().contains(QStringLiteral("backlog 20; next try in"));
        },
        90000))
        << ship.output().toStdString();
    EXPECT_TRUE(ship.running()) << "it keeps trying";
    EXPECT_EQ(site.outbox(), 20) << "nothing leaves the outbox while the store does not answer";
    {
        QSqlQuery q(holder()); // the only session that can read the table now
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM bill WHERE site = 'held-lock'")) && q.next());
        EXPECT_EQ(q.value(0).toLongLong(), 0);
    }

    // Ending the transaction releases the lock. The shipper is not restarted: its own next attempt
    // has to get through.
    EXPECT_TRUE(holder().rollback());
    holder().close();
    QSqlDatabase::removeDatabase(holderName);
    ASSERT_TRUE(waitFor([&] { return site.outbox() == 0; }, 90000)) << ship.output().toStdString();
    EXPECT_TRUE(ship.terminate());
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
}

#ifdef Q_OS_UNIX
// Sends SIGCONT to a stopped process when the test ends, however it ends.
struct Resume {
    // Stays 0 until a process has really been stopped. The check in the destructor matters, since
    // kill() with pid 0 signals the caller's whole process group.
    pid_t pid = 0;
    ~Resume()
    {
        if (pid > 0)
            ::kill(pid, SIGCONT);
    }
};
#endif

TEST_F(CentralConnection, AStoppedServerProcessIsReportedAndEverythingShipsWhenTheServerAnswersAgain)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "stops a process with SIGSTOP";
#else
    SiteDir site(QStringLiteral("stopped-backend"));
    site.pointAt(pg());
    site.storeTickets(10);
    ShipProcess ship;
    ASSERT_TRUE(ship.start(site.dir(), kQuickGiveUp));
    // The first ten tickets must be through before the lookup below, so that the shipper's session
    // exists and has a server process to find.
    ASSERT_TRUE(waitFor([&] { return site.outbox() == 0; }, 90000)) << ship.output().toStdString();

    // The server process of the shipper's session stands still; its kernel
    // keeps the connection alive and answers every keepalive.
    const qint64 backend
        = centralNumber(pg(), QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = ?"),
            { QStringLiteral("quorvel-ship-stopped-backend") });
    // centralNumber() returns -1 when it finds no row, and kill() with -1 would signal every
    // process the user may signal, so the test must end here.
    ASSERT_GT(backend, 0);
    Resume resume;
    ASSERT_EQ(::kill(pid_t(backend), SIGSTOP), 0);
    // Set only after SIGSTOP succeeded. From here on, a failed assertion that leaves the test
    // still wakes the process through the destructor.
    resume.pid = pid_t(backend);

    // Starts at index 10, so these are new tickets, with Recver 05711000010 to 05711000019. The
    // first ten have already left the outbox, hence the backlog of 10 awaited below.
    site.storeTickets(10, 10);
    ASSERT_TRUE(waitFor(
        [&] {
            return ship.output().contains(QStringLiteral("central store not answering"))
                && ship.output().contains(QStringLiteral("backlog 10; next try in"));
        },
        90000))
        << ship.output().toStdString();
    EXPECT_TRUE(ship.running()) << "it keeps trying";

    ::kill(resume.pid, SIGCONT);
    ASSERT_TRUE(waitFor([&] { return site.outbox() == 0; }, 90000)) << ship.output().toStdString();
    EXPECT_TRUE(ship.terminate());
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
#endif
}

TEST_F(CentralConnection, ARefusedLoginIsSaidSoAndTriedAgainWithThePasswordFileReadAfresh)
{
    SiteDir site(QStringLiteral("refused-login"));
    site.pointAt(pg().host(), pg().port(), pg().user(), pg().database(), QStringLiteral("not-it"));
    site.storeTickets(5);

    QString out;
    // With --once a refused login ends the run with exit code 3 instead of being tried for ever.
    EXPECT_EQ(shipOnce(site.dir(), &out), 3) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("central store refused the login"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("password authentication failed"))) << out.toStdString();
    // A refusal must not be reported as a store that cannot be reached: the one calls for another
    // password, the other for a look at the network or server.
    EXPECT_FALSE(out.contains(QStringLiteral("unreachable"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("not-it"))) << "the password never shows";

    ShipProcess ship;
    ASSERT_TRUE(ship.start(site.dir(), kQuickGiveUp));
    ASSERT_TRUE(waitFor(
        [&] { return ship.output().contains(QStringLiteral("central store refused the login")); }, 60000))
        << ship.output().toStdString();
    EXPECT_FALSE(ship.output().contains(QStringLiteral("unreachable"))) << ship.output().toStdString();
    // A refused login leaves the outbox as it was: all five tickets are still queued.
    EXPECT_EQ(site.outbox(), 5);

    // The right password into central.pass: the next attempt logs in.
    site.pointAt(pg());
    // The running process was started with the wrong password on disk, so it can only succeed by
    // reading central.pass again. With --retry-max-ms 300 the waits between attempts are short,
    // well inside the 90 seconds allowed.
    ASSERT_TRUE(waitFor([&] { return site.outbox() == 0; }, 90000)) << ship.output().toStdString();
    EXPECT_TRUE(ship.terminate());
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
    EXPECT_FALSE(ship.output().contains(pg().password())) << "the password never shows";
}

} // namespace
