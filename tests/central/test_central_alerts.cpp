// Call alerts travel to the central store with the tickets: raised and
// acknowledged at a site, they arrive once each, in the same batches as the
// tickets, through a stop of the server and kills of the shipper; central
// tables of the structure before alerts get the table at the next shipping.
#include "CentralTestSupport.h"

#include "alerts/AlertStore.h"
#include "central/CentralStore.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class CentralAlerts : public PgSuite<CentralAlerts> {
protected:
    static qint64 centralAlertCount(const QString& site)
    {
        return centralNumber(pg(), QStringLiteral("SELECT count(*) FROM alert WHERE site = ?"), { site });
    }
};

const QDateTime kNight(QDate(2024, 3, 6), QTime(23, 5, 7), Qt::UTC);

// Raises one alert for each ticket ID, as the alert watch does after the
// ticket's commit.
void raise(const SiteDir& site, const QList<qint64>& ticketIds)
{
    withSqlite(site.billPath(), [&](QSqlDatabase& db) {
        std::vector<AlertStore::NewAlert> alerts;
        for (qint64 id : ticketIds)
            alerts.push_back({ id, QStringLiteral("night-%1").arg(id % 3),
                QStringLiteral("夜间国际长途 ticket %1: \"x\"\t{a,b}\\").arg(id) });
        std::vector<qint64> ids;
        QString error;
        EXPECT_TRUE(AlertStore(db).add(alerts, kNight, ids, error)) << error.toStdString();
        return true;
    });
}

void acknowledge(const SiteDir& site, const std::vector<qint64>& alertIds)
{
    withSqlite(site.billPath(), [&](QSqlDatabase& db) {
        QString error;
        EXPECT_TRUE(
            AlertStore(db).acknowledge(alertIds, QStringLiteral("值班员"), kNight.addSecs(600), error))
            << error.toStdString();
        return true;
    });
}

// The site's alerts, one text a row, in the form of centralAlerts().
QStringList localAlerts(const SiteDir& site)
{
    return withSqlite(site.billPath(), [](QSqlDatabase& db) {
        QStringList out;
        QSqlQuery q(db);
        q.exec(
            QStringLiteral("SELECT ID, BillID, Rule, RaisedAt, Text, Acknowledged, "
                           "IFNULL(AcknowledgedAt, ''), IFNULL(AcknowledgedBy, '') FROM Alert ORDER BY ID"));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 8; ++i)
                cells << q.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    });
}

QStringList centralAlerts(const PgCluster& pg, const QString& site)
{
    return withCentral(pg, [&](QSqlDatabase& db) {
        QStringList out;
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "SELECT id, ticket_id, rule, to_char(raised_at, 'YYYY-MM-DD HH24:MI:SS'), text, "
            "CASE WHEN acknowledged THEN 1 ELSE 0 END, "
            "coalesce(to_char(acknowledged_at, 'YYYY-MM-DD HH24:MI:SS'), ''), coalesce(acknowledged_by, '') "
            "FROM alert WHERE site = ? ORDER BY id"));
        q.addBindValue(site);
        if (!q.exec())
            ADD_FAILURE() << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 8; ++i)
                cells << q.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    });
}

TEST_F(CentralAlerts, AlertsRaisedAndAcknowledgedArriveOnceEach)
{
    SiteDir site(QStringLiteral("alerts"));
    site.pointAt(pg());
    site.storeTickets(10);
    raise(site, { 2, 5, 7 });
    QString out;
    ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("shipped 13, backlog 0"))) << out.toStdString();
    EXPECT_EQ(centralAlerts(pg(), site.site()), localAlerts(site));
    EXPECT_EQ(centralAlertCount(site.site()), 3);
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());

    // Acknowledged (one of them twice), and a new ticket with its alert.
    acknowledge(site, { 1, 3 });
    acknowledge(site, { 3 });
    site.storeTickets(1, 10);
    raise(site, { 11 });
    ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("shipped 4, backlog 0"))) << out.toStdString();
    const QStringList local = localAlerts(site);
    ASSERT_EQ(local.size(), 4);
    EXPECT_EQ(centralAlerts(pg(), site.site()), local);
    EXPECT_EQ(
        centralNumber(pg(), QStringLiteral("SELECT count(*) FROM alert WHERE site = ? AND acknowledged"),
            { site.site() }),
        2);
    EXPECT_EQ(site.outbox(), 0);

    // Nothing left: a run ships nothing and changes nothing.
    ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("backlog 0, done"))) << out.toStdString();
    EXPECT_EQ(centralAlerts(pg(), site.site()), local);
}

// Every batch is slowed down inside the central transaction (a trigger of
// this test sleeping per row of either table), so that the stop of the
// server and the kills of the shipper land in the middle of one.
TEST_F(CentralAlerts, AServerStopAndShipperKillsMidBatchLoseAndDoubleNoAlert)
{
    SiteDir site(QStringLiteral("slow-alerts"));
    site.pointAt(pg());
    {
        central::CentralStore store(central::CentralSettings::load(site.dir()), pg().password());
        QString error;
        ASSERT_TRUE(store.connect(error)) << error.toStdString();
    }
    QString out;
    ASSERT_EQ(
        pg().psql({ QStringLiteral("-c"),
                      QStringLiteral(
                          "CREATE OR REPLACE FUNCTION quorvel_test_slow() RETURNS trigger AS $$ "
                          "BEGIN PERFORM pg_sleep(0.002); RETURN NEW; END $$ LANGUAGE plpgsql; "
                          "DROP TRIGGER IF EXISTS quorvel_test_slow ON bill; "
                          "CREATE TRIGGER quorvel_test_slow BEFORE INSERT ON bill FOR EACH ROW "
                          "WHEN (NEW.site LIKE 'slow%') EXECUTE FUNCTION quorvel_test_slow(); "
                          "DROP TRIGGER IF EXISTS quorvel_test_slow ON alert; "
                          "CREATE TRIGGER quorvel_test_slow BEFORE INSERT OR UPDATE ON alert FOR EACH ROW "
                          "WHEN (NEW.site LIKE 'slow%') EXECUTE FUNCTION quorvel_test_slow()") },
            {}, &out),
        0)
        << out.toStdString();
    // 600 tickets, every third one with an alert right after it.
    constexpr int kChunks = 60;
    for (int c = 0; c < kChunks; ++c) {
        site.storeTickets(10, c * 10);
        raise(site, { c * 10 + 1, c * 10 + 4, c * 10 + 7 });
    }
    ASSERT_EQ(site.outbox(), kChunks * 13);

    const QStringList options = { QStringLiteral("--retry-max-ms"), QStringLiteral("300"),
        QStringLiteral("--poll-ms"), QStringLiteral("100"), QStringLiteral("--connect-timeout"),
        QStringLiteral("3"), QStringLiteral("--batch"), QStringLiteral("50") };
    auto ship = std::make_unique<ShipProcess>();
    ASSERT_TRUE(ship->start(site.dir(), options));

    ASSERT_TRUE(waitFor([&] { return site.outbox() < 650; }, 90000)) << ship->output().toStdString();
    pg().stop();
    // Acknowledged while the central store is away: queued behind the rest.
    std::vector<qint64> acknowledged;
    for (qint64 id = 1; id <= kChunks * 3; id += 2)
        acknowledged.push_back(id);
    acknowledge(site, acknowledged);
    QString error;
    ASSERT_TRUE(pg().start(error)) << error.toStdString();

    ASSERT_TRUE(waitFor([&] { return site.outbox() < 450; }, 90000)) << ship->output().toStdString();
    ship->kill();
    ship = std::make_unique<ShipProcess>();
    ASSERT_TRUE(ship->start(site.dir(), options));
    ASSERT_TRUE(waitFor([&] { return site.outbox() < 200; }, 90000)) << ship->output().toStdString();
    ship->kill();
    ship = std::make_unique<ShipProcess>();
    ASSERT_TRUE(ship->start(site.dir(), options));

    ASSERT_TRUE(waitFor([&] { return site.outbox() == 0; }, 90000)) << ship->output().toStdString();
    EXPECT_TRUE(ship->terminate());
    EXPECT_EQ(centralAlertCount(site.site()), kChunks * 3);
    EXPECT_EQ(centralAlerts(pg(), site.site()), localAlerts(site));
    EXPECT_EQ(
        centralNumber(pg(), QStringLiteral("SELECT count(*) FROM alert WHERE site = ? AND acknowledged"),
            { site.site() }),
        qint64(acknowledged.size()));
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
}

// A bill.db from before alerts (no table Alert, as a site that has not
// started the newer Quorvel yet) still ships its tickets.
TEST_F(CentralAlerts, ABillDbWithoutTheAlertTableShipsItsTickets)
{
    SiteDir site(QStringLiteral("no-alerts"));
    site.pointAt(pg());
    site.storeTickets(7);
    withSqlite(site.billPath(), [](QSqlDatabase& db) {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("DROP TABLE Alert"));
    });
    QString out;
    ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
    EXPECT_EQ(centralRows(pg(), site.site()), site.localRows());
    EXPECT_EQ(centralAlertCount(site.site()), 0);
    EXPECT_EQ(site.outbox(), 0);
}

// Central tables made by a shipper from before alerts (version 1): the next
// shipper adds the alert table under the schema lock and keeps every ticket.
TEST_F(CentralAlerts, CentralTablesFromBeforeAlertsGetTheAlertTable)
{
    QString out;
    ASSERT_EQ(
        pg().psql({ QStringLiteral("-c"), QStringLiteral("CREATE DATABASE before_alerts") }, {}, &out), 0)
        << out.toStdString();
    SiteDir site(QStringLiteral("older"));
    site.pointAt(pg().host(), pg().port(), pg().user(), QStringLiteral("before_alerts"), pg().password());
    site.storeTickets(5);
    ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
    ASSERT_EQ(pg().psql({ QStringLiteral("-d"), QStringLiteral("before_alerts"), QStringLiteral("-c"),
                            QStringLiteral("DROP TABLE alert; UPDATE quorvel_schema SET version = 1") },
                  {}, &out),
        0)
        << out.toStdString();

    raise(site, { 3 });
    ASSERT_EQ(shipOnce(site.dir(), &out), 0) << out.toStdString();
    auto number = [&](const QString& sql) {
        QString text;
        EXPECT_EQ(
            pg().psql({ QStringLiteral("-d"), QStringLiteral("before_alerts"), QStringLiteral("-tAc"), sql },
                {}, &text),
            0)
            << text.toStdString();
        return text.trimmed();
    };
    EXPECT_EQ(number(QStringLiteral("SELECT max(version) FROM quorvel_schema")),
        QString::number(central::CentralStore::kSchemaVersion));
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM bill WHERE site = 'older'")), QStringLiteral("5"));
    EXPECT_EQ(number(QStringLiteral("SELECT ticket_id || '|' || rule FROM alert WHERE site = 'older'")),
        QStringLiteral("3|night-0"));
}

} // namespace
