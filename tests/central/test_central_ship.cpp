// quorvel-ship against a PostgreSQL cluster of the test's own: tickets
// stored at a site while the central store is away arrive once each when it
// is back, through crashes of either side; settlements and deletions follow;
// sites stay apart.
#include "CentralTestSupport.h"

#include "central/CentralStore.h"
#include "central/Shipper.h"
#include "db/Outbox.h"
#include "db/SqlAccess.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <limits>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class CentralShip : public PgSuite<CentralShip> {
protected:
    static qint64 centralCount(const QString& site)
    {
        return centralNumber(pg(), QStringLiteral("SELECT count(*) FROM bill WHERE site = ?"), { site });
    }
};

const QStringList kFastRetry
    = { QStringLiteral("--retry-max-ms"), QStringLiteral("300"), QStringLiteral("--poll-ms"),
          QStringLiteral("100"), QStringLiteral("--connect-timeout"), QStringLiteral("3") };

// Stores rows of the Bill columns named (one outbox entry each), ships them
// with --once and reads them back centrally, one "a|b|…" line a row in ID
// order, of the select list given.
QStringList shipAndReadBack(const PgCluster& pg, const SiteDir& site, const QString& columns,
    const std::vector<QVariantList>& rows, const QString& centralColumns)
{
    withSqlite(site.billPath(), [&](QSqlDatabase& db) {
        db::Transaction tx(db);
        const QString marks = QStringList(columns.split(QLatin1Char(',')).size(), QStringLiteral("?"))
                                  .join(QStringLiteral(", "));
        for (const QVariantList& values : rows) {
            QSqlQuery q(db);
            EXPECT_TRUE(db::execBound(
                q, QStringLiteral("INSERT INTO Bill (%1) VALUES (%2)").arg(columns, marks), values));
            EXPECT_TRUE(db::recordOutbox(db, db::OutboxOp::Insert, q.lastInsertId().toLongLong()));
        }
        return tx.commit();
    });
    QString out;
    EXPECT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
    return withCentral(pg, [&](QSqlDatabase& db) {
        QStringList lines;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM bill WHERE site = ? ORDER BY id").arg(centralColumns));
        q.addBindValue(site.site());
        q.exec();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            lines << cells.join(QLatin1Char('|'));
        }
        return lines;
    });
}

TEST_F(CentralShip, TicketsStoredWhileTheCentralStoreIsDownArriveOnceEachWhenItIsBack)
{
    SiteDir site(QStringLiteral("down-then-up"));
    site.pointAt(pg());
    pg().stop();
    site.storeTickets(2000);
    ASSERT_EQ(site.outbox(), 2000);

    ShipProcess ship;
    ASSERT_TRUE(ship.start(site.dir(), kFastRetry));
    ASSERT_TRUE(waitFor([&] { return ship.output().contains(QStringLiteral("central store unreachable")); }))
        << ship.output().toStdString();
    EXPECT_TRUE(ship.output().contains(QStringLiteral("backlog 2000"))) << ship.output().toStdString();
    EXPECT_EQ(site.outbox(), 2000) << "nothing leaves the outbox while the store is away";

    QString error;
    ASSERT_TRUE(pg().start(error)) << error.toStdString();
    ASSERT_TRUE(waitFor([&] { return ship.lastBacklog() == 0; }, 90000)) << ship.output().toStdString();
    EXPECT_EQ(site.outbox(), 0);
    EXPECT_EQ(centralCount(site.site()), 2000);
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
    EXPECT_TRUE(ship.terminate());
    EXPECT_TRUE(ship.output().contains(QStringLiteral("stopped; backlog 0"))) << ship.output().toStdString();
}

// Every batch is slowed down inside the central transaction (a trigger of
// this test sleeping per row), so the kills below land in the middle of one
// far more often than between two.
TEST_F(CentralShip, KillsOfTheCentralServerAndOfTheShipperMidBatchLoseAndDoubleNothing)
{
    SiteDir site(QStringLiteral("slow-kills"));
    site.pointAt(pg());
    {
        // The central tables first, then the slowing trigger on them.
        central::CentralSettings s = central::CentralSettings::load(site.dir());
        central::CentralStore store(s, pg().password());
        QString error;
        ASSERT_TRUE(store.connect(error)) << error.toStdString();
    }
    QString out;
    ASSERT_EQ(
        pg().psql({ QStringLiteral("-c"),
                      QStringLiteral("CREATE OR REPLACE FUNCTION quorvel_test_slow() RETURNS trigger AS $$ "
                                     "BEGIN PERFORM pg_sleep(0.002); RETURN NEW; END $$ LANGUAGE plpgsql; "
                                     "DROP TRIGGER IF EXISTS quorvel_test_slow ON bill; "
                                     "CREATE TRIGGER quorvel_test_slow BEFORE INSERT ON bill FOR EACH ROW "
                                     "WHEN (NEW.site LIKE 'slow%') EXECUTE FUNCTION quorvel_test_slow()") },
            {}, &out),
        0)
        << out.toStdString();
    site.storeTickets(2000);

    const QStringList options = kFastRetry + QStringList { QStringLiteral("--batch"), QStringLiteral("50") };
    auto ship = std::make_unique<ShipProcess>();
    ASSERT_TRUE(ship->start(site.dir(), options));

    // At each mark of the outbox, one kill: three of the server, two of the
    // shipper, each followed by a restart.
    struct Kill {
        qint64 outboxBelow;
        bool server;
    };
    const std::vector<Kill> kills
        = { { 1800, true }, { 1550, false }, { 1250, true }, { 900, false }, { 600, true } };
    for (const Kill& k : kills) {
        SCOPED_TRACE(k.outboxBelow);
        ASSERT_TRUE(waitFor([&] { return site.outbox() < k.outboxBelow; }, 90000))
            << ship->output().toStdString();
        if (k.server) {
            pg().kill();
            QString error;
            ASSERT_TRUE(pg().start(error)) << error.toStdString();
        } else {
            ship->kill();
            ship = std::make_unique<ShipProcess>();
            ASSERT_TRUE(ship->start(site.dir(), options));
        }
    }
    ASSERT_TRUE(waitFor([&] { return site.outbox() == 0; }, 90000)) << ship->output().toStdString();
    EXPECT_TRUE(ship->terminate());
    EXPECT_EQ(centralCount(site.site()), 2000);
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
}

// What the ticket pane does: settle or delete tickets, with the outbox
// entries written in the same transaction.
void settleAndDelete(const SiteDir& site, const QString& settleCondition, const QList<qint64>& deleteIds)
{
    withSqlite(site.billPath(), [&](QSqlDatabase& db) {
        db::Transaction tx(db);
        EXPECT_TRUE(tx.active());
        if (!settleCondition.isEmpty()) {
            EXPECT_GE(db::recordOutboxWhere(db, db::OutboxOp::Update, settleCondition), 0);
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QStringLiteral("UPDATE Bill SET Paid = 1 WHERE ") + settleCondition));
        }
        for (qint64 id : deleteIds) {
            EXPECT_TRUE(db::recordOutbox(db, db::OutboxOp::Delete, id));
            QSqlQuery q(db);
            EXPECT_TRUE(db::execBound(q, QStringLiteral("DELETE FROM Bill WHERE ID = ?"), { id }));
        }
        EXPECT_TRUE(tx.commit());
        return true;
    });
}

TEST_F(CentralShip, SettlementsAndDeletionsReachTheCentralStore)
{
    struct Case {
        const char* name;
        bool shipBetween; // the tickets reached the central store before the change
    };
    for (const Case c : { Case { "after-shipping", true }, Case { "before-shipping", false } }) {
        SCOPED_TRACE(c.name);
        SiteDir site(QStringLiteral("settle-") + QString::fromLatin1(c.name));
        site.pointAt(pg());
        site.storeTickets(20);
        QString out;
        if (c.shipBetween) {
            ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
            ASSERT_EQ(centralCount(site.site()), 20);
        }
        // Tickets 1-5 settled, then 4 and 9-10 deleted: 4 settled and gone.
        settleAndDelete(site, QStringLiteral("ID <= 5"), { 4, 9, 10 });
        ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("backlog 0, done"))) << out.toStdString();
        EXPECT_EQ(centralCount(site.site()), 17);
        EXPECT_EQ(centralNumber(pg(), QStringLiteral("SELECT count(*) FROM bill WHERE site = ? AND paid"),
                      { site.site() }),
            4);
        EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
        EXPECT_EQ(site.outbox(), 0);
    }
}

TEST_F(CentralShip, TwoSitesWithTheSameTicketNumbersStayApart)
{
    SiteDir east(QStringLiteral("east")), west(QStringLiteral("west"));
    east.pointAt(pg());
    west.pointAt(pg());
    east.storeTickets(30, 0);
    west.storeTickets(40, 500); // other values, the same IDs 1-30 and more
    settleAndDelete(west, QString(), { 7 });
    QString out;
    ASSERT_EQ(shipOnce(east.dir(), &out), 0) << out.toStdString();
    ASSERT_EQ(shipOnce(west.dir(), &out), 0) << out.toStdString();
    EXPECT_EQ(centralRows(pg(), QStringLiteral("east")), east.localRows());
    EXPECT_EQ(centralRows(pg(), QStringLiteral("west")), west.localRows());
    EXPECT_EQ(centralCount(QStringLiteral("east")), 30);
    EXPECT_EQ(centralCount(QStringLiteral("west")), 39);
    EXPECT_EQ(centralNumber(
                  pg(), QStringLiteral("SELECT count(*) FROM quorvel_site WHERE site IN ('east', 'west')")),
        2);
    // A later settlement of one site leaves the other's rows alone.
    settleAndDelete(east, QStringLiteral("ID <= 30"), {});
    ASSERT_EQ(shipOnce(east.dir(), &out), 0) << out.toStdString();
    EXPECT_EQ(centralRows(pg(), QStringLiteral("east")), east.localRows());
    EXPECT_EQ(centralRows(pg(), QStringLiteral("west")), west.localRows());
}

TEST_F(CentralShip, ResyncShipsTicketsStoredBeforeTheOutboxExisted)
{
    SiteDir site(QStringLiteral("resync"));
    site.pointAt(pg());
    site.storeTickets(25);
    withSqlite(site.billPath(), [](QSqlDatabase& db) {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("DELETE FROM CentralOutbox"));
    });
    QString out;
    ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
    EXPECT_EQ(centralCount(site.site()), 0);
    ASSERT_EQ(shipOnce(site.dir(), &out, { QStringLiteral("--resync") }), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("queued 25 tickets"))) << out.toStdString();
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
}

// New tickets go straight into bill by COPY; tickets queued as new that the
// central table holds already (a resync after head office lost some rows, a
// batch whose trim a kill prevented) make that COPY fail on the key, and the
// batch is written again row by row as it stands.
TEST_F(CentralShip, TicketsQueuedAsNewThatAreThereAlreadyAreWrittenAsTheyStand)
{
    SiteDir site(QStringLiteral("again"));
    site.pointAt(pg());
    site.storeTickets(30);
    QString out;
    ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
    ASSERT_EQ(centralCount(site.site()), 30);
    // Head office loses tickets 1-10 and has another value for 20; the site
    // settles 25 and 26 (their Update entries queued behind the resync).
    ASSERT_EQ(
        pg().psql({ QStringLiteral("-c"),
                      QStringLiteral("DELETE FROM bill WHERE site = 'again' AND id <= 10; "
                                     "UPDATE bill SET caller = 'wrong' WHERE site = 'again' AND id = 20") },
            {}, &out),
        0)
        << out.toStdString();
    settleAndDelete(site, QStringLiteral("ID IN (25, 26)"), {});
    ASSERT_EQ(shipOnce(site.dir(), &out, { QStringLiteral("--resync") }), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("backlog 0, done"))) << out.toStdString();
    EXPECT_EQ(centralCount(site.site()), 30);
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
    EXPECT_EQ(site.outbox(), 0);
}

TEST_F(CentralShip, RefusesWhatItCannotUse)
{
    struct Case {
        const char* name;
        std::function<void(SiteDir&)> prepare;
        int exitCode;
        const char* says;
    };
    const std::vector<Case> cases = {
        { "not-configured", [](SiteDir&) {}, 0, "shipping is not configured" },
        { "turned-off",
            [](SiteDir& s) {
                s.pointAt(pg());
                central::CentralSettings c = central::CentralSettings::load(s.dir());
                c.enabled = false;
                ASSERT_TRUE(c.save(s.dir()));
            },
            0, "shipping is off" },
        { "wrong-password",
            [](SiteDir& s) { s.pointAt(pg().host(), pg().port(), pg().user(), pg().database(), "not-it"); },
            3, "central store refused the login" },
        { "password-file-open-to-others",
            [](SiteDir& s) {
                s.pointAt(pg());
                QFile(QDir(s.dir()).filePath(QStringLiteral("central.pass")))
                    .setPermissions(
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
            },
            1, "may be read by other accounts" },
        { "bill-without-outbox",
            [](SiteDir& s) {
                s.pointAt(pg());
                withSqlite(s.billPath(), [](QSqlDatabase& db) {
                    QSqlQuery q(db);
                    return q.exec(QStringLiteral("DROP TABLE CentralOutbox"));
                });
            },
            1, "start Quorvel once" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SiteDir site(QStringLiteral("refused"));
        site.storeTickets(c.name == std::string("bill-without-outbox") ? 0 : 3);
        c.prepare(site);
        QString out;
        EXPECT_EQ(shipOnce(site.dir(), &out), c.exitCode) << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.says))) << out.toStdString();
        EXPECT_FALSE(out.contains(pg().password())) << "the password never shows";
        EXPECT_EQ(centralNumber(pg(), QStringLiteral("SELECT count(*) FROM bill WHERE site = 'refused'")), 0);
    }
}

TEST_F(CentralShip, ANewerCentralStructureIsLeftAlone)
{
    QString out;
    ASSERT_EQ(pg().psql({ QStringLiteral("-c"), QStringLiteral("CREATE DATABASE newer") }, {}, &out), 0)
        << out.toStdString();
    ASSERT_EQ(pg().psql({ QStringLiteral("-d"), QStringLiteral("newer"), QStringLiteral("-c"),
                            QStringLiteral("CREATE TABLE quorvel_schema (version integer NOT NULL); "
                                           "INSERT INTO quorvel_schema VALUES (99)") },
                  {}, &out),
        0)
        << out.toStdString();
    SiteDir site(QStringLiteral("newer"));
    site.pointAt(pg().host(), pg().port(), pg().user(), QStringLiteral("newer"), pg().password());
    site.storeTickets(3);
    ASSERT_EQ(shipOnce(site.dir(), &out), 1);
    EXPECT_TRUE(out.contains(
        QStringLiteral("version 99, newer than version %1").arg(central::CentralStore::kSchemaVersion)))
        << out.toStdString();
    EXPECT_EQ(site.outbox(), 3);
    ASSERT_EQ(pg().psql({ QStringLiteral("-d"), QStringLiteral("newer"), QStringLiteral("-tAc"),
                            QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'bill'") },
                  {}, &out),
        0);
    EXPECT_EQ(out.trimmed(), QStringLiteral("0"));
}

TEST_F(CentralShip, ValuesArriveExactlyWhateverCharactersTheyHold)
{
    SiteDir site(QStringLiteral("odd-values"));
    site.pointAt(pg());
    struct Row {
        QVariant caller, acc, dest, startTime;
        qint64 total;
        const char* central; // caller|acc|dest|starttime|total as the central table holds them
    };
    const std::vector<Row> rows = {
        { QStringLiteral("a\"b\\c"), QVariant(), QStringLiteral("{x,y}"),
            QStringLiteral("2024-02-29 23:59:59"), -15000, "a\"b\\c|-|{x,y}|2024-02-29 23:59:59|-1.5000" },
        { QStringLiteral("NULL"), QStringLiteral("'; DROP TABLE bill; --"), QStringLiteral("杭州 西湖"),
            QStringLiteral("2023-02-29 10:00:00"), 1, "NULL|'; DROP TABLE bill; --|杭州 西湖||0.0001" },
        { QString(), QStringLiteral("0"), QStringLiteral(""), QStringLiteral("garbage"), 123456789,
            "|0|||12345.6789" },
        // What COPY's text format escapes, and its own mark of a null.
        { QStringLiteral("a\tb\nc\rd"), QStringLiteral("\\N"), QStringLiteral("x\\ty\\"),
            QStringLiteral("2024-01-01 00:00:00"), 0, "a\tb\nc\rd|\\N|x\\ty\\|2024-01-01 00:00:00|0.0000" },
    };
    std::vector<QVariantList> values;
    for (const Row& r : rows)
        values.push_back({ r.caller, r.acc, r.dest, r.startTime, r.total });
    const QStringList got
        = shipAndReadBack(pg(), site, QStringLiteral("Caller, Acc, Dest, StartTime, Total"), values,
            QStringLiteral("coalesce(caller, ''), coalesce(acc, '-'), coalesce(dest, ''), "
                           "coalesce(to_char(starttime, 'YYYY-MM-DD HH24:MI:SS'), ''), total::text"));
    ASSERT_EQ(got.size(), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(got[int(i)], QString::fromUtf8(rows[i].central));
    EXPECT_EQ(
        centralNumber(pg(), QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'bill'")), 1);
}

// Quorvel holding bill.db's write lock (a ticket being stored) when a batch
// has reached the central store: the shipper gives up its trim quickly
// instead of waiting, and the next run ships the same entries again.
TEST_F(CentralShip, ABusyTicketDatabaseDelaysOnlyTheTrimOfTheOutbox)
{
    SiteDir site(QStringLiteral("busy"));
    site.pointAt(pg());
    site.storeTickets(10);
    QString out;
    withSqlite(site.billPath(), [&](QSqlDatabase& db) {
        db::Transaction writer(db); // held for the whole run below
        EXPECT_TRUE(writer.active());
        EXPECT_EQ(shipOnce(site.dir(), &out), 1) << out.toStdString();
        return true;
    });
    EXPECT_TRUE(out.contains(QStringLiteral("shipped 10"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("busy")) || out.contains(QStringLiteral("locked")))
        << out.toStdString();
    EXPECT_EQ(centralCount(site.site()), 10);
    EXPECT_EQ(site.outbox(), 10) << "kept until it can be trimmed";

    ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
    EXPECT_EQ(site.outbox(), 0);
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
}

// The shipper in this process, batch by batch: what each step says is left
// is what is left; a shipped batch leaves the outbox by the next batch at
// the latest, and at once when nothing follows it; a shipper that ends
// takes its last batch out of the outbox; the next one ships the rest once.
TEST_F(CentralShip, TheOutboxLosesEachShippedBatchByTheNextAndIsEmptyWhenNothingIsLeft)
{
    using Status = central::Shipper::Status;
    SiteDir site(QStringLiteral("batch-by-batch"));
    site.storeTickets(1200);
    central::CentralStore store(clusterSettings(pg(), site.site()), pg().password());
    QString error;
    ASSERT_TRUE(store.connect(error)) << error.toStdString();
    {
        central::Shipper first(site.dir(), store, 500);
        ASSERT_TRUE(first.openLocal(error)) << error.toStdString();
        const central::Shipper::Step step = first.shipBatch();
        ASSERT_EQ(step.status, Status::Shipped) << step.error.toStdString();
        EXPECT_EQ(step.shipped, 500);
        EXPECT_EQ(step.backlog, 700);
        EXPECT_EQ(first.backlog(), 700);
    }
    EXPECT_EQ(site.outbox(), 700) << "the first shipper took its batch out as it ended";
    EXPECT_EQ(centralCount(site.site()), 500);

    central::Shipper second(site.dir(), store, 500);
    ASSERT_TRUE(second.openLocal(error)) << error.toStdString();
    struct Expected {
        Status status;
        int shipped;
        qint64 backlog;
        qint64 outboxAtMost;
    };
    const std::vector<Expected> steps = {
        { Status::Shipped, 500, 200, 700 },
        { Status::Shipped, 200, 0, 0 },
        { Status::Idle, 0, 0, 0 },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const central::Shipper::Step step = second.shipBatch();
        ASSERT_EQ(step.status, steps[i].status) << "step " << i << ": " << step.error.toStdString();
        EXPECT_EQ(step.shipped, steps[i].shipped) << "step " << i;
        EXPECT_EQ(step.backlog, steps[i].backlog) << "step " << i;
        EXPECT_LE(site.outbox(), steps[i].outboxAtMost) << "step " << i;
    }
    EXPECT_EQ(centralCount(site.site()), 1200);
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
}

// A batch of new tickets travels as one round trip with the site's time of
// shipping and the commit: when the last of these fails, nothing of the
// batch stays in the central store and everything stays in the outbox.
TEST_F(CentralShip, ABatchWhoseTimeOfShippingIsRefusedLeavesNothingCentrally)
{
    SiteDir site(QStringLiteral("refused-time"));
    site.pointAt(pg());
    site.storeTickets(30);
    QString out;
    ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString(); // the central structure is there now
    site.storeTickets(20, 30);
    auto alter = [&](const QString& sql) {
        return withCentral(pg(), [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            const bool ok = q.exec(sql);
            EXPECT_TRUE(ok) << q.lastError().text().toStdString();
            return ok;
        });
    };
    ASSERT_TRUE(alter(QStringLiteral(
        "ALTER TABLE quorvel_site ADD CONSTRAINT test_refuses CHECK (site <> 'refused-time') NOT VALID")));
    EXPECT_NE(shipOnce(site.dir(), &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("test_refuses"))) << out.toStdString();
    EXPECT_EQ(centralCount(site.site()), 30);
    EXPECT_EQ(site.outbox(), 20);

    ASSERT_TRUE(alter(QStringLiteral("ALTER TABLE quorvel_site DROP CONSTRAINT test_refuses")));
    ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
    EXPECT_EQ(site.outbox(), 0);
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
}

// Numbers and times at the edges of their central columns arrive as they
// are; a type or a duration too large for its column, or a time that is
// none, arrives as null rather than hold up the outbox.
TEST_F(CentralShip, NumbersAndTimesArriveExactlyAtTheEdgesOfTheirColumns)
{
    SiteDir site(QStringLiteral("edge-values"));
    site.pointAt(pg());
    const QVariant none;
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    struct Row {
        QVariant type, length, startTime, rate, total;
        const char* central; // tshcls|timelen|starttime|feeratio|total centrally
    };
    const std::vector<Row> rows = {
        { 3, 0, QStringLiteral("2000-01-01 00:00:00"), 0, 0, "3|0|2000-01-01 00:00:00|0.0000|0.0000" },
        { -1, -5, QStringLiteral("1999-12-31 23:59:59"), -1, -10000,
            "-1|-5|1999-12-31 23:59:59|-0.0001|-1.0000" },
        { 32767, 2147483647, QStringLiteral("2099-12-31 23:59:59"), 10000, 99990000,
            "32767|2147483647|2099-12-31 23:59:59|1.0000|9999.0000" },
        { -32768, qint64(-2147483648LL), QStringLiteral("1900-02-28 12:34:56"), 1234567890123LL, -9999,
            "-32768|-2147483648|1900-02-28 12:34:56|123456789.0123|-0.9999" },
        { 70000, 3000000000LL, QStringLiteral("1970-01-01 08:00:00"), most, least,
            "||1970-01-01 08:00:00|922337203685477.5807|-922337203685477.5808" },
        { none, none, QStringLiteral("2024-13-01 00:00:00"), 100000000, 123400000000LL,
            "|||10000.0000|12340000.0000" },
    };
    std::vector<QVariantList> values;
    for (const Row& r : rows)
        values.push_back({ r.type, r.length, r.startTime, r.rate, r.total });
    const QStringList got
        = shipAndReadBack(pg(), site, QStringLiteral("TShCls, TimeLen, StartTime, Feeratio, Total"), values,
            QStringLiteral(
                "coalesce(tshcls::text, ''), coalesce(timelen::text, ''), "
                "coalesce(to_char(starttime, 'YYYY-MM-DD HH24:MI:SS'), ''), feeratio::text, total::text"));
    ASSERT_EQ(got.size(), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(got[int(i)], QString::fromUtf8(rows[i].central)) << "row " << i;
}

} // namespace
