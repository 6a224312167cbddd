// Ticket forwarding through the built Quorvel: the peer receives exactly
// "T " + characters 5-88 + CR LF for every ticket line, repeats included, and
// its extension commands reach the exchange converted by extension number.
// The peer is this test itself, listening on loopback, so that every byte the
// program writes is seen as it arrives (a line reader would take a bare CR or
// a bare LF for a line end just as well).
#include "E2eSupport.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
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

// Bytes with their line ends made visible, for a readable failure.
std::string shown(const QByteArray& bytes)
{
    QByteArray out = bytes;
    out.replace("\r", "<CR>").replace("\n", "<LF>\n");
    return out.toStdString();
}

// The other system of ticket forwarding: takes the program's connection and
// keeps every byte that comes in; sends command lines back on the newest
// connection.
class ForwardingPeer : public QObject {
public:
    ForwardingPeer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                m_client = s;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { m_received += s->readAll(); });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    bool connected() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }
    const QByteArray& received() const { return m_received; }
    void send(const QByteArray& line)
    {
        if (connected()) {
            m_client->write(line + '\r');
            m_client->flush();
        }
    }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_received;
};

} // namespace

TEST_F(TicketForwardE2e, PeerGetsEveryTicketLineAndItsCommandsReachTheExchange)
{
    ForwardingPeer peer;
    ASSERT_TRUE(peer.listen());
    SimProcess sim;
    ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--serial"),
                              QStringLiteral("60"), QStringLiteral("--repeat-ms"), QStringLiteral("400") },
        simLog));

    // Forwarding over the network (Long 10 = 2) to the peer (String 5 : Long 11),
    // with extension commands by number coming back (Long 12 = 2).
    ASSERT_TRUE(linkToSimulator(data, sim.port()));
    auto setSlot = [&](const char* kind, int slotNo, const QString& value) {
        return writeSettings(
            data, { QStringLiteral("set"), QString::fromLatin1(kind), QString::number(slotNo), value });
    };
    ASSERT_TRUE(setSlot("long", 10, QStringLiteral("2")));
    ASSERT_TRUE(setSlot("string", 5, QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(setSlot("long", 11, QString::number(peer.port())));
    ASSERT_TRUE(setSlot("long", 12, QStringLiteral("2")));

    QuorvelProcess app(data);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitFor([&] { return peer.connected(); }, 60000));

    // Three tickets, the last one repeated a few times (acknowledgements ignored).
    sim.command(QStringLiteral("tickets 2"));
    ASSERT_TRUE(waitFor([&] { return readTextFile(simLog).contains(QStringLiteral("< CC6561")); }, 60000));
    sim.command(QStringLiteral("noack on"));
    sim.command(QStringLiteral("ticket random"));
    ASSERT_TRUE(waitFor([&] { return ticketLinesSent(readTextFile(simLog)).size() >= 5; }, 60000));
    sim.command(QStringLiteral("noack off"));
    ASSERT_TRUE(waitFor([&] { return readTextFile(simLog).contains(QStringLiteral("< CC6562")); }, 60000));

    // Every ticket line the exchange sent, repeats included, reached the peer
    // as "T " + its characters 5-88 + CR LF, and nothing else did.
    const QStringList sent = ticketLinesSent(readTextFile(simLog));
    ASSERT_GE(sent.size(), 5);
    QByteArray expected;
    for (const QString& line : sent) {
        ASSERT_EQ(line.size(), 88) << line.toStdString();
        expected += "T " + line.mid(4).toLatin1() + "\r\n";
    }
    const bool allArrived = waitFor([&] { return peer.received().size() >= expected.size(); }, 60000);
    EXPECT_TRUE(allArrived);
    EXPECT_EQ(shown(peer.received()), shown(expected));

    // Content 2: the peer names an extension by its number; the exchange gets its port.
    // A number that names no extension is logged, and holds nothing up: no
    // message box waits inside the receive tick for somebody to click it.
    peer.send("CC22039999FFFF01");
    peer.send("CC22038001FFFF01");
    peer.send("CC1234"); // anything else is dropped
    ASSERT_TRUE(
        waitFor([&] { return readTextFile(simLog).contains(QStringLiteral("< CC2203000101")); }, 60000));
    EXPECT_FALSE(readTextFile(simLog).contains(QStringLiteral("< CC1234")));
    EXPECT_TRUE(app.log().contains(QStringLiteral("弹性号码不存在，请核对！")));

    EXPECT_TRUE(app.terminate());
}
