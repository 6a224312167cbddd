// The built Quorvel against a stand-in exchange on loopback, with twenty
// rules in alerts.ini (one of them with a bad key): a night call abroad over
// 10 yuan is one Alert row and one ALERT log line; the sixth call of a
// caller within an hour under calls_per_hour = 5 is one row; the bad rule is
// refused with a log line naming it while the others work; every ticket is
// acknowledged and billed once.
#include "E2eSupport.h"
#include "StandInExchange.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quorvel::test;

using TicketAlertsE2e = E2eTest;

namespace {

// A ticket line of type 65 from caller to called, started at start
// (yymmddhhmmss), of 5 minutes, charge as yuan and fen bytes in hex.
QByteArray alertTicket(const QByteArray& serial, const QByteArray& caller, const QByteArray& called,
    const QByteArray& start, const QByteArray& charge)
{
    const auto padF = [](const QByteArray& s, int width) -> QByteArray {
        return s + QByteArray(qMax(0, width - int(s.size())), 'F');
    };
    return "CC65" + serial + start + "000000" + padF(caller, 8) + "00" + "FFFF" + padF(called, 24) + "000500"
        + charge + "0000" + "0032" + "00000000";
}

QString rulesText()
{
    QString text
        = QStringLiteral("[night-intl]\ntypes = 国际长途\nfrom = 22:00\nto = 06:00\nmin_charge = 10\n"
                         "[burst]\ncalls_per_hour = 5\ncallers = 8005\n"
                         "[typo]\nmin_chrage = 1\n");
    // Rules that never match, to check twenty of them per ticket.
    for (int i = 0; i < 17; ++i)
        text += QStringLiteral("[quiet-%1]\nmin_charge = 9000\ncallers = 7%1*\nfrom = 01:00\nto = 02:00\n")
                    .arg(i);
    return text;
}

} // namespace

TEST_F(TicketAlertsE2e, ANightCallAbroadAndTheSixthCallOfAnHourAreAlertedOnce)
{
    {
        QFile f(QDir(data).filePath(QStringLiteral("alerts.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rulesText().toUtf8());
    }
    StandInExchange exchange;
    ASSERT_TRUE(exchange.listen());
    ASSERT_TRUE(linkToSimulator(data, exchange.port()));
    QuorvelProcess app(data);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitFor([&] { return exchange.connected(); }, 60000));
    ASSERT_TRUE(waitFor([&] { return exchange.receivedLineStartingWith("CC1202"); }, 60000));

    // 12.50 abroad at 23:10; the same abroad by day; 12.50 at home at night.
    std::vector<QByteArray> serials;
    auto send = [&](const QByteArray& line) {
        serials.push_back(line.mid(4, 2));
        exchange.sendTicket(line);
    };
    send(alertTicket("21", "8001", "00442079460000", "240306231000", "0C32"));
    send(alertTicket("22", "8001", "00442079460000", "240306120000", "0C32"));
    send(alertTicket("23", "8002", "05711234567", "240306231500", "0C32"));
    // Seven calls of 8005 within 50 minutes.
    for (int i = 0; i < 7; ++i)
        send(alertTicket(QByteArray::number(0x30 + i, 16).toUpper(), "8005", "5551234",
            "2403060" + QByteArray::number(9) + QByteArray::number(i * 8).rightJustified(2, '0') + "00",
            "0001"));
    ASSERT_TRUE(waitFor([&] { return exchange.undelivered() == 0; }, 60000));
    ASSERT_TRUE(
        waitFor([&] { return billCount(data, QStringLiteral("SELECT count(*) FROM Alert")) == 2; }, 30000))
        << billCount(data, QStringLiteral("SELECT count(*) FROM Alert"));
    EXPECT_EQ(billCount(data, QStringLiteral("SELECT count(*) FROM Bill")), int(serials.size()));

    const QList<QStringList> rows
        = withDatabase(QDir(data).filePath(QStringLiteral("bill.db")), [](QSqlDatabase& db) {
              QList<QStringList> out;
              QSqlQuery q(db);
              q.exec(QStringLiteral(
                  "SELECT Alert.Rule, Bill.Caller, Bill.StartTime, Alert.Acknowledged FROM Alert "
                  "JOIN Bill ON Bill.ID = Alert.BillID ORDER BY Alert.ID"));
              while (q.next())
                  out << QStringList { q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                      q.value(3).toString() };
              return out;
          });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QStringList { "night-intl", "8001", "2024-03-06 23:10:00", "0" }));
    EXPECT_EQ(rows[1], (QStringList { "burst", "8005", "2024-03-06 09:40:00", "0" }));

    ASSERT_TRUE(waitFor([&] { return app.log().count(QStringLiteral("ALERT rule=")) == 2; }, 20000));
    const QString log = app.log();
    EXPECT_EQ(log.count(QStringLiteral("ALERT rule=night-intl ticket=")), 1);
    EXPECT_EQ(log.count(QStringLiteral("ALERT rule=burst ticket=")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("alert rule typo in ")));
    EXPECT_TRUE(log.contains(QStringLiteral("unknown key min_chrage")));
    EXPECT_TRUE(log.contains(QStringLiteral("19 alert rule(s) apply")));
    EXPECT_TRUE(log.contains(QStringLiteral("status pane 4 话单告警（未确认")));
    EXPECT_TRUE(app.terminate());
}
