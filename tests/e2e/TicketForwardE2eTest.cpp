// Ticket forwarding through the built Quorvel: the peer (quorvel-sim's
// forwarding mode) receives "T " + characters 5-88 + CR LF for every ticket
// line, repeats included, and its extension commands reach the exchange
// converted by extension number.
#include "E2eSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace quorvel::test;

using TicketForwardE2e = E2eTest;

namespace {

QStringList ticketLinesSent(const QString& simLog)
{
    QStringList out;
    for (const QString& l : simLog.split(QLatin1Char('\n'))) {
        const qsizetype i = l.indexOf(QStringLiteral("> CC65"));
        if (i >= 0)
            out << l.mid(i + 2, 88);
    }
    return out;
}

QStringList forwardedLines(const QString& simOut)
{
    QStringList out;
    for (const QString& l : simOut.split(QLatin1Char('\n'))) {
        if (l.startsWith(QStringLiteral("T ")))
            out << l.trimmed();
    }
    return out;
}

} // namespace

TEST_F(TicketForwardE2e, PeerGetsEveryTicketLineAndItsCommandsReachTheExchange)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--forward-peer"),
                              QStringLiteral("0"), QStringLiteral("--serial"), QStringLiteral("60"),
                              QStringLiteral("--repeat-ms"), QStringLiteral("400") },
        simLog));
    static const QRegularExpression peerRe(QStringLiteral("forward-peer 127\\.0\\.0\\.1:(\\d+)"));
    QRegularExpressionMatch m;
    ASSERT_TRUE(waitFor([&] { return (m = peerRe.match(sim.output())).hasMatch(); }));
    const QString peerPort = m.captured(1);

    // Forwarding over the network (Long 10 = 2) to the peer (String 5 : Long 11),
    // with extension commands by number coming back (Long 12 = 2).
    ASSERT_TRUE(linkToSimulator(data, sim.port()));
    auto setSlot = [&](const char* kind, int slotNo, const QString& value) {
        return writeSettings(
            data, { QStringLiteral("set"), QString::fromLatin1(kind), QString::number(slotNo), value });
    };
    ASSERT_TRUE(setSlot("long", 10, QStringLiteral("2")));
    ASSERT_TRUE(setSlot("string", 5, QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(setSlot("long", 11, peerPort));
    ASSERT_TRUE(setSlot("long", 12, QStringLiteral("2")));

    QuorvelProcess app(data);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(
        waitFor([&] { return readTextFile(simLog).contains(QStringLiteral("forwarding program connected")); },
            60000));

    // Three tickets, the last one repeated a few times (acknowledgements ignored).
    sim.command(QStringLiteral("tickets 2"));
    ASSERT_TRUE(waitFor([&] { return readTextFile(simLog).contains(QStringLiteral("< CC6561")); }, 60000));
    sim.command(QStringLiteral("noack on"));
    sim.command(QStringLiteral("ticket random"));
    ASSERT_TRUE(waitFor([&] { return ticketLinesSent(readTextFile(simLog)).size() >= 5; }, 60000));
    sim.command(QStringLiteral("noack off"));
    ASSERT_TRUE(waitFor([&] { return readTextFile(simLog).contains(QStringLiteral("< CC6562")); }, 60000));

    // Every ticket line the exchange sent, repeats included, reached the peer.
    ASSERT_TRUE(waitFor(
        [&] { return forwardedLines(sim.output()).size() >= ticketLinesSent(readTextFile(simLog)).size(); },
        60000));
    const QStringList sent = ticketLinesSent(readTextFile(simLog));
    const QStringList got = forwardedLines(sim.output());
    ASSERT_GE(got.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i)
        EXPECT_EQ(got[i], QStringLiteral("T ") + sent[i].mid(4)) << "ticket line " << i;

    // Content 2: the peer names an extension by its number; the exchange gets its port.
    // A number that names no extension is logged, and holds nothing up: no
    // message box waits inside the receive tick for somebody to click it.
    sim.command(QStringLiteral("send CC22039999FFFF01"));
    sim.command(QStringLiteral("send CC22038001FFFF01"));
    sim.command(QStringLiteral("send CC1234")); // anything else is dropped
    ASSERT_TRUE(
        waitFor([&] { return readTextFile(simLog).contains(QStringLiteral("< CC2203000101")); }, 60000));
    EXPECT_FALSE(readTextFile(simLog).contains(QStringLiteral("< CC1234")));
    EXPECT_TRUE(app.log().contains(QStringLiteral("弹性号码不存在，请核对！")));

    EXPECT_TRUE(app.terminate());
}
