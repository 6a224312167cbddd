// Nothing lost, nothing twice: Quorvel is killed (SIGKILL) at random moments
// while quorvel-sim sends a stream of tickets, and restarted each time. At the
// end every ticket the exchange saw acknowledged is in Bill exactly once.
#include "E2eSupport.h"

#include <QMap>
#include <QRandomGenerator>
#include <cstdio>
#include <gtest/gtest.h>

using namespace quorvel::test;

using TicketCrashE2e = E2eTest;

namespace {

struct SimTraffic {
    QMap<QString, QString> sentBySerial; // serial -> the ticket line the exchange sent
    QSet<QString> acked;                 // serials the program acknowledged
};

SimTraffic readTraffic(const QString& simLog)
{
    SimTraffic t;
    for (const QString& l : readTextFile(simLog).split(QLatin1Char('\n'))) {
        const qsizetype sent = l.indexOf(QStringLiteral("> CC65"));
        if (sent >= 0 && l.size() - sent - 2 >= 88) {
            const QString line = l.mid(sent + 2, 88);
            t.sentBySerial.insert(line.mid(4, 2), line);
        }
        const qsizetype ack = l.indexOf(QStringLiteral("< CC65"));
        if (ack >= 0)
            t.acked.insert(l.mid(ack + 6, 2));
    }
    return t;
}

} // namespace

TEST_F(TicketCrashE2e, EveryAcknowledgedTicketIsStoredExactlyOnceAcrossKills)
{
    const int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    SimProcess sim;
    // Fast repeats so that a ticket lost by a kill comes back quickly.
    ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QString::number(port), QStringLiteral("--serial"),
                              QStringLiteral("00"), QStringLiteral("--repeat-ms"), QStringLiteral("300") },
        simLog));
    ASSERT_TRUE(linkToSimulator(data, port));

    constexpr int kTickets = 120;
    sim.command(QStringLiteral("tickets %1").arg(kTickets));

    // The moments of the kills come from a seed: printed, and taken from
    // QUORVEL_TEST_KILL_SEED when set, so a failing run can be repeated.
    bool seedGiven = false;
    const quint32 given = qEnvironmentVariable("QUORVEL_TEST_KILL_SEED").toUInt(&seedGiven);
    const quint32 seed = seedGiven ? given : QRandomGenerator::global()->generate();
    std::printf("kill seed %u (QUORVEL_TEST_KILL_SEED=%u repeats these kills)\n", seed, seed);
    std::fflush(stdout);
    SCOPED_TRACE(testing::Message() << "kill seed " << seed);
    QRandomGenerator rng(seed);

    constexpr int kKills = 8;
    for (int i = 0; i < kKills; ++i) {
        QuorvelProcess app(data);
        ASSERT_TRUE(app.start());
        // Let it run for a random moment: start-up, mid-stream, mid-store.
        const int ms = 200 + int(rng.bounded(2500));
        waitFor([&] { return !app.running(); }, ms);
        ASSERT_TRUE(app.running()) << "Quorvel ended by itself";
        ASSERT_TRUE(app.kill());
        // A run killed during its start acknowledges nothing; that is one
        // of the moments this test is after, not a failure.
        std::printf("kill %d after %d ms: %lld tickets acknowledged so far\n", i + 1, ms,
            static_cast<long long>(readTraffic(simLog).acked.size()));
    }
    std::fflush(stdout);

    // A last run that is left to finish the stream.
    QuorvelProcess app(data);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitUntilUp());
    ASSERT_TRUE(waitFor([&] { return readTraffic(simLog).acked.size() >= kTickets; }, 240000))
        << "acknowledged " << readTraffic(simLog).acked.size() << " of " << kTickets;
    ASSERT_TRUE(app.terminate());

    const SimTraffic traffic = readTraffic(simLog);
    ASSERT_EQ(traffic.acked.size(), kTickets);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("crash-check"));
    db.setDatabaseName(QDir(data).filePath(QStringLiteral("bill.db")));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM Bill")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), kTickets) << "Bill must hold every acknowledged ticket once";

        // Each acknowledged ticket, found by its own fields, exactly once.
        QSqlQuery find(db);
        ASSERT_TRUE(find.prepare(
            QStringLiteral("SELECT COUNT(*) FROM Bill WHERE Caller = ? AND StartTime = ? AND TimeLen = ?")));
        for (const QString& serial : traffic.acked) {
            ASSERT_TRUE(traffic.sentBySerial.contains(serial)) << serial.toStdString();
            const QString line = traffic.sentBySerial.value(serial);
            const QString caller = line.mid(24, 8).remove(QLatin1Char('F'));
            const QString start = QStringLiteral("20%1-%2-%3 %4:%5:%6")
                                      .arg(line.mid(6, 2), line.mid(8, 2), line.mid(10, 2), line.mid(12, 2),
                                          line.mid(14, 2), line.mid(16, 2));
            const int len = line.mid(62, 2).toInt(nullptr, 16) * 3600
                + line.mid(64, 2).toInt(nullptr, 16) * 60 + line.mid(66, 2).toInt(nullptr, 16);
            find.addBindValue(caller);
            find.addBindValue(start);
            find.addBindValue(len);
            ASSERT_TRUE(find.exec());
            ASSERT_TRUE(find.next());
            EXPECT_GE(find.value(0).toInt(), 1) << "ticket " << serial.toStdString() << " missing";
        }
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("crash-check"));
}
