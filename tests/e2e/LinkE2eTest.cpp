// The built Quorvel against quorvel-sim: the link comes up over TCP and over a
// pseudo-terminal, synchronises the clock once, notices a silent exchange and
// reconnects by itself.
#include "E2eSupport.h"

#include <gtest/gtest.h>

using namespace quorvel::test;

using LinkE2e = E2eTest;

TEST_F(LinkE2e, TcpLinkComesUpSyncsClockOnceDetectsSilenceAndReconnects)
{

    const int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    auto sim = std::make_unique<SimProcess>();
    ASSERT_TRUE(sim->start({ QStringLiteral("--tcp"), QString::number(port) }, simLog));

    ASSERT_TRUE(linkToSimulator(data, port));

    QuorvelProcess app(data);
    // Silent for more than 5 s instead of 31 s: the same rule, sooner.
    app.setEnvironment(QStringLiteral("QUORVEL_TEST_SILENCE_LIMIT_SEC"), QStringLiteral("5"));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitFor([&] { return app.log().contains(kConnected); }, 60000)) << app.log().toStdString();

    // The exchange got the heartbeat, then the date and the time exactly once.
    ASSERT_TRUE(
        waitFor([&] { return receivedBySim(readTextFile(simLog), QStringLiteral("CC1202")) >= 1; }, 30000));
    const QString seen = readTextFile(simLog);
    EXPECT_GE(receivedBySim(seen, QStringLiteral("CC0909")), 1);
    EXPECT_EQ(receivedBySim(seen, QStringLiteral("CC1201")), 1);
    EXPECT_EQ(receivedBySim(seen, QStringLiteral("CC1202")), 1);

    // The exchange falls silent: after the silence limit plus one tick the
    // pane says so.
    sim->stop();
    const qsizetype mark = app.log().size();
    ASSERT_TRUE(waitFor([&] { return app.logHasAfter(kInterrupted, mark); }, 120000));
    EXPECT_TRUE(app.logHasAfter(QStringLiteral("exchange silent for more than 5 s"), mark));

    // It comes back on the same port: the program reconnects by itself.
    const qsizetype mark2 = app.log().size();
    sim = std::make_unique<SimProcess>();
    ASSERT_TRUE(sim->start({ QStringLiteral("--tcp"), QString::number(port) }, simLog));
    ASSERT_TRUE(waitFor([&] { return app.logHasAfter(kConnected, mark2); }, 60000));
    // ... and does not set the clock a second time in the same run.
    EXPECT_EQ(receivedBySim(readTextFile(simLog), QStringLiteral("CC1201")), 1);

    // SIGTERM ends it in order.
    EXPECT_TRUE(app.terminate());
}

TEST_F(LinkE2e, GarbageNeverStopsTheLinkAndEveryDroppedLineIsLogged)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--serial"),
                              QStringLiteral("10"), QStringLiteral("--repeat-ms"), QStringLiteral("500") },
        simLog));
    ASSERT_TRUE(linkToSimulator(data, sim.port()));
    QuorvelProcess app(data);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitFor([&] { return app.log().contains(kConnected); }, 60000));

    sim.command(QStringLiteral("garbage long"));           // 300 characters without CR
    sim.command(QStringLiteral("raw HELLO EXCHANGE"));     // no "CC"
    sim.command(QStringLiteral("raw CC99ABCDEF"));         // a type nobody owns
    sim.command(QStringLiteral("garbage split CC13A1B2")); // half a line, the rest in the next read
    sim.command(QStringLiteral("garbage nocr JUNK"));      // glued to the front of the next line
    sim.command(QStringLiteral("ticket caller=8001 called=9876543 start=2024-03-06T14:05:09 dur=5405 "
                               "charge=1.50 rate=0.30 acc=0080"));

    auto stored = [&] {
        return billCount(
            data, QStringLiteral("SELECT COUNT(*) FROM Bill WHERE Caller = '8001' AND Recver = '9876543'"));
    };
    ASSERT_TRUE(waitFor([&] { return stored() == 1; }, 60000)) << app.log().toStdString();

    const QString log = app.log();
    EXPECT_TRUE(log.contains(QStringLiteral("characters without CR"))) << "overlong run not logged";
    EXPECT_TRUE(log.contains(QStringLiteral("HELLO EXCHANGE"))) << "non-switch line not logged";
    EXPECT_TRUE(log.contains(QStringLiteral("CC99ABCDEF"))) << "unknown type not logged";
    EXPECT_TRUE(log.contains(QStringLiteral("JUNKCC65"))) << "glued line not logged";
    // The link stayed up all along.
    EXPECT_FALSE(log.contains(kInterrupted));
    EXPECT_EQ(stored(), 1);
    EXPECT_TRUE(app.terminate());
}

#ifdef Q_OS_UNIX
TEST_F(LinkE2e, SerialLinkOverPseudoTerminal)
{

    const QString link = tmp.filePath(QStringLiteral("exchange-tty"));
    SimProcess sim;
    ASSERT_TRUE(sim.start({ QStringLiteral("--pty"), link }, simLog));

    QFile ini(QDir(data).filePath(QStringLiteral("ports.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("COM1=%1\n").arg(link).toUtf8());
    ini.close();
    ASSERT_TRUE(
        writeSettings(data, { QStringLiteral("link"), QStringLiteral("serial"), QStringLiteral("1") }));

    QuorvelProcess app(data);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitFor([&] { return app.log().contains(kConnected); }, 60000)) << app.log().toStdString();
    ASSERT_TRUE(
        waitFor([&] { return receivedBySim(readTextFile(simLog), QStringLiteral("CC1202")) >= 1; }, 30000));
    EXPECT_TRUE(app.log().contains(QStringLiteral("使用串口1")));
    EXPECT_TRUE(app.terminate());
}
#endif
