// The real transports, against a TCP server on 127.0.0.1 and a
// pseudo-terminal pair, and the link opened from the settings slots.
#include "ManualClock.h"
#include "ScriptedUiServices.h"
#include "WaitFor.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "app/Timing.h"
#include "link/SerialTransport.h"
#include "link/SwitchLink.h"
#include "link/TcpTransport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>
#endif

using namespace quorvel;
using test::waitFor;

namespace {

// A peer that collects everything it is sent.
struct Peer {
    // Null until take() succeeds. The QTcpServer is its parent and deletes it, so Peer must not.
    QTcpSocket* socket = nullptr;
    QByteArray received;
    // Returns false if no connection is waiting before waitFor gives up. The slot stores this, so
    // a Peer must stay at the same address while its socket can still signal; received then grows
    // as data comes in and the tests just poll it.
    bool take(QTcpServer& server)
    {
        if (!waitFor([&] { return server.hasPendingConnections(); }))
            return false;
        socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [this] { received += socket->readAll(); });
        return true;
    }
};

class TcpTest : public ::testing::Test {
protected:
    // Port 0 makes the system choose a free port, so test runs side by side do not collide; the
    // tests read the number back with serverPort().
    void SetUp() override { ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0)); }
    QTcpServer server;
};

TEST_F(TcpTest, CarriesLinesBothWaysAndSeesTheServerClose)
{
    TcpTransport tcp(QStringLiteral("127.0.0.1"), server.serverPort());
    QSignalSpy written(&tcp, &LinkTransport::bytesWritten);
    ASSERT_TRUE(tcp.open());
    Peer peer;
    ASSERT_TRUE(peer.take(server));
    ASSERT_TRUE(waitFor([&] { return tcp.isConnected(); }));

    EXPECT_EQ(tcp.write("CC0909\r"), 7);
    ASSERT_TRUE(waitFor([&] { return peer.received == "CC0909\r"; }));
    // The signal's second argument is read as a flag that must be true in the latest emission; the
    // isEmpty() test keeps last() off an empty list.
    ASSERT_TRUE(waitFor([&] { return !written.isEmpty() && written.last().at(1).toBool(); }));

    peer.socket->write("CC0909\rCC13");
    QByteArray got;
    // TCP may split the bytes over several reads, so they are added up. The comparison is exact:
    // the unfinished CC13 has to come through too, because the transport hands on bytes without
    // waiting for a full line.
    ASSERT_TRUE(waitFor([&] {
        got += tcp.readAll();
        return got == "CC0909\rCC13";
    }));

    peer.socket->close();
    ASSERT_TRUE(waitFor([&] { return tcp.state() == LinkTransport::State::Closed; }));
    EXPECT_EQ(tcp.write("CC0909\r"), -1);
}

TEST_F(TcpTest, AnUnusableAddressFailsAtOnce)
{
    // The port is a listening one, so the empty host alone must cause the failure.
    TcpTransport noHost(QString(), server.serverPort());
    EXPECT_FALSE(noHost.open());
    TcpTransport noPort(QStringLiteral("127.0.0.1"), 0);
    EXPECT_FALSE(noPort.open());
    EXPECT_EQ(noPort.state(), LinkTransport::State::Closed);
}

// The whole link from the settings slots, over TCP.
class NetworkLinkTest : public TcpTest {
protected:
    void SetUp() override
    {
        // Comes first because the port written below exists only once the server listens.
        TcpTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        settings.write(key::LinkType, 1);
        settings.write(key::LinkHost, QStringLiteral("127.0.0.1"));
        settings.write(key::LinkTcpPort, server.serverPort());
    }
    QString portText() const { return QStringLiteral("127.0.0.1:") + QString::number(server.serverPort()); }

    QTemporaryDir dir;
    // Built from dir.path(), so dir has to be declared before it.
    Settings settings { dir.path() };
    ManualClock clock;
    Timing timing;
    test::ScriptedUiServices ui;
    StatusPanes panes;
};

TEST_F(NetworkLinkTest, ConnectsTalksAndReconnectsOnTheThirdTickAfterTheServerCloses)
{
    SwitchLink link(settings, clock, timing, ui, panes, dir.path());
    int syncs = 0;
    link.setFirstLinkHook([&] { ++syncs; });
    link.start();
    link.supervisor().stop(); // the link tick is driven by hand below
    EXPECT_TRUE(link.UseNetwork());
    EXPECT_EQ(panes.text(StatusPanes::LinkPort), QStringLiteral("使用网络连接：") + portText());
    EXPECT_EQ(panes.text(StatusPanes::LinkState), QStringLiteral("通讯状态"));

    Peer peer;
    ASSERT_TRUE(peer.take(server));
    // The first heartbeat was queued before the connection was up.
    ASSERT_TRUE(waitFor([&] { return peer.received == "CC0909\r"; }));

    peer.socket->write("CC0909\r");
    ASSERT_TRUE(waitFor([&] { return link.supervisor().LastAliveTime().has_value(); }));
    // The answer is already recorded as LastAliveTime; this tick judges it, which sets LinkUp and
    // the pane. The manual clock stands still, so the measured silence is 0.
    link.supervisor().tick();
    EXPECT_TRUE(link.LinkUp());
    EXPECT_TRUE(link.FirstLinkDone());
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(panes.text(StatusPanes::LinkState), QStringLiteral("交换机已连接"));

    peer.socket->close();
    // The loss must be noticed before the ticks below, since a tick made earlier would not count
    // towards the three.
    ASSERT_TRUE(waitFor([&] { return !link.transport()->isConnected(); }));
    link.SendCommand(QStringLiteral("CC2201000105")); // held while down
    // The close starts the count afresh: the third tick after it reconnects.
    for (int i = 0; i < 2; ++i)
        link.supervisor().tick();
    EXPECT_FALSE(server.hasPendingConnections());
    link.supervisor().tick(); // the third: reconnect
    Peer again;
    ASSERT_TRUE(again.take(server));
    // What was queued across the outage leaves once the link is back: the
    // command, and no pile of heartbeats behind it (one waits at a time).
    EXPECT_TRUE(waitFor([&] { return again.received.contains("CC2201000105\r"); }))
        << again.received.constData();
    // Cuts off what came before the command. Three ticks by hand have run since it was queued, so
    // a queue that kept each heartbeat could show three here; one is the limit.
    const QByteArray after = again.received.mid(again.received.indexOf("CC2201000105\r"));
    EXPECT_LE(after.count("CC0909\r"), 1) << again.received.constData();
}

TEST_F(NetworkLinkTest, AnUnusableAddressShowsTheFailure)
{
    struct Case {
        QString host;
        int port;
        QString pane;
    };
    // 70000 lies above the highest port, 65535. It must be refused and shown as stored, not cut to
    // 16 bits, which would give 4464. With an empty host the address in the pane begins at the
    // colon.
    const std::vector<Case> cases {
        { QStringLiteral("127.0.0.1"), 0, QStringLiteral("网络连接失败：127.0.0.1:0") },
        { QStringLiteral("127.0.0.1"), 70000, QStringLiteral("网络连接失败：127.0.0.1:70000") },
        { QString(), 5000, QStringLiteral("网络连接失败：:5000") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane.toStdString());
        settings.write(key::LinkHost, c.host);
        settings.write(key::LinkTcpPort, c.port);
        // New panes for each case, so a text left by the case before cannot satisfy the check.
        StatusPanes p;
        SwitchLink link(settings, clock, timing, ui, p, dir.path());
        link.start();
        EXPECT_EQ(p.text(StatusPanes::LinkPort), c.pane);
        // A failed open must not leave a first heartbeat waiting in the queue.
        EXPECT_TRUE(link.sendQueueContents().isEmpty());
    }
}

TEST(SerialLineSettings, ReadsTheForwardingPortText)
{
    struct Case {
        const char* text;
        bool ok;
        qint32 baud;
        QSerialPort::Parity parity;
        QSerialPort::DataBits bits;
        QSerialPort::StopBits stop;
    };
    // The text needs four fields: baud rate, parity letter, data bits, stop bits. The letter may
    // be lower case, as in 9600,e,7,2, and 1.5 is a valid stop value. Three or five fields are
    // refused, and so is one bad field among four good ones.
    const std::vector<Case> cases {
        { "2400,N,8,1", true, 2400, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop },
        { "9600,e,7,2", true, 9600, QSerialPort::EvenParity, QSerialPort::Data7, QSerialPort::TwoStop },
        { "115200,O,8,1.5", true, 115200, QSerialPort::OddParity, QSerialPort::Data8,
            QSerialPort::OneAndHalfStop },
        { "1200,M,8,1", true, 1200, QSerialPort::MarkParity, QSerialPort::Data8, QSerialPort::OneStop },
        { "1200,S,8,1", true, 1200, QSerialPort::SpaceParity, QSerialPort::Data8, QSerialPort::OneStop },
        { "2400,N,8", false, 0, {}, {}, {} },
        { "2400,N,8,1,1", false, 0, {}, {}, {} },
        { "fast,N,8,1", false, 0, {}, {}, {} },
        { "2400,X,8,1", false, 0, {}, {}, {} },
        { "2400,N,9,1", false, 0, {}, {}, {} },
        { "2400,N,8,3", false, 0, {}, {}, {} },
        { "", false, 0, {}, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto s = SerialLineSettings::fromText(QString::fromLatin1(c.text));
        // ASSERT rather than EXPECT, because s is dereferenced below. For refused texts the
        // remaining columns are not compared.
        ASSERT_EQ(s.has_value(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(s->baudRate, c.baud);
        EXPECT_EQ(s->parity, c.parity);
        EXPECT_EQ(s->dataBits, c.bits);
        EXPECT_EQ(s->stopBits, c.stop);
        // Round trip: toText() has to produce text that fromText() accepts, with the parity
        // unchanged.
        EXPECT_EQ(SerialLineSettings::fromText(s->toText())->parity, c.parity);
    }
}

#ifdef Q_OS_UNIX

// A pseudo-terminal pair: the test holds the master end, the link opens the
// slave by its path.
class Pty {
public:
    // If openpty() fails, m_path stays empty, and that is what valid() reports; tests check it
    // before using the pair.
    Pty()
    {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            return;
        m_path = QString::fromLocal8Bit(name);
        // Non-blocking, so that read() on an empty master returns -1 at once and waitForReceived()
        // can go on polling instead of hanging.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    bool valid() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }
    // Everything the link has written so far is appended to received.
    bool waitForReceived(const QByteArray& expected)
    {
        // Each poll makes at most 100 reads of 512 bytes, 51200 in all, and stops early when
        // nothing is there. received is not cleared between calls, so text that arrived earlier
        // satisfies a later wait straight away.
        return waitFor([&] {
            char buf[512];
            for (int i = 0; i < 100; ++i) {
                const ssize_t n = ::read(m_master, buf, sizeof buf);
                if (n <= 0)
                    break;
                received.append(buf, n);
            }
            return received.contains(expected);
        });
    }
    void send(const QByteArray& bytes)
    {
        // A short write is possible on the non-blocking master and fails the test. ASSERT needs a
        // function returning void.
        ASSERT_EQ(::write(m_master, bytes.constData(), bytes.size()), bytes.size());
    }

    QByteArray received;

private:
    int m_master = -1;
    // Held open for the life of the pair, so the master sees no hang-up before the link opens the
    // slave or after it closes it.
    int m_slave = -1;
    QString m_path;
};

// Replaces any earlier file. f is closed when the function ends, which flushes the content before
// the caller looks up a port.
void writePortsIni(const QString& dir, const QByteArray& content)
{
    QFile f(dir + QStringLiteral("/ports.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

TEST(SerialPortNames, PortsIniMapsPortNumbersAndTheRestAreTtyS)
{
    QTemporaryDir dir;
    // Without a mapping, port n becomes ttyS(n-1): port numbers start at 1, the devices at 0.
    EXPECT_EQ(SerialTransport::portNameFor(2, dir.path()), QStringLiteral("/dev/ttyS1")); // no ports.ini
    // Keys match in either case and with spaces around the equals sign. COM5 has an empty value
    // and counts as unmapped, giving ttyS4; the line without an equals sign is skipped and does
    // not stop COM13 after it from being read.
    writePortsIni(dir.path(),
        "; ports of this PC\n[ports]\nCOM3=/dev/pts/7\ncom4 = /dev/ttyUSB1\nCOM5=\n"
        "nonsense\nCOM13=/dev/ttyACM0\n");
    struct Case {
        int number;
        const char* name;
    };
    const std::vector<Case> cases { { 3, "/dev/pts/7" }, { 4, "/dev/ttyUSB1" }, { 5, "/dev/ttyS4" },
        { 1, "/dev/ttyS0" }, { 16, "/dev/ttyS15" }, { 13, "/dev/ttyACM0" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(SerialTransport::portNameFor(c.number, dir.path()), QString::fromLatin1(c.name));
    }
}

TEST(SerialTransportTest, CarriesLinesBothWaysOverAPseudoTerminal)
{
    Pty pty;
    ASSERT_TRUE(pty.valid());
    SerialTransport serial(pty.path());
    ASSERT_TRUE(serial.open()); // modem-line calls the pty refuses are not fatal
    EXPECT_TRUE(serial.isConnected());

    EXPECT_EQ(serial.write("CC0909\r"), 7);
    ASSERT_TRUE(pty.waitForReceived("CC0909\r"));

    pty.send("CC0909\rCC22");
    QByteArray got;
    ASSERT_TRUE(waitFor([&] {
        got += serial.readAll();
        return got == "CC0909\rCC22";
    }));
    serial.close();
    EXPECT_EQ(serial.state(), LinkTransport::State::Closed);
    // Reading after close() yields nothing.
    EXPECT_TRUE(serial.readAll().isEmpty());
}

TEST(SerialTransportTest, AMissingPortDoesNotOpen)
{
    SerialTransport serial(QStringLiteral("/dev/quorvel-no-such-port"));
    EXPECT_FALSE(serial.open());
    EXPECT_EQ(serial.state(), LinkTransport::State::Closed);
    EXPECT_EQ(serial.write("CC0909\r"), -1);
}

// The whole link from the settings slots, over a pseudo-terminal.
TEST(SerialLinkTest, OpensThePortOfLongSlot2AndRepairsAPortOutOfRange)
{
    struct Case {
        int stored;
        int used;
    };
    // Valid numbers run from 1 to 16. Those outside become 1, not the nearest bound: 17 does not
    // turn into 16. The rows 1 and 16 check that both ends are kept.
    const std::vector<Case> cases { { 0, 1 }, { 17, 1 }, { -3, 1 }, { 1, 1 }, { 16, 16 }, { 7, 7 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QTemporaryDir dir;
        Pty pty;
        ASSERT_TRUE(pty.valid());
        // Just the number expected after the repair is mapped to the pseudo-terminal. For a stored
        // 17 the file says COM1, so the heartbeat arrives below only if the link really opened
        // port 1.
        writePortsIni(dir.path(), "COM" + QByteArray::number(c.used) + "=" + pty.path().toLocal8Bit() + "\n");
        Settings settings(dir.path());
        settings.write(key::LinkType, 0);
        settings.write(key::LinkSerialPort, c.stored);
        ManualClock clock;
        Timing timing;
        test::ScriptedUiServices ui;
        StatusPanes panes;

        SwitchLink link(settings, clock, timing, ui, panes, dir.path());
        link.start();
        EXPECT_FALSE(link.UseNetwork());
        // The repaired number is also written back to the settings.
        EXPECT_EQ(settings.read(key::LinkSerialPort), c.used);
        EXPECT_EQ(panes.text(StatusPanes::LinkState), QStringLiteral("通讯未建立"));
        EXPECT_EQ(panes.text(StatusPanes::LinkPort), QStringLiteral("使用串口") + QString::number(c.used));
        ASSERT_TRUE(pty.waitForReceived("CC0909\r")); // the first heartbeat

        // An answer reaches the dispatcher through the receive tick.
        pty.send("CC0909\r");
        EXPECT_TRUE(waitFor([&] { return link.supervisor().LastAliveTime().has_value(); }));
    }
}

TEST(SerialLinkTest, AnUnusablePortIsShownAndNothingIsSent)
{
    QTemporaryDir dir;
    writePortsIni(dir.path(), "COM2=/dev/quorvel-no-such-port\n");
    Settings settings(dir.path());
    settings.write(key::LinkType, 0);
    settings.write(key::LinkSerialPort, 2);
    ManualClock clock;
    Timing timing;
    test::ScriptedUiServices ui;
    StatusPanes panes;

    SwitchLink link(settings, clock, timing, ui, panes, dir.path());
    link.start();
    EXPECT_EQ(panes.text(StatusPanes::LinkPort), QStringLiteral("串口不可用"));
    EXPECT_TRUE(link.sendQueueContents().isEmpty());
    EXPECT_FALSE(link.transport()->isConnected());
    // The link tick goes on with its heartbeat; one waits, nothing reopens the port.
    for (int i = 0; i < 3; ++i)
        link.supervisor().tick();
    // The first tick queues a heartbeat; the later ones find it still waiting and add no second.
    EXPECT_EQ(link.sendQueueContents(), QStringLiteral("CC0909\r"));
    EXPECT_EQ(panes.text(StatusPanes::LinkState), QStringLiteral("交换机通讯中断"));
    // The mapped path names no device, so the transport stays unconnected whatever the ticks
    // attempt.
    EXPECT_FALSE(link.transport()->isConnected());
}

#endif // Q_OS_UNIX

} // namespace
