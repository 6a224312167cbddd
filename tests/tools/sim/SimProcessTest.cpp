// The built quorvel-sim over loopback TCP and a pseudo-terminal: what the
// program on the other end of the line sees.
#include "Programs.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTime>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace quorvel::test;

namespace {

// The program's end of the TCP link: collects everything the exchange sends.
class LinkClient {
public:
    bool connectTo(int port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        waitFor([this] {
            return m_socket.state() == QAbstractSocket::ConnectedState
                || m_socket.state() == QAbstractSocket::UnconnectedState;
        });
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    void send(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    QByteArray& received()
    {
        m_data += m_socket.readAll();
        return m_data;
    }
    // Complete lines so far (each ended by CR, the CR not included).
    QStringList lines()
    {
        QStringList out = QString::fromLatin1(received()).split(QLatin1Char('\r'));
        out.removeLast(); // what follows the last CR
        return out;
    }
    bool waitForLine(const std::function<bool(const QString&)>& match, int boundMs = 20000)
    {
        return waitFor(
            [&] {
                for (const QString& l : lines()) {
                    if (match(l))
                        return true;
                }
                return false;
            },
            boundMs);
    }
    bool waitForLine(const QString& exact)
    {
        return waitForLine([&](const QString& l) { return l == exact; });
    }
    void forget()
    {
        received();
        m_data.clear();
    }
    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_data;
};

class SimOverTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_log = m_tmp.filePath(QStringLiteral("sim.log"));
        ASSERT_TRUE(m_sim.start({ QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--serial"),
                                    QStringLiteral("10"), QStringLiteral("--repeat-ms"),
                                    QStringLiteral("300"), QStringLiteral("--seed"), QStringLiteral("5") },
            m_log));
        ASSERT_TRUE(m_link.connectTo(m_sim.port()));
        // The simulator has taken the connection once it answers.
        m_link.send("CC0909\r");
        ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));
        m_link.forget();
    }
    QString log() { return readTextFile(m_log); }

    QTemporaryDir m_tmp;
    QString m_log;
    SimProcess m_sim;
    LinkClient m_link;
};

bool isTicket(const QString& line, const QString& serial)
{
    return line.size() == 88 && line.startsWith(QStringLiteral("CC65") + serial);
}

} // namespace

TEST_F(SimOverTcp, AnswersHeartbeatEchoesSetCommandsAndLeavesReadsUnanswered)
{
    // One write holding several lines, CR LF and LF tolerated.
    m_link.send("CC2200000A8123FFFF\r\nCC421100030005\nCC2000000000FF\rCC0907\rCC0909\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));
    EXPECT_EQ(m_link.lines(),
        (QStringList { QStringLiteral("CC2200000A8123FFFF"), QStringLiteral("CC421100030005"),
            QStringLiteral("CC0907"), QStringLiteral("CC0909") }));
    // Each on its own write, paced: the exchange's trace shows 50 ms or more between them.
    QList<QTime> stamps;
    static const QRegularExpression sent(
        QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) > CC(22|42|0907|0909)"));
    for (const QString& l : log().split(QLatin1Char('\n'))) {
        const auto m = sent.match(l);
        if (m.hasMatch())
            stamps << QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss.zzz"));
    }
    ASSERT_GE(stamps.size(), 5);
    for (qsizetype i = stamps.size() - 4; i < stamps.size(); ++i)
        EXPECT_GE(stamps[i - 1].msecsTo(stamps[i]), 45) << "line " << i;
    EXPECT_FALSE(m_link.received().contains('\n'));
}

TEST_F(SimOverTcp, TicketRepeatsUntilAcknowledgedThenTheNextSerial)
{
    m_sim.command(
        QStringLiteral("ticket caller=8001 called=9876543 start=2024-03-06T14:05:09 dur=5405 rate=0.30 "
                       "charge=1.50 acc=0080"));
    m_sim.command(QStringLiteral("ticket random"));
    auto count = [this](const QString& serial) {
        int n = 0;
        for (const QString& l : m_link.lines())
            n += isTicket(l, serial) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("10")) >= 3; }));
    EXPECT_EQ(count(QStringLiteral("11")), 0) << "the next ticket waits for the acknowledgement";
    QStringList first;
    for (const QString& l : m_link.lines()) {
        if (isTicket(l, QStringLiteral("10")))
            first << l;
    }
    first.removeDuplicates();
    ASSERT_EQ(first.size(), 1) << "every repeat is the same line";
    const QString t = first.first();
    EXPECT_EQ(t.mid(6, 12), QStringLiteral("240306140509"));
    EXPECT_EQ(t.mid(24, 8), QStringLiteral("8001FFFF"));
    EXPECT_EQ(t.mid(34, 4), QStringLiteral("0080"));
    EXPECT_EQ(t.mid(38, 24), QStringLiteral("9876543FFFFFFFFFFFFFFFFF"));
    EXPECT_EQ(t.mid(62, 6), QStringLiteral("011E05"));
    EXPECT_EQ(t.mid(68, 4), QStringLiteral("0132"));
    EXPECT_EQ(t.mid(76, 4), QStringLiteral("001E"));

    // A wrong serial changes nothing; the right one lets the next ticket out.
    m_link.send("CC6577\r");
    m_link.send("CC6510\r");
    ASSERT_TRUE(m_link.waitForLine([](const QString& l) { return isTicket(l, QStringLiteral("11")); }));
    m_link.forget();
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("11")) >= 2; }));
    EXPECT_EQ(count(QStringLiteral("10")), 0);
}

TEST_F(SimOverTcp, NoAckKeepsRepeatingNoEchoSwallowsCommands)
{
    m_sim.command(QStringLiteral("noack on"));
    m_sim.command(QStringLiteral("noecho on"));
    m_sim.command(QStringLiteral("ticket"));
    ASSERT_TRUE(m_link.waitForLine([](const QString& l) { return isTicket(l, QStringLiteral("10")); }));
    m_link.send("CC6510\rCC2200000A8123FFFF\rCC0909\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));
    m_link.forget();
    ASSERT_TRUE(m_link.waitForLine([](const QString& l) { return isTicket(l, QStringLiteral("10")); }));
    EXPECT_FALSE(m_link.lines().contains(QStringLiteral("CC2200000A8123FFFF")));

    m_sim.command(QStringLiteral("noack off"));
    m_sim.command(QStringLiteral("noecho off"));
    m_sim.command(QStringLiteral("ticket"));
    // Standard input and the link are separate channels: wait until the commands are taken.
    m_sim.command(QStringLiteral("raw CC13SYNC"));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC13SYNC")));
    m_link.send("CC2200000A8123FFFF\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC2200000A8123FFFF")));
    m_link.send("CC6510\r");
    EXPECT_TRUE(m_link.waitForLine([](const QString& l) { return isTicket(l, QStringLiteral("11")); }));
}

TEST_F(SimOverTcp, GarbageCommandsSendWhatTheySay)
{
    m_sim.command(QStringLiteral("garbage nocr"));
    m_sim.command(QStringLiteral("raw CC0909"));
    // The line without CR runs into the next one.
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC13NOCRCC0909")));
    m_link.forget();

    m_sim.command(QStringLiteral("garbage long"));
    m_sim.command(QStringLiteral("raw CC0909"));
    ASSERT_TRUE(m_link.waitForLine([](const QString& l) { return l.endsWith(QStringLiteral("CC0909")); }));
    const QStringList longLines = m_link.lines();
    ASSERT_EQ(longLines.size(), 1);
    EXPECT_EQ(longLines.first().size(), 300 + 6);
    m_link.forget();

    m_sim.command(QStringLiteral("garbage split CC920101"));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC920101")));
    EXPECT_TRUE(waitFor([&] { return log().contains(QStringLiteral("> CC92  [first half]")); }));
    EXPECT_TRUE(log().contains(QStringLiteral("> 0101\\x0d  [second half]")));

    m_sim.command(QStringLiteral("rawnocr ABC"));
    m_sim.command(QStringLiteral("status dialout ext=1 trunk=2 digits=123"));
    m_sim.command(QStringLiteral("channel 3 on"));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC920301")));
    EXPECT_TRUE(m_link.lines().contains(QStringLiteral("ABCCC910013000100020000123FFFFFFFFFFF")));
}

TEST_F(SimOverTcp, BadCommandsAreReportedAndSkipped)
{
    m_sim.command(QStringLiteral("ticket dur=lots"));
    m_sim.command(QStringLiteral("explode now"));
    m_sim.command(QStringLiteral("status ring"));
    m_sim.command(QStringLiteral("raw CC0909"));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("stdin:1: bad value for dur")));
    EXPECT_TRUE(text.contains(QStringLiteral("stdin:2: unknown command 'explode'")));
    EXPECT_TRUE(text.contains(QStringLiteral("stdin:3: status ring needs ext=")));
    EXPECT_EQ(m_link.lines(), QStringList { QStringLiteral("CC0909") });
}

TEST_F(SimOverTcp, SilentIgnoresTheProgramAndDropRefusesIt)
{
    m_sim.command(QStringLiteral("silent 1.5"));
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("silent for 1500 ms")); }));
    m_link.send("CC0909\r");
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("< CC0909  [ignored: silent]")); }));
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("silence over")); }));
    EXPECT_TRUE(m_link.lines().isEmpty());
    m_link.send("CC0909\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));

    m_sim.command(QStringLiteral("drop 1"));
    ASSERT_TRUE(waitFor([&] { return m_link.socket().state() == QAbstractSocket::UnconnectedState; }));
    // Connections are refused for a while, then taken again.
    LinkClient again;
    bool up = false;
    for (int attempt = 0; attempt < 40 && !up; ++attempt) {
        again.socket().abort();
        up = again.connectTo(m_sim.port());
        if (up) {
            again.send("CC0909\r");
            up = again.waitForLine(QStringLiteral("CC0909"));
        }
        if (!up)
            waitFor([] { return false; }, 250);
    }
    EXPECT_TRUE(up);
}

TEST(SimForwardPeer, PrintsTicketLinesAndSendsCommandsBack)
{
    SimProcess sim;
    // An exchange link and the forwarding peer side by side.
    ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--forward-peer"),
        QStringLiteral("0") }));
    static const QRegularExpression re(QStringLiteral("forward-peer 127\\.0\\.0\\.1:(\\d+)"));
    int port = 0;
    ASSERT_TRUE(waitFor([&] {
        const auto m = re.match(sim.output());
        port = m.hasMatch() ? m.captured(1).toInt() : 0;
        return port > 0;
    }));
    LinkClient program;
    ASSERT_TRUE(program.connectTo(port));
    const QByteArray ticket = "T " + QByteArray("10240306140509010201") + QByteArray(64, '0') + "\r\n";
    program.send(ticket);
    ASSERT_TRUE(waitFor([&] { return sim.output().contains(QString::fromLatin1(ticket.trimmed())); }));
    sim.command(QStringLiteral("send CC0909"));
    EXPECT_TRUE(program.waitForLine(QStringLiteral("CC0909")));
}

#ifdef Q_OS_UNIX
TEST(SimPty, OpensAPathThatWorksLikeASerialPort)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString link = tmp.filePath(QStringLiteral("exchange-tty"));
    {
        SimProcess sim;
        ASSERT_TRUE(sim.start({ QStringLiteral("--pty"), link }));
        EXPECT_TRUE(sim.ptyPath().startsWith(QStringLiteral("/dev/")));
        const int fd = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "CC0909\r", 7), 7);
        QByteArray got;
        EXPECT_TRUE(waitFor([&] {
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, int(n));
            return got.contains("CC0909\r");
        }));
        EXPECT_EQ(got, QByteArray("CC0909\r")) << "raw mode: no echo, no translation";
        ::close(fd);
    }
    EXPECT_FALSE(QFileInfo::exists(link) || QFileInfo(link).isSymLink())
        << "the link goes with the simulator";
}
#endif
