// The network module's configuration datagrams: what the write command sends
// for the operator's boxes, byte for byte, and the exchange of requests and
// answers with a module on loopback, also when a second sender joins in.
#include "LogLines.h"
#include "ScriptedUiServices.h"
#include "WaitFor.h"
#include "app/TextCodec.h"
#include "setup/NetModuleAnswerFilter.h"
#include "setup/NetModuleConfig.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <functional>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::setup;
using namespace quorvel::test;
namespace nm = quorvel::setup::netmodule;

namespace {

// Drives the module's UDP protocol from three sides: functions that build and judge datagrams, the
// filter that decides whether an answer belongs to the outstanding request, and NetModuleConfig
// talking to a LoopbackModule over real sockets. A request reaches the module, its rule or an
// explicit send produces the answer, and the outcome shows as a signal, a notice or a log line.
// Offsets are shared throughout: flag at 0, code at 16, MAC at 17, payload from 23. A write
// carries over bytes of the configuration read before it, so the order of those two matters.
const nm::Mac kMac { 0x84, 0xC2, 0xE4, 0x3A, 0x10, 0x7F };

// char may be signed, so without this conversion a byte such as 0xC2 would compare as a negative
// number.
quint8 at(const QByteArray& d, int i)
{
    return quint8(d.at(i));
}

// Takes ints so that values above 127 can be written plainly; each is cut to its low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(quint8(v)));
    return out;
}

// A module on 127.0.0.1 that answers by a rule; every request is kept.
class LoopbackModule {
public:
    std::function<QList<QByteArray>(const QByteArray&)> rule;
    QList<QByteArray> requests;

    LoopbackModule()
    {
        // Port 0 lets the system choose a free port, which the fixture then reads through port().
        EXPECT_TRUE(m_socket.bind(QHostAddress::LocalHost, 0));
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            // One readyRead may stand for several datagrams, and Qt does not signal again while
            // one is left unread, so the queue is emptied here.
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram in = m_socket.receiveDatagram();
                // Kept before the rule is asked, so a module without a rule is silent but still
                // shows what reached it.
                requests << in.data();
                if (rule) {
                    for (const QByteArray& reply : rule(in.data()))
                        m_socket.writeDatagram(reply, in.senderAddress(), in.senderPort());
                }
            }
        });
    }
    quint16 port() const { return m_socket.localPort(); }
    // A datagram from the module's address and port to 127.0.0.1:toPort.
    void send(const QByteArray& datagram, quint16 toPort)
    {
        m_socket.writeDatagram(datagram, QHostAddress::LocalHost, toPort);
    }

private:
    QUdpSocket m_socket;
};

// A datagram of size bytes: as much of the header (flag, code, MAC) as fits.
QByteArray reply(quint8 code, int size = nm::kDatagramSize, const nm::Mac& mac = kMac)
{
    // The buffer is at least as long as the header, so the writes below stay inside it, and it is
    // cut to size last. A size of 22 thus loses the MAC's last byte, at offset 22.
    QByteArray d(qMax(size, nm::kHeaderSize), '\0');
    // The flag fills bytes 0 to 14; byte 15 stays 0, without which a datagram counts as malformed.
    d.replace(0, 15, QByteArray("CH9121_CFG_FLAG"));
    d[16] = char(code);
    for (int i = 0; i < 6; ++i)
        d[17 + i] = char(mac[i]);
    d.truncate(size);
    return d;
}

// A search answer giving the module's name and the address 192.168.1.200.
QByteArray searchAnswer(const QByteArray& name, const nm::Mac& mac = kMac)
{
    QByteArray d = reply(nm::SearchAnswer, nm::kDatagramSize, mac);
    // The length byte counts address and name: 4 + 21 = 25 bytes from offset 30, which puts the
    // version at 30 + 25 = 55. A name of up to 21 bytes fits without reaching it.
    d[29] = char(4 + 21);
    d.replace(30, 4, bytes({ 192, 168, 1, 200 }));
    d.replace(34, name.size(), name);
    d[55] = char(5);
    return d;
}

// A configuration answer whose every byte from 23 on is its offset's low byte
// (so a byte carried "as read" shows where it came from), port 8800.
QByteArray configurationAnswer()
{
    QByteArray d = reply(nm::Configuration);
    for (int i = 23; i < d.size(); ++i)
        d[i] = char(i & 0xFF);
    // The port is stored low byte first: 0x2260 is 8800.
    d[173] = char(0x60);
    d[174] = char(0x22);
    return d;
}

class NetModuleConfigTest : public ::testing::Test {
protected:
    NetModuleConfigTest()
    {
        NetModuleSettings s;
        s.broadcastAddress = QStringLiteral("127.0.0.1");
        s.modulePort = module.port();
        // Port 0 asks for a free port here too; a test that sends to the configuration gets the
        // number from localPort().
        s.localPort = 0;
        config = std::make_unique<NetModuleConfig>(ui, s);
        config->setReplyTimeoutMs(1500);
        // The mask given here comes back in the mask bytes of a write.
        config->setAdapter(NetAdapter { QStringLiteral("00:00:00:00:00:00"), QStringLiteral("lo"),
            QStringLiteral("127.0.0.1"), QStringLiteral("255.255.255.0"), true });
        QObject::connect(
            config.get(), &NetModuleConfig::datagramSent, [this](const QByteArray& d) { sent << d; });
    }

    LoopbackModule module;
    ScriptedUiServices ui;
    std::unique_ptr<NetModuleConfig> config;
    QList<QByteArray> sent;
};

// messages decides the path: with entries the write must be refused and check may stay empty,
// without them check gets the datagram sent.
struct WriteCase {
    const char* what;
    QString name;
    QString ip;
    QString port;
    QStringList messages; // shown, in order; none when the write goes out
    std::function<void(const QByteArray&)> check;
};

TEST_F(NetModuleConfigTest, TheWriteRecordHoldsTheBoxesOrTheWriteIsRefusedAndNothingSent)
{
    const QString twentyAscii = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
    const QString twentyGbk = QStringLiteral("前台交换机网络模块一"); // 10 characters, 20 bytes
    // The name field is 21 bytes, 35 to 55, and ends in a 0, so 20 bytes is the longest name. The
    // limit counts encoded bytes: the ten Chinese characters take two each and just fit.
    const QString twentyOne = twentyAscii + QStringLiteral("U");
    const QString portRange = QStringLiteral("参数只能在10000到49151之间");
    const QString portLimit = QString::fromUtf8(netmodule_text::kPortLimit);
    const QString ok = QStringLiteral("20000");
    const QString ip = QStringLiteral("192.168.1.20");
    // Compares the whole field, so a short name must be followed by zeros: PABX Net is 8 bytes and
    // 13 zeros.
    auto nameIs = [](const QByteArray& expected) {
        return [expected](const QByteArray& d) {
            QByteArray field = expected;
            field.append(QByteArray(21 - expected.size(), '\0'));
            EXPECT_EQ(d.mid(35, 21), field);
        };
    };
    // Takes the low and the high byte: 18800 is 0x4970, so 0x70 lies at 173 and 0x49 at 174.
    auto portIs = [](int low, int high) {
        return [=](const QByteArray& d) {
            EXPECT_EQ(at(d, 173), low);
            EXPECT_EQ(at(d, 174), high);
        };
    };
    const QList<WriteCase> cases {
        { "an empty name becomes PABX Net", QString(), ip, ok, {}, nameIs("PABX Net") },
        { "a 20-byte name, its 0 in byte 55", twentyAscii, ip, ok, {}, nameIs(twentyAscii.toLatin1()) },
        { "a 20-byte name in the code page", twentyGbk, ip, ok, {}, nameIs(toAnsi(twentyGbk)) },
        { "a 21-byte name", twentyOne, ip, ok, { QString::fromUtf8(netmodule_text::kNameTooLong) }, {} },
        { "port 10000", QStringLiteral("m"), ip, QStringLiteral("10000"), {}, portIs(0x10, 0x27) },
        { "port 49151", QStringLiteral("m"), ip, QStringLiteral("49151"), {}, portIs(0xFF, 0xBF) },
        { "port 18800, low byte first", QStringLiteral("m"), ip, QStringLiteral("18800"), {},
            portIs(0x70, 0x49) },
        { "port 9999", QStringLiteral("m"), ip, QStringLiteral("9999"), { portRange, portLimit }, {} },
        { "port 49152", QStringLiteral("m"), ip, QStringLiteral("49152"), { portRange, portLimit }, {} },
        { "a port that is no number", QStringLiteral("m"), ip, QStringLiteral("x"), { portRange, portLimit },
            {} },
        { "gateway x.y.z.1", QStringLiteral("m"), ip, ok, {},
            [](const QByteArray& d) {
                EXPECT_EQ(d.mid(62, 4), bytes({ 192, 168, 1, 20 }));
                EXPECT_EQ(d.mid(66, 4), bytes({ 192, 168, 1, 1 }));
                EXPECT_EQ(d.mid(70, 4), bytes({ 255, 255, 255, 0 })); // the adapter's mask
            } },
        { "an address of three numbers", QStringLiteral("m"), QStringLiteral("192.168.1"), ok,
            { QString::fromUtf8(netmodule_text::kBadModuleIp) }, {} },
        { "an address part over 255", QStringLiteral("m"), QStringLiteral("192.168.1.256"), ok,
            { QString::fromUtf8(netmodule_text::kBadModuleIp) }, {} },
        { "an address of words", QStringLiteral("m"), QStringLiteral("a.b.c.d"), ok,
            { QString::fromUtf8(netmodule_text::kBadModuleIp) }, {} },
        { "no address", QStringLiteral("m"), QString(), ok,
            { QString::fromUtf8(netmodule_text::kSearchFirst) }, {} },
        { "no port", QStringLiteral("m"), ip, QString(), { QString::fromUtf8(netmodule_text::kSearchFirst) },
            {} },
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        sent.clear();
        // No rule is set, so these writes get no answer, and the next one goes out all the same.
        const bool written = config->writeModule(c.name, c.ip, c.port);
        EXPECT_EQ(ui.texts(), c.messages);
        if (!c.messages.isEmpty()) {
            EXPECT_FALSE(written);
            EXPECT_TRUE(sent.isEmpty());
            // A refused case leaves here because its check is empty, and calling an empty
            // std::function throws.
            continue;
        }
        ASSERT_TRUE(written);
        ASSERT_EQ(sent.size(), 1);
        ASSERT_EQ(sent[0].size(), 285);
        c.check(sent[0]);
    }
    // Port 8800 itself lies outside the range the dialog accepts; its
    // encoding is the record builder's.
    nm::ModuleWriteFields f;
    f.port = 8800;
    const QByteArray r = nm::BuildModuleWriteRecord({}, kMac, f);
    EXPECT_EQ(at(r, 173), 0x60);
    EXPECT_EQ(at(r, 174), 0x22);
}

TEST_F(NetModuleConfigTest, AWriteAfterAReadCarriesTheBytesAsReadAndTheFixedValues)
{
    // Answers by the request's code, so one rule serves both the read and the write of this test.
    module.rule = [](const QByteArray& request) -> QList<QByteArray> {
        if (at(request, 16) == nm::Read)
            return { configurationAnswer() };
        if (at(request, 16) == nm::Write)
            return { reply(nm::WriteDone) };
        return {};
    };
    QSignalSpy read(config.get(), &NetModuleConfig::configurationRead);
    QSignalSpy done(config.get(), &NetModuleConfig::writeDone);
    ASSERT_TRUE(config->readModule(QStringLiteral("84-C2-E4-3A-10-7F")));
    ASSERT_EQ(sent.size(), 1);
    // A read is the header followed by zeros up to 285 bytes; the dashed text has become six raw
    // bytes.
    EXPECT_EQ(sent[0], [] {
        QByteArray d(285, '\0');
        d.replace(0, 15, QByteArray("CH9121_CFG_FLAG"));
        d[16] = char(2);
        d.replace(17, 6, bytes({ 0x84, 0xC2, 0xE4, 0x3A, 0x10, 0x7F }));
        return d;
    }());
    ASSERT_TRUE(waitFor([&] { return read.count() == 1; }));
    EXPECT_EQ(read[0][0].toInt(), 8800);

    // The write waits until the read is taken, because the bytes it carries over come from that
    // answer.
    ASSERT_TRUE(
        config->writeModule(QStringLiteral("Hall"), QStringLiteral("10.1.2.3"), QStringLiteral("30000")));
    ASSERT_TRUE(waitFor([&] { return done.count() == 1; }));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].text, QString::fromUtf8(netmodule_text::kWriteDone));
    // Judged as it arrived at the module, not as the signal reported it.
    const QByteArray d = module.requests.last();
    ASSERT_EQ(d.size(), 285);

    // Every byte of the datagram, by what sets it.
    QByteArray expected(285, '\0');
    expected.replace(0, 15, QByteArray("CH9121_CFG_FLAG"));
    expected[16] = char(1);
    expected.replace(17, 6, bytes({ 0x84, 0xC2, 0xE4, 0x3A, 0x10, 0x7F }));
    const QByteArray answer = configurationAnswer();
    // Copies an inclusive range at unchanged offsets. The answer's bytes there follow their
    // offsets, so a byte shifted by one would differ.
    auto asRead = [&](int first, int last) {
        for (int i = first; i <= last; ++i)
            expected[i] = answer[i];
    };
    asRead(23, 28);
    expected[29] = char(204);
    expected.replace(30, 5, bytes({ 33, 33, 1, 2, 5 }));
    expected.replace(35, 4, QByteArray("Hall"));
    expected.replace(56, 6, bytes({ 0x84, 0xC2, 0xE4, 0x3A, 0x10, 0x7F }));
    expected.replace(62, 12, bytes({ 10, 1, 2, 3, 10, 1, 2, 1, 255, 255, 255, 0 }));
    expected.replace(74, 3, bytes({ 0, 80, 0 }));
    expected.replace(94, 10, bytes({ 255, 0, 255, 255, 255, 255, 255, 255, 255, 255 }));
    asRead(104, 168);
    // The last two bytes are the new port, 30000 = 0x7530 with 0x30 first; they replace the 8800
    // that was read.
    expected.replace(169, 6, bytes({ 1, 1, 0, 0, 0x30, 0x75 }));
    asRead(175, 180);
    expected.replace(181, 12, bytes({ 0, 194, 1, 0, 8, 1, 4, 1, 0, 4, 0, 0 }));
    asRead(228, 233);
    // Going byte by byte lets a failure name the offset that differs.
    for (int i = 0; i < 285; ++i)
        EXPECT_EQ(at(d, i), quint8(expected[i])) << "byte " << i;
    // The record kept is the one written.
    EXPECT_EQ(config->record(), expected.left(284));
}

TEST_F(NetModuleConfigTest, SearchListsEveryAnswerAndIgnoresOtherCodesAndShortAnswers)
{
    module.rule = [](const QByteArray& request) -> QList<QByteArray> {
        // The module answers just a proper search: its code at 16 and 268 zeros from 17 on. Any
        // other request gets silence, and the count below fails.
        if (at(request, 16) != nm::Search || request.mid(17).count('\0') != 285 - 17)
            return {};
        QByteArray a = reply(nm::SearchAnswer);
        // The length byte moves the version: 4 + 12 puts it at 30 + 16 = 46 here, and 4 + 6 puts
        // it at 40 in the second answer.
        a[29] = char(4 + 12);
        a.replace(30, 4, bytes({ 192, 168, 1, 200 }));
        // The explicit length keeps the zeros inside the literal. The leading blank and the zeros
        // have to go for the row to read Hall.
        a.replace(34, 12, QByteArray(" Hall\0\0\0\0\0\0\0", 12));
        a[46] = char(7);
        QByteArray b = reply(nm::SearchAnswer);
        b[29] = char(4 + 6);
        b.replace(30, 4, bytes({ 10, 0, 0, 9 }));
        b.replace(34, 6, QByteArray(toAnsi(QStringLiteral("前台")) + QByteArray(2, '\0')));
        b[40] = char(1);
        QByteArray shortOne = reply(nm::SearchAnswer, 40);
        // Claims 34 bytes from offset 30, so the version would lie at 64, past the 40 bytes sent.
        shortOne[29] = char(4 + 30);
        return { reply(77), a, shortOne, b, QByteArray("noise") };
    };
    QList<nm::SearchAnswerRow> rows;
    QObject::connect(
        config.get(), &NetModuleConfig::moduleFound, [&](const nm::SearchAnswerRow& r) { rows << r; });
    QSignalSpy finished(config.get(), &NetModuleConfig::searchFinished);
    ASSERT_TRUE(config->search());
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    // The search goes on collecting after its first answer, and the signal brings the number of
    // rows accepted: two of the five datagrams.
    EXPECT_EQ(finished[0][0].toInt(), 2);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, QStringLiteral("Hall"));
    EXPECT_EQ(rows[0].ip, QStringLiteral("192.168.1.200"));
    EXPECT_EQ(rows[0].macText, QStringLiteral("84-C2-E4-3A-10-7F"));
    EXPECT_EQ(rows[0].version, 7);
    EXPECT_EQ(rows[1].name, QStringLiteral("前台"));
    EXPECT_EQ(rows[1].ip, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(rows[1].version, 1);
    EXPECT_TRUE(ui.messages.isEmpty());
    // The module answering last is remembered.
    ASSERT_TRUE(config->moduleMac().has_value());
    EXPECT_EQ(*config->moduleMac(), kMac);
}

TEST_F(NetModuleConfigTest, AReadThatGetsNoAnswerEndsWithoutAMessage)
{
    // The module has no rule, so the wait runs out. The signal names the code that went
    // unanswered, and the single request shows that the read is not repeated.
    QSignalSpy none(config.get(), &NetModuleConfig::noAnswer);
    ASSERT_TRUE(config->readModule(QStringLiteral("84-C2-E4-3A-10-7F")));
    ASSERT_TRUE(waitFor([&] { return none.count() == 1; }));
    EXPECT_EQ(none[0][0].toInt(), int(nm::Read));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(module.requests.size(), 1);
}

// Datagrams that are not the answer to the request outstanding, sent to the
// configuration's port by the module itself or by a second sender on
// loopback: none is taken (no result, no "完成参数修改"), each gives one log
// line (a warning when it is no datagram of the protocol), and the module's
// genuine answer after it still counts.
TEST_F(NetModuleConfigTest, OnlyTheAnswerToTheRequestOutstandingCountsWhoeverSendsWhat)
{
    LogLines log("quorvel.setup");
    // This sender and the next differ from the module in one thing each, the port or the address,
    // so either check is tried without help from the other.
    QUdpSocket otherPort; // the module's address, a port of its own
    ASSERT_TRUE(otherPort.bind(QHostAddress::LocalHost, 0));
    QUdpSocket otherAddress; // another loopback address, the module's port number
    ASSERT_TRUE(otherAddress.bind(QHostAddress(QStringLiteral("127.0.0.2")), module.port()));
    // On a busy machine the genuine answer must not come after the wait.
    config->setReplyTimeoutMs(60000);

    int found = 0;
    QList<int> readPorts;
    int written = 0;
    QObject::connect(config.get(), &NetModuleConfig::moduleFound, [&] { ++found; });
    QObject::connect(config.get(), &NetModuleConfig::configurationRead, [&](int port) { readPorts << port; });
    QObject::connect(config.get(), &NetModuleConfig::writeDone, [&] { ++written; });
    // Adds up the three kinds, so a datagram taken as the wrong kind of answer shows up too.
    auto results = [&] { return found + int(readPorts.size()) + written; };

    enum class Asked { Nothing, Search, Read, Write };
    enum class From { Module, OtherPort, OtherAddress };
    // Sends a request and waits until the module has it. The module has no rule here, so the
    // request stays outstanding until the test itself sends an answer.
    auto ask = [&](Asked asked) {
        const qsizetype before = module.requests.size();
        switch (asked) {
        case Asked::Search:
            EXPECT_TRUE(config->search());
            break;
        case Asked::Write:
            EXPECT_TRUE(config->writeModule(
                QStringLiteral("m"), QStringLiteral("10.0.0.5"), QStringLiteral("20000")));
            break;
        // Nothing also starts a read; the loop then answers it, which leaves no request
        // outstanding.
        case Asked::Read:
        case Asked::Nothing:
            EXPECT_TRUE(config->readModule(QStringLiteral("84-C2-E4-3A-10-7F")));
            break;
        }
        return waitFor([&] { return module.requests.size() > before; });
    };
    auto genuine = [](Asked asked) {
        return asked == Asked::Search ? searchAnswer("Hall")
            : asked == Asked::Write   ? reply(nm::WriteDone)
                                      : configurationAnswer();
    };
    // What a spoofed configuration answer would show: port 1234.
    QByteArray spoofed = configurationAnswer();
    spoofed[173] = char(0xD2);
    spoofed[174] = char(0x04);
    const nm::Mac otherMac { 0x84, 0xC2, 0xE4, 0x3A, 0x10, 0x80 };
    QByteArray spoofedOtherMac = spoofed;
    // Differs from kMac in the last byte alone, so a comparison that stops early would not notice.
    spoofedOtherMac[22] = char(0x80);
    QByteArray noFlag = configurationAnswer();
    noFlag[14] = 'X';

    struct Case {
        const char* what;
        Asked asked; // Nothing: a read, answered before the datagram comes
        From from;
        QByteArray datagram;
        QtMsgType logged;
    };
    // The log type separates two kinds of refusal: a well-formed datagram that is not the awaited
    // answer is logged as information, a malformed one as a warning, whoever sent it. Several
    // sizes sit at a limit: 233 bytes is one short for a configuration answer, 22 is one short of
    // the header, and a search answer cut to 50 lacks the version at 55.
    const QList<Case> cases {
        { "a configuration answer from another port", Asked::Read, From::OtherPort, spoofed, QtInfoMsg },
        { "a configuration answer from another address", Asked::Read, From::OtherAddress, spoofed,
            QtInfoMsg },
        { "a configuration answer with another MAC", Asked::Read, From::Module, spoofedOtherMac, QtInfoMsg },
        { "a write done while a read is outstanding", Asked::Read, From::Module, reply(nm::WriteDone),
            QtInfoMsg },
        { "a search answer while a read is outstanding", Asked::Read, From::Module, searchAnswer("Fake"),
            QtInfoMsg },
        { "a write done from another port", Asked::Write, From::OtherPort, reply(nm::WriteDone), QtInfoMsg },
        { "a write done from another address", Asked::Write, From::OtherAddress, reply(nm::WriteDone),
            QtInfoMsg },
        { "a write done with another MAC", Asked::Write, From::Module,
            reply(nm::WriteDone, nm::kDatagramSize, otherMac), QtInfoMsg },
        { "a configuration answer while a write is outstanding", Asked::Write, From::Module, spoofed,
            QtInfoMsg },
        { "a search answer from another port", Asked::Search, From::OtherPort, searchAnswer("Fake"),
            QtInfoMsg },
        // The search went to one address, not to a broadcast one.
        { "a search answer from another address", Asked::Search, From::OtherAddress, searchAnswer("Fake"),
            QtInfoMsg },
        { "a configuration answer while a search is outstanding", Asked::Search, From::Module, spoofed,
            QtInfoMsg },
        { "a write done nobody asked for", Asked::Nothing, From::Module, reply(nm::WriteDone), QtInfoMsg },
        { "a configuration answer nobody asked for", Asked::Nothing, From::Module, spoofed, QtInfoMsg },
        { "an answer of another code", Asked::Read, From::Module, reply(131), QtInfoMsg },
        { "a short configuration answer", Asked::Read, From::Module, configurationAnswer().left(233),
            QtWarningMsg },
        { "an over-long configuration answer", Asked::Read, From::Module,
            configurationAnswer() + QByteArray(1, '\0'), QtWarningMsg },
        { "a much longer one", Asked::Read, From::OtherAddress, configurationAnswer().repeated(20),
            QtWarningMsg },
        { "a write done shorter than the header", Asked::Write, From::Module, reply(nm::WriteDone, 22),
            QtWarningMsg },
        { "an over-long write done", Asked::Write, From::Module, reply(nm::WriteDone, 286), QtWarningMsg },
        { "a search answer shorter than the length it gives", Asked::Search, From::Module,
            searchAnswer("Fake").left(50), QtWarningMsg },
        { "no configuration header", Asked::Read, From::Module, noFlag, QtWarningMsg },
        { "noise", Asked::Write, From::OtherPort, QByteArray("noise"), QtWarningMsg },
    };
    // The module as read, as the dialog has it before a write.
    ASSERT_TRUE(ask(Asked::Read));
    module.send(configurationAnswer(), config->localPort());
    ASSERT_TRUE(waitFor([&] { return readPorts.size() == 1; }));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ask(c.asked));
        // Answers the read first, so the datagram that follows meets no outstanding request. The
        // wait looks for a non-empty readPorts, so such a case belongs after one that left the
        // list empty, as a search case does.
        if (c.asked == Asked::Nothing) {
            module.send(configurationAnswer(), config->localPort());
            ASSERT_TRUE(waitFor([&] { return !readPorts.isEmpty(); }));
        }
        // Reset after the request and any settling answer, so what is counted from here on stems
        // from the datagram under test.
        found = 0;
        readPorts.clear();
        written = 0;
        ui.notices.clear();
        log.clear();

        const quint16 to = config->localPort();
        switch (c.from) {
        case From::Module:
            module.send(c.datagram, to);
            break;
        case From::OtherPort:
            otherPort.writeDatagram(c.datagram, QHostAddress::LocalHost, to);
            break;
        case From::OtherAddress:
            otherAddress.writeDatagram(c.datagram, QHostAddress::LocalHost, to);
            break;
        }
        // Ends on a log line or a result, so a datagram wrongly taken shows at once and not after
        // the full wait.
        ASSERT_TRUE(waitFor([&] { return !log.lines().isEmpty() || results() > 0; }));
        EXPECT_EQ(results(), 0);
        EXPECT_TRUE(ui.notices.isEmpty());
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines()[0].type, c.logged) << log.lines()[0].text.toStdString();
        if (c.asked == Asked::Nothing)
            continue;

        // The same request must still be open: the refused datagram may neither end it nor change
        // what it accepts.
        module.send(genuine(c.asked), to);
        ASSERT_TRUE(waitFor([&] { return results() > 0; }));
        switch (c.asked) {
        case Asked::Search:
            EXPECT_EQ(found, 1);
            break;
        case Asked::Read:
            // 8800 and not 1234 shows that nothing of a refused configuration answer was kept.
            EXPECT_EQ(readPorts, QList<int> { 8800 });
            break;
        case Asked::Write:
            EXPECT_EQ(written, 1);
            ASSERT_EQ(ui.notices.size(), 1);
            EXPECT_EQ(ui.notices[0].text, QString::fromUtf8(netmodule_text::kWriteDone));
            break;
        case Asked::Nothing:
            break;
        }
        EXPECT_EQ(results(), 1);
        EXPECT_EQ(log.lines().size(), 1); // the genuine answer is taken without a word
    }
}

TEST_F(NetModuleConfigTest, WithoutAnAdapterNothingIsSent)
{
    // The arguments below are well formed, so the missing adapter is what refuses the three calls,
    // each with its message.
    config->setAdapter(std::nullopt);
    EXPECT_FALSE(config->search());
    EXPECT_FALSE(config->readModule(QStringLiteral("84-C2-E4-3A-10-7F")));
    EXPECT_FALSE(
        config->writeModule(QStringLiteral("m"), QStringLiteral("10.0.0.1"), QStringLiteral("20000")));
    EXPECT_EQ(ui.texts(), QStringList(3, QString::fromUtf8(netmodule_text::kNoAdapter)));
    EXPECT_TRUE(sent.isEmpty());
}

TEST(NetModuleProtocol, MacAndAddressTextsConvertOnlyWhenWellFormed)
{
    // Dashes, colons and both letter cases are read, but a MAC is written back in one form, upper
    // case with dashes.
    EXPECT_EQ(nm::macFromText(QStringLiteral("84-C2-E4-3A-10-7F")), kMac);
    EXPECT_EQ(nm::macFromText(QStringLiteral("84:c2:e4:3a:10:7f")), kMac);
    EXPECT_FALSE(nm::macFromText(QStringLiteral("84-C2-E4-3A-10")).has_value());
    EXPECT_FALSE(nm::macFromText(QStringLiteral("84-C2-E4-3A-10-ZZ")).has_value());
    EXPECT_EQ(nm::macToText(kMac), QStringLiteral("84-C2-E4-3A-10-7F"));

    // Blanks around the address are tolerated. Signs, empty parts and a part of four digits are
    // refused, although a plain integer conversion would accept +1 and 0001.
    const QList<std::pair<QString, bool>> ips { { QStringLiteral("0.0.0.0"), true },
        { QStringLiteral("255.255.255.255"), true }, { QStringLiteral(" 10.1.2.3 "), true },
        { QStringLiteral("256.1.1.1"), false }, { QStringLiteral("1.1.1"), false },
        { QStringLiteral("1.1.1.1.1"), false }, { QStringLiteral("1..1.1"), false },
        { QStringLiteral("-1.1.1.1"), false }, { QStringLiteral("1.1.1.+1"), false },
        { QStringLiteral("0001.1.1.1"), false } };
    for (const auto& [text, valid] : ips)
        EXPECT_EQ(nm::ipv4FromText(text).has_value(), valid) << text.toStdString();
    // After the code the search is zeros, the MAC bytes included, so it names no particular
    // module.
    const QByteArray search = nm::searchDatagram();
    EXPECT_EQ(search.size(), 285);
    EXPECT_EQ(at(search, 16), 4);
    EXPECT_EQ(search.mid(17).count('\0'), 285 - 17);
}

// What loopback cannot show: requests to a broadcast address. A search is
// answered by any module; a read or write only from where that module's
// search answer came (a write also from the address it gives the module).
TEST(NetModuleAnswerFilter, ABroadcastRequestIsAnsweredFromWhereTheModuleAnsweredTheSearch)
{
    using Verdict = NetModuleAnswerFilter::Verdict;
    const QHostAddress everyone(QStringLiteral("255.255.255.255"));
    const QHostAddress module(QStringLiteral("192.168.1.200"));
    const QHostAddress otherModule(QStringLiteral("192.168.1.201"));
    const QHostAddress stranger(QStringLiteral("192.168.1.66"));
    const QHostAddress newAddress(QStringLiteral("10.1.2.3"));
    const nm::Mac otherMac { 0x84, 0xC2, 0xE4, 0x3A, 0x10, 0x80 };
    const nm::Mac unknownMac { 0x84, 0xC2, 0xE4, 0x3A, 0x10, 0x81 };
    // The steps run on one filter and build on each other. A step without a request tests its
    // datagram against the request still outstanding, so moving or dropping a step changes what
    // later ones mean.
    struct Step {
        const char* what;
        std::optional<nm::Code> request; // sent before the datagram (to 255.255.255.255:50000)
        nm::Mac mac;                     // the request's
        QByteArray datagram;
        QHostAddress from;
        quint16 port;
        Verdict verdict;
    };
    // The first search ties kMac to .200 and otherMac to .201, so a read of kMac is ignored from
    // .201 and .66 but taken from .200. The answer with unknownMac came from port 50001 and was
    // ignored, so that module has no known place and its read is taken from .66. The second search
    // finds otherMac alone, which frees kMac again.
    const QList<Step> steps {
        { "a search answer", nm::Search, {}, searchAnswer("A"), module, 50000, Verdict::Answer },
        { "another module's", {}, {}, searchAnswer("B", otherMac), otherModule, 50000, Verdict::Answer },
        { "one from another port", {}, {}, searchAnswer("C", unknownMac), stranger, 50001, Verdict::Ignored },
        { "a read answered by the other module's address", nm::Read, kMac, reply(nm::Configuration),
            otherModule, 50000, Verdict::Ignored },
        { "a read answered by a stranger", {}, {}, reply(nm::Configuration), stranger, 50000,
            Verdict::Ignored },
        { "the read answered by the module", {}, {}, reply(nm::Configuration), module, 50000,
            Verdict::Answer },
        { "the other module read", nm::Read, otherMac, reply(nm::Configuration, nm::kDatagramSize, otherMac),
            otherModule, 50000, Verdict::Answer },
        { "a write answered by a stranger", nm::Write, kMac, reply(nm::WriteDone), stranger, 50000,
            Verdict::Ignored },
        { "a write answered from the address it gives", {}, {}, reply(nm::WriteDone), newAddress, 50000,
            Verdict::Answer },
        { "a write answered from the module's address", nm::Write, kMac, reply(nm::WriteDone), module, 50000,
            Verdict::Answer },
        { "a read of a module the search did not find", nm::Read, unknownMac,
            reply(nm::Configuration, nm::kDatagramSize, unknownMac), stranger, 50000, Verdict::Answer },
        { "a new search forgets where modules were", nm::Search, {}, searchAnswer("B", otherMac), otherModule,
            50000, Verdict::Answer },
        { "so the first module is read from anywhere", nm::Read, kMac, reply(nm::Configuration), stranger,
            50000, Verdict::Answer },
    };
    NetModuleAnswerFilter filter;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.request) {
            // true marks the destination as a broadcast address. For a write the last argument is
            // the address the module is being given, since it may already answer from there.
            filter.expect(*s.request, s.mac, everyone, true, 50000,
                *s.request == nm::Write ? newAddress : QHostAddress());
        }
        // Kept before the check, because the kind of request decides below whether the filter is
        // cleared. A search stays open for answers from further modules.
        const int asked = filter.outstanding();
        const auto c = filter.check(s.datagram, s.from, s.port);
        EXPECT_EQ(c.verdict, s.verdict) << c.reason.toStdString();
        // As the configuration does: a read or write is answered once.
        if (c.verdict == Verdict::Answer && asked != nm::Search)
            filter.clear();
    }

    const NetAdapter lan { {}, {}, QStringLiteral("192.168.1.10"), QStringLiteral("255.255.255.0") };
    const NetAdapter host { {}, {}, QStringLiteral("192.168.1.10"), QStringLiteral("255.255.255.255") };
    const NetAdapter noMask { {}, {}, QStringLiteral("192.168.1.10"), QString() };
    const QList<std::tuple<QString, NetAdapter, bool>> broadcasts {
        { QStringLiteral("255.255.255.255"), noMask, true },
        { QStringLiteral("192.168.1.255"), lan, true },
        { QStringLiteral("192.168.1.20"), lan, false },
        { QStringLiteral("192.168.2.255"), lan, false },
        { QStringLiteral("192.168.1.10"), host, false },
        { QStringLiteral("192.168.1.255"), noMask, false },
    };
    for (const auto& [to, adapter, broadcast] : broadcasts)
        EXPECT_EQ(isBroadcastFor(QHostAddress(to), adapter), broadcast) << to.toStdString();
}

TEST(NetModuleProtocol, AnAnswerIsMalformedWithoutTheHeaderOrTheLengthItsKindNeeds)
{
    QByteArray badSeparator = reply(nm::WriteDone);
    badSeparator[15] = '_';
    QByteArray longerName = searchAnswer("A");
    longerName[29] = char(4 + 252); // the version would lie at byte 286
    QByteArray noAddress = searchAnswer("A");
    // The length has to cover the four address bytes at least, so 3 is refused.
    noAddress[29] = char(3);
    // Limits are tried from both sides: 23 bytes is a whole header and enough for a write done,
    // 234 reaches byte 233, the last one a write carries over, and a search answer cut to 55 ends
    // just before its version.
    const QList<std::pair<QByteArray, bool>> cases {
        { reply(nm::WriteDone, 23), true }, { reply(nm::WriteDone, 22), false },
        { reply(nm::WriteDone, 286), false }, { badSeparator, false },
        { QByteArray("CH9121_CFG_FLAX").append(QByteArray(270, '\0')), false },
        { reply(nm::Configuration, 234), true }, { reply(nm::Configuration, 233), false },
        { searchAnswer("A"), true }, { searchAnswer("A").left(55), false }, // the version missing
        { longerName, false }, { noAddress, false },
        { reply(77), true }, // well formed; whose answer it is, the filter decides
    };
    for (const auto& [datagram, wellFormed] : cases) {
        // An empty text means well formed; otherwise it holds the reason, which is printed when a
        // case fails.
        const QString why = nm::malformation(datagram);
        EXPECT_EQ(why.isEmpty(), wellFormed) << datagram.size() << " bytes: " << why.toStdString();
    }
}

TEST(NetModuleSettingsFile, DefaultsWithoutAFileValuesFromItAndDefaultsForBadValues)
{
    QTemporaryDir dir;
    // The directory is empty, so these are the built-in values that the bad file below must lead
    // back to.
    const NetModuleSettings fresh = NetModuleSettings::read(dir.path());
    EXPECT_EQ(fresh.broadcastAddress, QStringLiteral("255.255.255.255"));
    EXPECT_EQ(fresh.modulePort, 50000);
    EXPECT_EQ(fresh.localPort, 60000);

    NetModuleSettings s;
    s.broadcastAddress = QStringLiteral("127.0.0.1");
    s.modulePort = 40001;
    // A local port of 0 is a value in its own right and must come back as 0, not as the default
    // 60000.
    s.localPort = 0;
    ASSERT_TRUE(s.write(dir.path()));
    const NetModuleSettings back = NetModuleSettings::read(dir.path());
    EXPECT_EQ(back.broadcastAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(back.modulePort, 40001);
    EXPECT_EQ(back.localPort, 0);

    // Opening for writing alone truncates the file left by write(), so none of its values can
    // remain.
    QFile f(dir.filePath(QStringLiteral("netmodule.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A host name is not an address, 70000 does not fit 16 bits and x is no number.
    f.write("[NetModule]\nBroadcastAddress=module.example\nModulePort=70000\nLocalPort=x\n");
    // Closing flushes the text to disk before it is read again.
    f.close();
    const NetModuleSettings bad = NetModuleSettings::read(dir.path());
    EXPECT_EQ(bad.broadcastAddress, QStringLiteral("255.255.255.255"));
    EXPECT_EQ(bad.modulePort, 50000);
    EXPECT_EQ(bad.localPort, 60000);
}

} // namespace
