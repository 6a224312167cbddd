// The built quorvel-sim over loopback TCP and a pseudo-terminal: what the
// program on the other end of the line sees.
#include "Programs.h"

#include <QCryptographicHash>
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
    // Waits for either outcome, so a refused connection ends the wait at once instead of using up
    // its time. connectToHost leaves the unconnected state immediately, which is why seeing that
    // state afterwards means failure. The socket must be unconnected on entry; a caller that tries
    // again aborts it first.
    bool connectTo(int port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        waitFor([this] {
            return m_socket.state() == QAbstractSocket::ConnectedState
                || m_socket.state() == QAbstractSocket::UnconnectedState;
        });
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    // The flush hands the bytes to the system without waiting for the event loop, so a test that
    // sends a block in two calls makes two writes.
    void send(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // Bytes reach m_data through this call alone, so every look at the answers has to go through
    // it. The reference is to the live buffer, which forget() empties.
    QByteArray& received()
    {
        m_data += m_socket.readAll();
        return m_data;
    }
    // Complete lines so far (each ended by CR, the CR not included).
    QStringList lines()
    {
        // "CC0909\rCC22" splits into CC0909 and the unfinished CC22, and "CC0909\r" into CC0909
        // and an empty piece. Even an empty buffer gives one empty piece, so there is a last
        // element to remove.
        QStringList out = QString::fromLatin1(received()).split(QLatin1Char('\r'));
        out.removeLast(); // what follows the last CR
        return out;
    }
    // Searches everything received since the last forget(), so a line that came earlier satisfies
    // the wait at once. To wait for a new copy of the same line, call forget() first.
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
    // Drains the socket before clearing, so that bytes which have arrived but were not yet read
    // are dropped too. Bytes still on their way are not, and show up in the next lines().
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

// Gives each test its own simulator process, log file and connected link. A test drives the
// simulator from two sides, command lines on its standard input and exchange lines over the link,
// and checks what comes back on the link, in the log or on standard output. Nothing orders the two
// inputs against each other, so a test that needs an order has to wait for visible proof that the
// first one was taken.
class SimOverTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_log = m_tmp.filePath(QStringLiteral("sim.log"));
        // The tests rely on these values: the first ticket has serial 10, and a ticket without
        // acknowledgement comes again every 300 ms. The port to connect to is asked from m_sim
        // after the start.
        ASSERT_TRUE(m_sim.start({ QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--serial"),
                                    QStringLiteral("10"), QStringLiteral("--repeat-ms"),
                                    QStringLiteral("300"), QStringLiteral("--seed"), QStringLiteral("5") },
            m_log));
        ASSERT_TRUE(m_link.connectTo(m_sim.port()));
        // The simulator has taken the connection once it answers.
        m_link.send("CC0909\r");
        ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));
        // Many tests compare lines() with an exact list, so the answer to this first heartbeat
        // must not stay in the buffer.
        m_link.forget();
    }
    // Reads the file again on each call, so a waitFor around it sees entries written in the
    // meantime.
    QString log() { return readTextFile(m_log); }

    // Members are destroyed in reverse order, so the link goes first, then the process, and last
    // the directory that holds its log.
    QTemporaryDir m_tmp;
    QString m_log;
    SimProcess m_sim;
    LinkClient m_link;
};

// A ticket is 88 characters without its CR, with the two serial digits right after CC65. The
// length check keeps a ticket that was cut short or run together with another line from counting.
bool isTicket(const QString& line, const QString& serial)
{
    return line.size() == 88 && line.startsWith(QStringLiteral("CC65") + serial);
}

} // namespace

TEST_F(SimOverTcp, AnswersHeartbeatSetCommandsAndReadsButNotTheBrackets)
{
    // One write holding several lines, CR LF and LF tolerated.
    m_link.send("CC0600\rCC911000\rCC2200000A8123FFFF\r\nCC421100030005\nCC20000009000B\rCC911001\rCC0601\r"
                "CC0907\rCC0909\r");
    // The heartbeat was sent last and answers come in order, so once its answer is here the
    // earlier ones are too. The same trick ends most waits in these tests.
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));
    // Ports 0009 to 000B are 9, 10 and 11. Port 10 already reports 8123, set two commands earlier
    // in the same write, so the lines are carried out in the order they came.
    EXPECT_EQ(m_link.lines(),
        (QStringList { QStringLiteral("CC2200000A8123FFFF"), QStringLiteral("CC421100030005"),
            QStringLiteral("CC21000009"
                           "8009FFFF"
                           "8123FFFF"
                           "8011FFFF"),
            QStringLiteral("CC0909") }));
    // Each on its own write, paced: the exchange's trace shows 50 ms or more between them.
    QList<QTime> stamps;
    static const QRegularExpression sent(
        QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) > CC(22|42|21|0909)"));
    const QString trace = log();
    for (const QString& l : trace.split(QLatin1Char('\n'))) {
        const auto m = sent.match(l);
        if (m.hasMatch())
            stamps << QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss.zzz"));
    }
    ASSERT_GE(stamps.size(), 5);
    // Looks at the last five answers, which makes four gaps. The size check above keeps i - 1 from
    // going below 0: with exactly five stamps, i runs from 1 to 4. The bound of 45 leaves 5 ms for
    // the rounding and jitter of the logged times.
    for (qsizetype i = stamps.size() - 4; i < stamps.size(); ++i)
        EXPECT_GE(stamps[i - 1].msecsTo(stamps[i]), 45) << "line " << i;
    // The input mixed CR, CR LF and LF, but the answers end in CR alone.
    EXPECT_FALSE(m_link.received().contains('\n'));
    // What was not answered was still received, and the trace says so.
    for (const char* line : { "CC0600", "CC911000", "CC911001", "CC0601", "CC0907" })
        EXPECT_TRUE(trace.contains(QStringLiteral("< ") + QLatin1String(line) + QLatin1Char('\n'))) << line;
    EXPECT_TRUE(trace.contains(QStringLiteral("batch ends, not answered: CC911001")));
}

TEST_F(SimOverTcp, SwallowedAnswersAreLostDelayedOnesComeLateInOrder)
{
    // Standard input and the link are separate channels: a status line sent
    // after a command shows that the command was taken.
    int syncs = 0;
    // Sends a command on standard input and then a raw status line, and waits for that line on the
    // link. Commands are read in order, so its arrival proves the command before it is in force.
    // The counter makes each mark different (CC13SYNC1, CC13SYNC2), and the final forget() leaves
    // an empty buffer for the exact comparisons that follow.
    auto taken = [&](const QString& command) {
        m_sim.command(command);
        const QString mark = QStringLiteral("CC13SYNC%1").arg(++syncs);
        m_sim.command(QStringLiteral("raw ") + mark);
        const bool seen = m_link.waitForLine(mark);
        m_link.forget();
        return seen;
    };
    // The next answer is lost; the heartbeat's does not count.
    ASSERT_TRUE(taken(QStringLiteral("swallow 1")));
    // Of the three lines the heartbeat is answered, the first set command uses up the one lost
    // answer, and the second set command is echoed again.
    m_link.send("CC0909\rCC2201000105\rCC2201000205\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC2201000205")));
    EXPECT_EQ(m_link.lines(), (QStringList { QStringLiteral("CC0909"), QStringLiteral("CC2201000205") }));
    m_link.forget();

    // Answers to one kind of line are lost, the lines are still carried out.
    ASSERT_TRUE(taken(QStringLiteral("swallow CC2217 on")));
    // The echo of the set command is lost, but the read behind it returns 1234 for port 3. That
    // shows the value was stored although the sender heard nothing.
    m_link.send("CC22170003"
                "1234\rCC201700030003\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC21170003"
                                                  "1234")));
    EXPECT_EQ(m_link.lines(), QStringList { QStringLiteral("CC211700031234") });
    ASSERT_TRUE(taken(QStringLiteral("swallow CC2217 off")));
    m_link.send("CC22170003"
                "FFFF\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC22170003"
                                                  "FFFF")));

    // A delay holds every answer back by at least its time, in order.
    ASSERT_TRUE(taken(QStringLiteral("delay 1.5")));
    m_link.send("CC2201000305\rCC0909\rCC2201000405\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC2201000405")));
    EXPECT_EQ(m_link.lines(),
        (QStringList {
            QStringLiteral("CC2201000305"), QStringLiteral("CC0909"), QStringLiteral("CC2201000405") }));
    const QString trace = log();
    // Takes the time from the log line that holds the last occurrence of the text. On the first
    // line of the log there is no line break before it, so lastIndexOf gives -1 and the + 1 makes
    // the start 0. An absent text gives an invalid QTime, which the assertion below catches.
    auto stamp = [&](const QString& text) -> QTime {
        const qsizetype at = trace.lastIndexOf(text);
        if (at < 0)
            return QTime();
        const qsizetype lineStart = trace.lastIndexOf(QLatin1Char('\n'), at) + 1;
        return QTime::fromString(trace.mid(lineStart, 12), QStringLiteral("HH:mm:ss.zzz"));
    };
    const QTime asked = stamp(QStringLiteral("< CC2201000305"));
    const QTime answered = stamp(QStringLiteral("> CC2201000305"));
    ASSERT_TRUE(asked.isValid() && answered.isValid());
    // The delay is 1500 ms; 50 ms are allowed for the precision of the logged times.
    EXPECT_GE(asked.msecsTo(answered), 1450);
    ASSERT_TRUE(taken(QStringLiteral("delay 0")));
    m_link.send("CC0909\r");
    EXPECT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));
}

TEST_F(SimOverTcp, DumpPrintsTheTablesAndApplyChangesThemSilently)
{
    m_link.send("CC2217000512"
                "34\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC2217000512"
                                                  "34")));
    m_sim.command(QStringLiteral("apply CC12030080"));
    m_sim.command(QStringLiteral("apply CC12030G80")); // refused, reported
    m_sim.command(QStringLiteral("dump 22 17"));
    m_sim.command(QStringLiteral("dump 12"));
    m_sim.command(QStringLiteral("dump 52"));
    m_sim.command(QStringLiteral("dump 99"));
    m_sim.command(QStringLiteral("raw CC13SYNC"));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC13SYNC")));
    // Standard output is a channel of its own, so the mark on the link does not prove that the
    // dump text has arrived. Table 52 is the last one dumped successfully, so its end line is
    // awaited.
    ASSERT_TRUE(waitFor([&] { return m_sim.output().contains(QStringLiteral("dump 52 end 0")); }));
    const QStringList out = m_sim.output().split(QLatin1Char('\n'));
    // A row is printed as its key and value. The key 170005 is item 17 followed by port 0005.
    EXPECT_TRUE(out.contains(QStringLiteral("dump 22 170005 1234")));
    EXPECT_TRUE(out.contains(QStringLiteral("dump 22 170004 FFFF")));
    EXPECT_TRUE(out.contains(QStringLiteral("dump 22 end 256")));
    EXPECT_TRUE(out.contains(QStringLiteral("dump 12 00 123456")));
    EXPECT_TRUE(out.contains(QStringLiteral("dump 12 03 0080")));
    EXPECT_TRUE(out.contains(QStringLiteral("dump 12 end 88")));
    EXPECT_EQ(m_link.lines(),
        (QStringList { QStringLiteral("CC2217000512"
                                      "34"),
            QStringLiteral("CC13SYNC") }))
        << "apply answers nothing";
    const QString text = log();
    // The number after stdin: counts the commands sent in this test: the refused apply was the
    // second and the dump of type 99 the sixth.
    EXPECT_TRUE(text.contains(QStringLiteral("stdin:2: apply takes a set command")));
    EXPECT_TRUE(text.contains(QStringLiteral("stdin:6: dump takes a table type")));
    m_link.send("CC16FFFF\r");
    // The 0080 set by apply stands at offset 26 of this block, so a silent change is still visible
    // to the program's reads.
    EXPECT_TRUE(m_link.waitForLine(QStringLiteral("CC1601123456000000000000000080010000200104FFFF")));
}

TEST_F(SimOverTcp, TakesAVoiceDownloadAndAFirmwareUpgrade)
{
    // Raw bytes that look like lines must not be taken for lines.
    QByteArray voice;
    // Every seventh step adds a whole heartbeat line and the others add one byte each. If the
    // simulator searched the data for lines, extra CC0909 answers would break the exact list
    // below. The loop can overshoot the size, so the result is cut to exactly two blocks of 4096
    // bytes.
    for (int i = 0; voice.size() < 2 * 4096; ++i)
        voice += (i % 7 == 0) ? QByteArray("CC0909\r\n") : QByteArray(1, char(i % 256));
    voice.truncate(2 * 4096);

    m_link.send("CC030C0202\r"); // nothing was erased: no answer
    m_link.send("CC030B02\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC030B02OK")));
    m_link.send("CC030C0202\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC030C0200")));
    // The cut at 5000 falls inside the second block, so the simulator has to count bytes across
    // writes and cannot treat one write as one block.
    m_link.send(voice.left(5000));
    m_link.send(voice.mid(5000));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC030C02OK")));
    EXPECT_EQ(m_link.lines(),
        (QStringList { QStringLiteral("CC030B0200"), QStringLiteral("CC030B02OK"),
            QStringLiteral("CC030C0200"), QStringLiteral("CC030C02OK") }));
    const QString sha
        = QString::fromLatin1(QCryptographicHash::hash(voice, QCryptographicHash::Sha1).toHex());
    EXPECT_TRUE(log().contains(QStringLiteral("voice area 02 written: 2 blocks, 8192 bytes, sha1 ") + sha));
    // An answer here shows that the simulator went back to reading lines after exactly 8192 bytes.
    // Had it expected more, this line would have been taken as data.
    m_link.send("CC0909\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));
    m_link.forget();

    // Firmware: frames of 256 bytes between "CC0200" and "CC05FF", a heartbeat between them.
    auto frame = [](int address, char fill) -> QByteArray {
        QByteArray data(256, fill);
        // Replaces nine bytes with nine, so the data stays at 256. The inserted text looks like
        // the head of a frame and ends in CR, which a receiver that searches for CR instead of
        // counting bytes would take for the end of a line.
        data.replace(10, 9, "CC030000\r");
        // The address is written as four upper-case hex digits and counts in units of 16 bytes.
        // The second frame starts at byte 256, which is 0x10 and becomes 0010.
        return QByteArray("CC03") + QByteArray::number(address, 16).toUpper().rightJustified(4, '0') + data
            + '\r';
    };
    m_link.send("CC0200\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0201")));
    // Apart from the inserted text, each data byte of this frame is itself a CR.
    const QByteArray first = frame(0, '\r');
    const QByteArray second = frame(0x10, 'Z');
    m_link.send(first);
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC030000")));
    m_link.send("CC0909\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));
    m_link.send(second.left(100));
    m_link.send(second.mid(100));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC030010")));
    // The set command follows the closing line in the same write, and its echo shows that normal
    // lines are taken again straight after the upgrade.
    m_link.send("CC05FF\rCC2201000105\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC2201000105")));
    EXPECT_EQ(m_link.lines(),
        (QStringList { QStringLiteral("CC0201"), QStringLiteral("CC030000"), QStringLiteral("CC0909"),
            QStringLiteral("CC030010"), QStringLiteral("CC0500"), QStringLiteral("CC2201000105") }));
    // Skips CC03 and the four address digits, and leaves out the closing CR, so that just the 256
    // data bytes of each frame go into the checksum.
    const QByteArray image = first.mid(8, 256) + second.mid(8, 256);
    EXPECT_TRUE(log().contains(QStringLiteral("firmware written: 2 frames, 512 bytes, sha1 ")
        + QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex())));
}

TEST_F(SimOverTcp, TicketRepeatsUntilAcknowledgedThenTheNextSerial)
{
    m_sim.command(
        QStringLiteral("ticket caller=8001 called=9876543 start=2024-03-06T14:05:09 dur=5405 rate=0.30 "
                       "charge=1.50 acc=0080"));
    m_sim.command(QStringLiteral("ticket random"));
    // Counts the copies of one ticket since the last forget(), so the number grows with each
    // repeat.
    auto count = [this](const QString& serial) {
        int n = 0;
        for (const QString& l : m_link.lines())
            n += isTicket(l, serial) ? 1 : 0;
        return n;
    };
    // Three copies mean the first sending and at least two repeats, with no acknowledgement sent
    // so far.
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
    // Date and time are plain decimal digits: 24-03-06, 14:05:09.
    EXPECT_EQ(t.mid(6, 12), QStringLiteral("240306140509"));
    EXPECT_EQ(t.mid(24, 8), QStringLiteral("8001FFFF"));
    EXPECT_EQ(t.mid(34, 4), QStringLiteral("0080"));
    EXPECT_EQ(t.mid(38, 24), QStringLiteral("9876543FFFFFFFFFFFFFFFFF"));
    // Duration and money are hex, byte by byte. 5405 seconds are 1 h 30 min 5 s, so 01 1E 05. The
    // charge 1.50 below is 01 and 32, since 50 is 0x32, and the rate 0.30 is 00 and 1E.
    EXPECT_EQ(t.mid(62, 6), QStringLiteral("011E05"));
    EXPECT_EQ(t.mid(68, 4), QStringLiteral("0132"));
    EXPECT_EQ(t.mid(76, 4), QStringLiteral("001E"));

    // A wrong serial changes nothing; the right one lets the next ticket out.
    m_link.send("CC6577\r");
    m_link.send("CC6510\r");
    ASSERT_TRUE(m_link.waitForLine([](const QString& l) { return isTicket(l, QStringLiteral("11")); }));
    // Copies of ticket 10 sent before the acknowledgement are still in the buffer. They have to
    // go, or the count of 0 below would fail.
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
    // The acknowledgement names the right serial but is ignored, and the set command gets no echo.
    // The heartbeat is still answered, which marks the point where all three lines have been
    // handled.
    m_link.send("CC6510\rCC2200000A8123FFFF\rCC0909\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));
    m_link.forget();
    // Ticket 10 comes once more after its acknowledgement was received, so noack is working.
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
    // The same acknowledgement now counts, and the ticket queued second goes out with serial 11.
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
    // The long garbage carries no CR, so it joins the heartbeat into a single line of 300 + 6
    // characters.
    ASSERT_EQ(longLines.size(), 1);
    EXPECT_EQ(longLines.first().size(), 300 + 6);
    m_link.forget();

    m_sim.command(QStringLiteral("garbage split CC920101"));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC920101")));
    // The link shows one whole line, because TCP keeps no trace of the pause between the halves.
    // That the line was sent in two parts can be seen in the log alone.
    EXPECT_TRUE(waitFor([&] { return log().contains(QStringLiteral("> CC92  [first half]")); }));
    EXPECT_TRUE(log().contains(QStringLiteral("> 0101\\x0d  [second half]")));

    m_sim.command(QStringLiteral("rawnocr ABC"));
    m_sim.command(QStringLiteral("status dialout ext=1 trunk=2 digits=123"));
    m_sim.command(QStringLiteral("channel 3 on"));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC920301")));
    // ABC was sent without CR and so stands in front of the status line. In that line the
    // extension is 0001 and the trunk 0002, and the digits 123 are filled up with F.
    EXPECT_TRUE(m_link.lines().contains(QStringLiteral("ABCCC910013000100020000123FFFFFFFFFFF")));
}

TEST_F(SimOverTcp, BadCommandsAreReportedAndSkipped)
{
    m_sim.command(QStringLiteral("ticket dur=lots"));
    m_sim.command(QStringLiteral("explode now"));
    m_sim.command(QStringLiteral("status ring"));
    m_sim.command(QStringLiteral("raw CC0909"));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));
    // The raw line came after the three bad commands, so its arrival means they have been read. It
    // also shows that an error does not stop the reading of commands.
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("stdin:1: bad value for dur")));
    EXPECT_TRUE(text.contains(QStringLiteral("stdin:2: unknown command 'explode'")));
    EXPECT_TRUE(text.contains(QStringLiteral("stdin:3: status ring needs ext=")));
    EXPECT_EQ(m_link.lines(), QStringList { QStringLiteral("CC0909") });
}

TEST_F(SimOverTcp, SilentIgnoresTheProgramAndDropRefusesIt)
{
    m_sim.command(QStringLiteral("silent 1.5"));
    // The heartbeat must not be sent before the silence has begun, or it would be answered; the
    // log tells when that is.
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("silent for 1500 ms")); }));
    m_link.send("CC0909\r");
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("< CC0909  [ignored: silent]")); }));
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("silence over")); }));
    // The silence is over and still nothing has come, so the ignored heartbeat is lost and not
    // answered late.
    EXPECT_TRUE(m_link.lines().isEmpty());
    m_link.send("CC0909\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));

    m_sim.command(QStringLiteral("drop 1"));
    ASSERT_TRUE(waitFor([&] { return m_link.socket().state() == QAbstractSocket::UnconnectedState; }));
    // Connections are refused for a while, then taken again.
    LinkClient again;
    bool up = false;
    for (int attempt = 0; attempt < 40 && !up; ++attempt) {
        // A new attempt needs a socket in the unconnected state, whatever the attempt before left
        // behind.
        again.socket().abort();
        up = again.connectTo(m_sim.port());
        if (up) {
            again.send("CC0909\r");
            up = again.waitForLine(QStringLiteral("CC0909"));
        }
        // A condition that stays false turns waitFor into a pause, here 250 ms between attempts. A
        // connection alone is not enough to end the loop: the simulator must also answer on it.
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
    // The predicate sets the port as it polls and leaves it at 0 until the line with the address
    // has been printed.
    ASSERT_TRUE(waitFor([&] {
        const auto m = re.match(sim.output());
        port = m.hasMatch() ? m.captured(1).toInt() : 0;
        return port > 0;
    }));
    LinkClient program;
    ASSERT_TRUE(program.connectTo(port));
    // The line ends in CR LF, which is trimmed off before the text is looked for in the output.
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
        // O_NONBLOCK makes a read without data return at once, so the polling below can reach its
        // time limit. O_NOCTTY keeps the terminal from becoming the controlling terminal of the
        // test process.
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
        // A terminal that echoed would return the text twice, and one that translated would turn
        // the CR into LF. The exact comparison rules out both.
        EXPECT_EQ(got, QByteArray("CC0909\r")) << "raw mode: no echo, no translation";
        ::close(fd);
    }
    // exists() follows a link and is false when the target has gone. A link left dangling would
    // therefore pass unnoticed without the second check.
    EXPECT_FALSE(QFileInfo::exists(link) || QFileInfo(link).isSymLink())
        << "the link goes with the simulator";
}
#endif

TEST_F(SimOverTcp, FrameAcknowledgementsCanBeLostRepeatedOrCorruptedAndTheImageWritten)
{
    struct Case {
        const char* mode;
        QStringList acks; // what frames 0..3 are answered with, in order
    };
    // With the number 2 the second and fourth answers are affected. They are left out, replaced by
    // the answer before them (0000 for 0010), or sent with a wrong last digit (001F for 0010).
    const Case cases[] = {
        { "normal", { "CC030000", "CC030010", "CC030020", "CC030030" } },
        { "drop 2", { "CC030000", "CC030020" } },
        { "repeat 2", { "CC030000", "CC030000", "CC030020", "CC030020" } },
        { "corrupt 2", { "CC030000", "CC03001F", "CC030020", "CC03003F" } },
        { "none", {} },
    };
    const QString out = m_tmp.filePath(QStringLiteral("received"));
    ASSERT_TRUE(QDir().mkpath(out));
    m_sim.command(QStringLiteral("transferout ") + out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_sim.command(QStringLiteral("acks ") + QString::fromLatin1(c.mode));
        m_link.send("CC0200\r");
        ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0201")));
        QByteArray image;
        for (int k = 0; k < 4; ++k) {
            const QByteArray data(256, char('a' + k));
            image += data;
            m_link.send(QByteArray("CC03") + QByteArray::number(k * 16, 16).toUpper().rightJustified(4, '0')
                + data + '\r');
        }
        // The heartbeat's answer comes behind every answer to the frames.
        m_link.send("CC0909\r");
        ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0909")));
        // Keeps the frame answers alone; the answers to CC0200 and to the heartbeat are in the
        // buffer as well.
        QStringList acks = m_link.lines().filter(QRegularExpression(QStringLiteral("^CC03")));
        EXPECT_EQ(acks, c.acks);
        // Removes the image of the round before, so that the file's existence further down means
        // this round has written it.
        QFile::remove(QDir(out).filePath(QStringLiteral("firmware.bin")));
        m_link.send("CC05FF\r");
        ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC0500")));
        QFile f(QDir(out).filePath(QStringLiteral("firmware.bin")));
        ASSERT_TRUE(waitFor([&] { return f.exists(); }));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The image is complete in every mode, so the modes change the answers and not what is
        // stored from the frames.
        EXPECT_EQ(f.readAll(), image);
        m_link.forget();
    }
}

TEST_F(SimOverTcp, WakeUpCallsReportTheirOutcomeAndCountDown)
{
    // Port 5 gets a wake-up at 07 1E, that is 7:30, with two calls.
    m_link.send("CC22180005071E02\r");
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC22180005071E02")));
    m_sim.command(QStringLiteral("wake 5 ok"));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC81010005071E01")));
    // A failed call uses up one of the calls just as an answered one does: the count goes from 01
    // to 00. The outcome is the byte after CC81, 01 for ok and 02 for fail.
    m_sim.command(QStringLiteral("wake 5 fail"));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC81020005071E00")));
    // No calls left: the service is off.
    m_sim.command(QStringLiteral("wake 5 ok"));
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC81010005FFFF00")));
    m_sim.command(QStringLiteral("wake 300 ok"));
    m_sim.command(QStringLiteral("wake 0x0A 2 7"));
    // Port 0x0A is 10 and has no wake-up set, so its time is FFFF. Outcome and count are given as
    // numbers here and go out as 02 and 07. Port 300 before it is refused and reported in the log.
    ASSERT_TRUE(m_link.waitForLine(QStringLiteral("CC8102000AFFFF07")));
    EXPECT_TRUE(log().contains(QStringLiteral("wake takes a port")));
}
