// Ticket forwarding: set-up and its repairs, the "T " lines, and the other
// system's lines passed on to the exchange.
#include "ManualClock.h"
#include "TicketTestSupport.h"
#include "WaitFor.h"

#include "FakeTransport.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "tickets/TicketForwarder.h"
#include "tickets/TicketIntake.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

using namespace quorvel;
using quorvel::test::TicketFields;
using quorvel::test::ticketLine;

namespace {

// Translates flexible codes to ports for the forwarder. 8001 gives 17, which is 0011 in hex, and
// 8300 gives 300, which is 012C; both turn up in the lines expected below. An unknown code gives
// -1, on which the line is dropped.
int portOf(const QString& code)
{
    // A blank code means that no target is set and becomes 65535, thus FFFF in the line passed on.
    if (code.trimmed().isEmpty())
        return 65535;
    return code == QStringLiteral("8001") ? 17 : code == QStringLiteral("8300") ? 300 : -1;
}

// Runs a forwarder over fake channels that record what is opened and written. A test first stores
// settings with configure(), chooses how opening shall turn out, and then calls start(), which
// builds the forwarder and lets it read those settings.
class ForwarderTest : public ::testing::Test {
protected:
    // Stored settings, then a forwarder over fake channels.
    void configure(int channel, int content, const QString& serialText = QStringLiteral("2400,N,8,1"),
        int serialPort = 3)
    {
        m_settings.write(key::ForwardChannel, channel);
        m_settings.write(key::ForwardContent, content);
        m_settings.write(key::ForwardSerialPort, serialPort);
        m_settings.write(key::ForwardSerialSettings, serialText);
        m_settings.write(key::ForwardHost, QStringLiteral("127.0.0.1"));
        m_settings.write(key::ForwardTcpPort, 5000);
    }

    void start()
    {
        TicketForwarder::Transports t;
        // Notes the port and line settings the forwarder asks for, then hands over a fake. The
        // fake takes m_openResult at this moment, so a test has to set that before start().
        t.serial = [this](int port, const SerialLineSettings& line) -> std::unique_ptr<LinkTransport> {
            m_serialPort = port;
            m_serialLine = line;
            auto f = std::make_unique<FakeTransport>();
            f->openResult = m_openResult;
            m_fake = f.get();
            return f;
        };
        // The same for the network channel; the host and port are kept as one text for comparison.
        t.network = [this](const QString& host, quint16 port) -> std::unique_ptr<LinkTransport> {
            m_netEndpoint = host + QLatin1Char(':') + QString::number(port);
            auto f = std::make_unique<FakeTransport>();
            f->openResult = m_openResult;
            m_fake = f.get();
            return f;
        };
        m_fwd = std::make_unique<TicketForwarder>(
            m_settings, m_panes, [this](const QString& c) { m_sent << c; }, portOf, t);
        m_fwd->RetransSetupInit();
    }

    QTemporaryDir m_dir;
    Settings m_settings { m_dir.path() };
    StatusPanes m_panes;
    QStringList m_sent;
    FakeTransport::OpenResult m_openResult = FakeTransport::OpenResult::Connect;
    // Points into a channel the forwarder owns. It is set only when a factory is called, so use it
    // only after a start that opened a channel.
    FakeTransport* m_fake = nullptr;
    int m_serialPort = 0;
    SerialLineSettings m_serialLine;
    QString m_netEndpoint;
    // Declared last and so destroyed first, before the settings, panes and list its callbacks work
    // with.
    std::unique_ptr<TicketForwarder> m_fwd;
};

// Each case compares three results of the set-up: the channel in use, the text shown in the pane,
// and what is stored in the settings afterwards. A repair may or may not be written back, so the
// last is checked separately.
TEST_F(ForwarderTest, SetupRepairsTheSettingsAndOpensTheChannel)
{
    using Open = FakeTransport::OpenResult;
    struct Case {
        const char* name;
        int channel;
        const char* serialText;
        int serialPort;
        Open open;
        int expectedChannel;
        const char* pane;
        int storedChannel;
        const char* storedSerialText;
    };
    // An unknown channel 3 becomes 0, in the settings too. "9600,E,7" has two commas where three
    // are needed, so the whole text is replaced by "2400,N,8,1". "fast,N,8,1" has its three commas
    // and is left as it is, but cannot be used, so the port is shown as unavailable. A channel
    // that fails to open stays selected: the channel number remains 1 or 2 and only the pane tells
    // of the failure.
    const std::vector<Case> cases = {
        { "channel 3 turns forwarding off", 3, "2400,N,8,1", 3, Open::Connect, 0, "转发话单关闭", 0,
            "2400,N,8,1" },
        { "no forwarding", 0, "2400,N,8,1", 3, Open::Connect, 0, "转发话单关闭", 0, "2400,N,8,1" },
        { "two commas are repaired", 1, "9600,E,7", 3, Open::Connect, 1, "转发话单使用串口3", 1,
            "2400,N,8,1" },
        { "port 0 becomes 2", 1, "9600,E,7,2", 0, Open::Connect, 1, "转发话单使用串口2", 1, "9600,E,7,2" },
        { "port 17 becomes 2", 1, "9600,E,7,2", 17, Open::Connect, 1, "转发话单使用串口2", 1, "9600,E,7,2" },
        { "serial port busy", 1, "2400,N,8,1", 4, Open::Fail, 1, "转发话单串口不可用", 1, "2400,N,8,1" },
        { "serial settings unusable", 1, "fast,N,8,1", 4, Open::Connect, 1, "转发话单串口不可用", 1,
            "fast,N,8,1" },
        { "network", 2, "2400,N,8,1", 3, Open::StayConnecting, 2, "转发话单到网络127.0.0.1:5000", 2,
            "2400,N,8,1" },
        { "network refused at once", 2, "2400,N,8,1", 3, Open::Fail, 2, "网络连接失败：127.0.0.1:5000", 2,
            "2400,N,8,1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.channel, 0, QString::fromUtf8(c.serialText), c.serialPort);
        m_openResult = c.open;
        // Emptied so that a text left by the case before cannot pass for this one's.
        m_panes.setText(StatusPanes::Forwarding, QString());
        m_serialPort = 0;
        start();
        EXPECT_EQ(m_fwd->ForwardChannel(), c.expectedChannel);
        EXPECT_EQ(m_panes.text(StatusPanes::Forwarding), QString::fromUtf8(c.pane));
        EXPECT_EQ(m_settings.read(key::ForwardChannel), c.storedChannel);
        EXPECT_EQ(m_settings.read(key::ForwardSerialSettings), QString::fromUtf8(c.storedSerialText));
        // Ports 1 to 16 are used as given, and any other falls back to 2. Unlike the channel and
        // the line settings, the repaired port exists only in the running forwarder: 17 stays
        // stored while 2 is used.
        EXPECT_EQ(m_fwd->serialSetup().port, c.serialPort > 0 && c.serialPort <= 16 ? c.serialPort : 2);
        EXPECT_EQ(m_settings.read(key::ForwardSerialPort), c.serialPort) << "the port is not written back";
    }
    // The serial channel gets the line settings of String slot 4.
    configure(1, 0, QStringLiteral("9600,E,7,2"), 5);
    m_openResult = Open::Connect;
    start();
    EXPECT_EQ(m_serialPort, 5);
    // The text lists baud rate, parity, data bits and stop bits, in that order.
    EXPECT_EQ(m_serialLine.baudRate, 9600);
    EXPECT_EQ(m_serialLine.parity, QSerialPort::EvenParity);
    EXPECT_EQ(m_serialLine.dataBits, QSerialPort::Data7);
    EXPECT_EQ(m_serialLine.stopBits, QSerialPort::TwoStop);
}

// The forwarder does not look for repeats as the intake does, so the same line given twice goes
// out twice.
TEST_F(ForwarderTest, EveryTicketLineIsWrittenAsATLineWhileTheChannelIsUp)
{
    configure(1, 0);
    start();
    ASSERT_NE(m_fake, nullptr);
    const QString a = ticketLine(TicketFields {});
    TicketFields other;
    other.serial = QStringLiteral("02");
    const QString b = ticketLine(other);
    for (const QString& line : { a, a, b })
        m_fwd->ForwardTicketLine(line);
    // The four characters "CC65" give way to "T ", and CR LF is added. A line of 88 characters
    // therefore becomes 2 + 84 + 2 = 88 bytes.
    const QByteArray ta = "T " + a.mid(4).toLatin1() + "\r\n";
    const QByteArray tb = "T " + b.mid(4).toLatin1() + "\r\n";
    EXPECT_EQ(ta.size(), 88);
    EXPECT_EQ(m_fake->writes, (QList<QByteArray> { ta, ta, tb })) << "repeats are forwarded again";

    m_fake->setState(LinkTransport::State::Closed);
    m_fwd->ForwardTicketLine(a);
    EXPECT_EQ(m_fake->writes.size(), 3) << "a ticket arriving while the channel is down is not forwarded";
}

// The content setting decides what happens to lines from the other system: 0 reads none, 1 passes
// them on unchanged, and 2 lets only CC2203 and CC2218 through, with the flexible code replaced by
// a port. Lines are handled by PollForwardChannel(), which takes one on each call.
TEST_F(ForwarderTest, OtherSystemsLinesArePassedOnByContent)
{
    struct Case {
        const char* name;
        int content;
        QByteArray incoming;
        // How often the channel is polled. With two lines waiting, one tick must pass on the first
        // only.
        int ticks;
        QStringList expected;
    };
    // In content 2 the eight characters after the command are a code filled up with F.
    // "CC22038001FFFF0105" has code 8001, port 17, and leaves as CC2203, 0011, 0105. Eight F are a
    // blank code and become FFFF. "CC22038001" ends inside the code and is dropped. With CR LF the
    // LF makes no line of its own, or the second of two lines would need a third tick.
    const std::vector<Case> cases = {
        { "content 0 reads nothing", 0, "CC0909\r", 3, {} },
        { "content 1 passes the heartbeat on", 1, "CC0909\r", 3, { "CC0909" } },
        { "content 1 one line per tick, CR LF ends", 1, "CC0909\r\nCC2203800101\r\n", 1, { "CC0909" } },
        { "content 1 two lines in two ticks", 1, "CC0909\r\nCC2203800101\r\n", 2,
            { "CC0909", "CC2203800101" } },
        { "content 1 waits for the line end", 1, "CC09", 3, {} },
        { "content 2 CC2203 by flexible code", 2, "CC22038001FFFF0105\r", 3, { "CC220300110105" } },
        { "content 2 CC2218 by flexible code", 2, "CC22188300FFFF01\r", 3, { "CC2218012C01" } },
        { "content 2 blank code is not set", 2, "CC2203FFFFFFFF01\r", 3, { "CC2203FFFF01" } },
        { "content 2 unknown code is dropped", 2, "CC22039999FFFF01\r", 3, {} },
        { "content 2 other commands are dropped", 2,
            "CC0909\rCC2204"
            "8001FFFF01\rCC22038001FFFF07\r",
            3, { "CC2203001107" } },
        { "content 2 cut short is dropped", 2, "CC22038001\r", 3, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure(1, c.content);
        // Cleared for each case, as the list belongs to the fixture and outlives the forwarder.
        m_sent.clear();
        start();
        m_fake->deliver(c.incoming);
        for (int i = 0; i < c.ticks; ++i)
            m_fwd->PollForwardChannel();
        EXPECT_EQ(m_sent, c.expected);
    }
}

TEST_F(ForwarderTest, ContentZeroActsOnNothingAndKeepsNothing)
{
    // A peer that talks although it may not: nothing reaches the exchange, and
    // nothing piles up in the channel's input for the life of the program.
    configure(2, 0);
    start();
    ASSERT_NE(m_fake, nullptr);
    for (int round = 0; round < 3; ++round) {
        // Each round brings 7000 bytes in complete lines, which content 1 would pass on one at a
        // time.
        m_fake->deliver(QByteArray("CC0909\r").repeated(1000));
        m_fwd->PollForwardChannel();
        // Together with the check of ForwardBuffer() below, this shows that the input is thrown
        // away and not merely moved from the channel into the forwarder's own buffer.
        EXPECT_TRUE(m_fake->readAll().isEmpty()) << "round " << round << ": input left in the channel";
    }
    EXPECT_TRUE(m_sent.isEmpty());
    EXPECT_TRUE(m_fwd->ForwardBuffer().isEmpty());
}

TEST_F(ForwarderTest, GarbageWithoutLineEndIsThrownAway)
{
    configure(2, 1);
    start();
    m_fake->setState(LinkTransport::State::Connected);
    // 300 characters without a line end are more than the forwarder is willing to hold, and a
    // single poll must empty its buffer.
    m_fake->deliver(QByteArray(300, 'x'));
    m_fwd->PollForwardChannel();
    EXPECT_TRUE(m_fwd->ForwardBuffer().isEmpty());
    // Had any of the garbage stayed, it would stand in front of this text and the line passed on
    // would not be plain CC0909.
    m_fake->deliver("CC0909\r");
    m_fwd->PollForwardChannel();
    EXPECT_EQ(m_sent, QStringList { QStringLiteral("CC0909") }) << "a later line starts fresh";
}

// The fake is left in its connecting state, so the first call of reconnectIfDown() meets a socket
// that is neither connected nor closed.
TEST_F(ForwarderTest, LinkTickReconnectsTheNetworkChannel)
{
    configure(2, 0);
    m_openResult = FakeTransport::OpenResult::StayConnecting;
    start();
    ASSERT_NE(m_fake, nullptr);
    EXPECT_EQ(m_netEndpoint, QStringLiteral("127.0.0.1:5000"));
    EXPECT_EQ(m_fake->openCount, 1);
    m_fwd->reconnectIfDown();
    // Both openings are counted on one fake, so the same transport is opened again; a new one
    // would have started at 1.
    EXPECT_EQ(m_fake->openCount, 2);
    EXPECT_EQ(m_fake->closeCount, 1) << "a socket that is not closed is closed first";
    m_fake->setState(LinkTransport::State::Connected);
    m_fwd->reconnectIfDown();
    EXPECT_EQ(m_fake->openCount, 2) << "a connected socket is left alone";
}

// The whole path over loopback TCP: the intake hands every ticket line to the
// forwarder, the peer gets the "T " lines and sends a heartbeat back.
TEST(ForwardingOverTcp, PeerReceivesEveryTicketAndItsLinesReachTheExchange)
{
    // Port 0 lets the system choose a free port, so the server must be listening before its port
    // can be written to the settings.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    quorvel::test::TicketDatabases dbs;
    Settings settings(dbs.path());
    settings.write(key::ForwardChannel, 2);
    settings.write(key::ForwardContent, 1);
    settings.write(key::ForwardHost, QStringLiteral("127.0.0.1"));
    settings.write(key::ForwardTcpPort, server.serverPort());
    StatusPanes panes;
    ManualClock clock;
    QStringList sent;
    const auto send = [&](const QString& c) { sent << c; };

    TicketForwarder fwd(settings, panes, send, portOf, TicketForwarder::systemTransports(dbs.path()));
    fwd.RetransSetupInit();
    ASSERT_TRUE(server.waitForNewConnection(30000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    // Accepting at the server is not enough: the forwarder must also see its side as connected,
    // since a ticket that arrives while the channel is down is not forwarded.
    ASSERT_TRUE(quorvel::test::waitFor([&] { return fwd.channelUp(); }));

    // The intake's acknowledgements go to the same list as the lines the forwarder passes on, as
    // both are meant for the exchange.
    TicketIntake intake(dbs.bill(), dbs.switchDb(), settings, panes, clock,
        [&](const QString& c, TicketIntake::AckKind) { send(c); });
    // The forwarder is declared before the intake and so outlives it, which keeps the reference in
    // this hook valid.
    intake.setForwardHook([&](const QString& l) { fwd.ForwardTicketLine(l); });
    TicketFields second;
    second.serial = QStringLiteral("02");
    const QString a = ticketLine(TicketFields {});
    const QString b = ticketLine(second);
    for (const QString& line : { a, a, b })
        intake.handleTicketLine(line);

    const QByteArray expected = "T " + a.mid(4).toLatin1() + "\r\nT " + a.mid(4).toLatin1() + "\r\nT "
        + b.mid(4).toLatin1() + "\r\n";
    QByteArray got;
    // TCP keeps no message boundaries, so the pieces are gathered until at least the expected
    // length is there. Anything beyond it makes the comparison below fail.
    EXPECT_TRUE(quorvel::test::waitFor([&] {
        got += peer->readAll();
        return got.size() >= expected.size();
    }));
    EXPECT_EQ(got, expected);
    // Three lines were forwarded but only two stored: the repeat is filtered out for Bill, not for
    // the peer.
    EXPECT_EQ(dbs.count("SELECT COUNT(*) FROM Bill"), 2);

    // Removes the acknowledgements of the tickets, so that the wait below ends on the peer's line
    // alone.
    sent.clear();
    peer->write("CC0909\r");
    // The forwarder is polled inside the wait, because a line that has arrived is passed on only
    // by a poll and nothing else in this test makes one.
    EXPECT_TRUE(quorvel::test::waitFor([&] {
        fwd.PollForwardChannel();
        return !sent.isEmpty();
    }));
    EXPECT_EQ(sent, QStringList { QStringLiteral("CC0909") });
}

} // namespace
