// The built Quorvel keeps storing and acknowledging tickets at the link's
// pace while quorvel-ship beside it cannot reach its central store: the
// store's port takes connections and never answers.
#include "E2eSupport.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace quorvel::test;

using CentralBlackHoleE2e = E2eTest;

namespace {

// The serials the simulator saw acknowledged ("< CC65" + serial).
QSet<QString> acknowledgedSerials(const QString& simLog)
{
    QSet<QString> out;
    for (const QString& l : simLog.split(QLatin1Char('\n'))) {
        const qsizetype i = l.indexOf(QStringLiteral("< CC65"));
        if (i >= 0)
            out << l.mid(i + 6, 2);
    }
    return out;
}

} // namespace

TEST_F(CentralBlackHoleE2e, TicketsAreStoredAndAcknowledgedWhileTheCentralStoreNeverAnswers)
{
    // Connections complete in the kernel's backlog and then hear nothing.
    QTcpServer blackHole;
    ASSERT_TRUE(blackHole.listen(QHostAddress::LocalHost, 0));
    blackHole.pauseAccepting();
    ASSERT_TRUE(writeSettings(data,
        { QStringLiteral("central"),
            QStringLiteral("postgresql://ship@127.0.0.1:%1/central").arg(blackHole.serverPort()),
            QStringLiteral("site-a") }));

    SimProcess sim;
    ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--serial"),
                              QStringLiteral("10"), QStringLiteral("--repeat-ms"), QStringLiteral("2000") },
        simLog));
    ASSERT_TRUE(linkToSimulator(data, sim.port()));

    QProcess ship;
    ship.setProcessChannelMode(QProcess::MergedChannels);
    ship.start(binPath(QStringLiteral("quorvel-ship")),
        { data, QStringLiteral("--connect-timeout"), QStringLiteral("2"), QStringLiteral("--retry-max-ms"),
            QStringLiteral("200"), QStringLiteral("--poll-ms"), QStringLiteral("100") });
    ASSERT_TRUE(ship.waitForStarted(20000));
    QString shipOut;
    auto shipSays = [&](const QString& text) {
        shipOut += QString::fromUtf8(ship.readAll());
        return shipOut.contains(text);
    };

    QuorvelProcess app(data);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitUntilUp());
    ASSERT_TRUE(waitFor(
        [&] { return app.log().contains(kConnected) || readTextFile(simLog).contains("< CC"); }, 60000));

    constexpr int kTickets = 30;
    sim.command(QStringLiteral("tickets %1").arg(kTickets));
    ASSERT_TRUE(waitFor(
        [&] {
            return billCount(data, QStringLiteral("SELECT COUNT(*) FROM Bill")) == kTickets
                && acknowledgedSerials(readTextFile(simLog)).size() == kTickets;
        },
        90000))
        << billCount(data, QStringLiteral("SELECT COUNT(*) FROM Bill")) << " stored, "
        << acknowledgedSerials(readTextFile(simLog)).size() << " acknowledged";

    // All of them wait in the outbox; the shipper is still trying, and says so.
    EXPECT_EQ(billCount(data, QStringLiteral("SELECT COUNT(*) FROM CentralOutbox")), kTickets);
    EXPECT_TRUE(waitFor([&] { return shipSays(QStringLiteral("central store unreachable")); }, 30000))
        << shipOut.toStdString();
    EXPECT_TRUE(waitFor([&] { return shipSays(QStringLiteral("backlog %1;").arg(kTickets)); }, 30000))
        << shipOut.toStdString();
    EXPECT_EQ(ship.state(), QProcess::Running);
    EXPECT_TRUE(app.running());
    EXPECT_FALSE(app.log().contains(QStringLiteral("database is locked"))) << app.log().toStdString();

    ship.terminate();
    EXPECT_TRUE(ship.waitForFinished(30000));
    EXPECT_TRUE(app.terminate());
}
