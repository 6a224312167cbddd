// The built quorvel-sim as the exchange's network module on loopback UDP:
// what a configuring program sees of search, read and write.
#include "Programs.h"

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace quorvel::test;

namespace {

const QByteArray kMac = QByteArray::fromHex("84C2E43A107F");

QByteArray request(int code, const QByteArray& mac = QByteArray())
{
    QByteArray d(285, '\0');
    d.replace(0, 15, QByteArray("CH9121_CFG_FLAG"));
    d[16] = char(code);
    d.replace(17, mac.size(), mac);
    return d;
}

int modulePort(SimProcess& sim)
{
    static const QRegularExpression re(QStringLiteral("netmodule 127\\.0\\.0\\.1:(\\d+)"));
    int port = 0;
    waitFor([&] {
        const auto m = re.match(sim.output());
        port = m.hasMatch() ? m.captured(1).toInt() : 0;
        return port > 0;
    });
    return port;
}

class NetModuleSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--netmodule"),
            QStringLiteral("127.0.0.1:0") }));
        port = modulePort(sim);
        ASSERT_GT(port, 0);
        ASSERT_TRUE(socket.bind(QHostAddress::LocalHost, 0));
    }

    // Sends one request and returns the first answer (empty when none came
    // within the bound). A configuring program takes answers only from the
    // module's address and port: every answer comes from there.
    QByteArray ask(const QByteArray& datagram)
    {
        socket.writeDatagram(datagram, QHostAddress::LocalHost, quint16(port));
        QByteArray answer;
        waitFor([&] {
            if (!socket.hasPendingDatagrams())
                return false;
            const QNetworkDatagram in = socket.receiveDatagram();
            EXPECT_EQ(in.senderAddress(), QHostAddress(QHostAddress::LocalHost));
            EXPECT_EQ(in.senderPort(), port);
            answer = in.data();
            return true;
        });
        return answer;
    }

    SimProcess sim;
    int port = 0;
    QUdpSocket socket;
};

struct Found {
    QByteArray mac;
    QString ip;
    QByteArray name;
    int version = -1;
};

Found searchAnswer(const QByteArray& d)
{
    Found f;
    if (d.size() < 34 || quint8(d[16]) != 132)
        return f;
    const int length = quint8(d[29]);
    f.mac = d.mid(17, 6);
    f.ip = QStringLiteral("%1.%2.%3.%4")
               .arg(quint8(d[30]))
               .arg(quint8(d[31]))
               .arg(quint8(d[32]))
               .arg(quint8(d[33]));
    f.name = d.mid(34, length - 4);
    while (f.name.endsWith('\0'))
        f.name.chop(1);
    f.version = quint8(d[30 + length]);
    return f;
}

TEST_F(NetModuleSimTest, AnswersSearchReadAndWriteAndKeepsWhatWasWritten)
{
    Found f = searchAnswer(ask(request(4)));
    EXPECT_EQ(f.mac, kMac);
    EXPECT_EQ(f.ip, QStringLiteral("192.168.1.200"));
    EXPECT_EQ(f.name, QByteArray("PABX Net"));
    EXPECT_EQ(f.version, 5);

    // A read of another module's MAC is not answered: the next answer is the
    // one to the read of ours.
    socket.writeDatagram(
        request(2, QByteArray::fromHex("010203040506")), QHostAddress::LocalHost, quint16(port));
    const QByteArray config = ask(request(2, kMac));
    ASSERT_GE(config.size(), 234);
    EXPECT_EQ(quint8(config[16]), 130);
    EXPECT_EQ(config.mid(17, 6), kMac);
    EXPECT_EQ(config.mid(35, 9), QByteArray("PABX Net\0", 9));
    EXPECT_EQ(quint8(config[173]) | (quint8(config[174]) << 8), 20108);

    QByteArray write = request(1, kMac);
    write.replace(35, 4, QByteArray("Hall"));
    write.replace(62, 4, QByteArray::fromHex("0A010203"));
    write[173] = char(0x30);
    write[174] = char(0x75); // 30000
    const QByteArray done = ask(write);
    ASSERT_GE(done.size(), 23);
    EXPECT_EQ(quint8(done[16]), 129);
    EXPECT_EQ(done.mid(17, 6), kMac);

    f = searchAnswer(ask(request(4)));
    EXPECT_EQ(f.name, QByteArray("Hall"));
    EXPECT_EQ(f.ip, QStringLiteral("10.1.2.3"));
    const QByteArray again = ask(request(2, kMac));
    ASSERT_GE(again.size(), 234);
    EXPECT_EQ(quint8(again[173]) | (quint8(again[174]) << 8), 30000);
    // The simulator's standard output reaches us through the event loop.
    EXPECT_TRUE(waitFor([&] {
        return sim.output().contains(QStringLiteral("netmodule set name=Hall ip=10.1.2.3 port=30000"));
    }));

    // A write whose name field is all 0 renames the module to nothing.
    QByteArray unnamed = write;
    unnamed.replace(35, 21, QByteArray(21, '\0'));
    const QByteArray renamed = ask(unnamed);
    ASSERT_GT(renamed.size(), 16);
    EXPECT_EQ(quint8(renamed[16]), 129);
    EXPECT_EQ(searchAnswer(ask(request(4))).name, QByteArray());
}

TEST_F(NetModuleSimTest, DatagramsWithoutTheFlagAreNotAnswered)
{
    socket.writeDatagram(
        QByteArray("CH9121_CFG_FLAX").append(QByteArray(270, '\4')), QHostAddress::LocalHost, quint16(port));
    socket.writeDatagram(QByteArray("short"), QHostAddress::LocalHost, quint16(port));
    // The first answer that comes is the one to the search after them.
    const QByteArray answer = ask(request(4));
    ASSERT_GT(answer.size(), 16);
    EXPECT_EQ(quint8(answer[16]), 132);
    EXPECT_FALSE(socket.hasPendingDatagrams());
}

} // namespace
