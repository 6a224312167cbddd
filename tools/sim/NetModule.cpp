/*
 * Plays the network module over UDP. onReadyRead() passes each datagram to answer(), which checks
 * the flag, picks the reply by the code byte and builds it on header(); an empty result means that
 * nothing is sent. A write changes the name, address and port members that later searches and
 * reads report, while the socket stays bound where it was.
 */
#include "NetModule.h"

#include "SimLog.h"
#include "StdoutLine.h"
#include "app/TextCodec.h"

#include <QNetworkDatagram>

namespace quorvel::sim {

namespace {

const QByteArray kFlag("CH9121_CFG_FLAG");
constexpr int kSize = 285;
constexpr int kCode = 16;
constexpr int kMacAt = 17;

// Bytes the module keeps for itself; a program writes back what it read.
constexpr quint8 kOwnA = 0x11; // 23-28
constexpr quint8 kOwnB = 0x5A; // 104-168
constexpr quint8 kOwnC = 0x33; // 175-180
constexpr quint8 kOwnD = 0xA0; // 228-233

// Both ends are included: 23 to 28 sets six bytes.
void fill(QByteArray& d, int first, int last, quint8 value)
{
    for (int i = first; i <= last; ++i)
        d[i] = char(value);
}

} // namespace

NetModule::NetModule(SimLog& log, QObject* parent)
    : QObject(parent)
    , m_log(log)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &NetModule::onReadyRead);
}

bool NetModule::parseAddress(const QString& text, QHostAddress* address, quint16* port, QString* error)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    // Parsed as int and checked afterwards, so 65536 is refused instead of wrapping to 0. Without
    // a colon, or with nothing before it, ok stays false.
    const int p = colon > 0 ? text.mid(colon + 1).toInt(&ok) : -1;
    const QHostAddress a(colon > 0 ? text.left(colon) : QString());
    if (!ok || p < 0 || p > 65535 || a.protocol() != QAbstractSocket::IPv4Protocol) {
        *error = QStringLiteral("--netmodule takes ADDR:PORT, e.g. 127.0.0.1:50000");
        return false;
    }
    *address = a;
    *port = quint16(p);
    return true;
}

bool NetModule::bind(const QHostAddress& address, quint16 port, QString* error)
{
    if (!m_socket.bind(address, port)) {
        *error = QStringLiteral("netmodule: ") + m_socket.errorString();
        return false;
    }
    // The port is read back from the socket, because a request for port 0 lets the system choose
    // one.
    printStdoutLine(QStringLiteral("netmodule %1:%2").arg(address.toString()).arg(m_socket.localPort()));
    return true;
}

QString NetModule::ipText() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(m_ip[0]).arg(m_ip[1]).arg(m_ip[2]).arg(m_ip[3]);
}

QByteArray NetModule::header(quint8 code) const
{
    QByteArray d(kSize, '\0');
    // The flag's 15 characters fill bytes 0-14 and byte 15 stays zero; the code follows at 16 and
    // the MAC at 17-22.
    d.replace(0, kFlag.size(), kFlag);
    d[kCode] = char(code);
    for (int i = 0; i < 6; ++i)
        d[kMacAt + i] = char(kMac[i]);
    return d;
}

QByteArray NetModule::configuration() const
{
    QByteArray d = header(130);
    fill(d, 23, 28, kOwnA);
    d[29] = char(204);
    const quint8 fixed[] = { 33, 33, 1, 2, 5 };
    for (int i = 0; i < 5; ++i)
        d[30 + i] = char(fixed[i]);
    // At most 20 bytes go into the 21-byte field at 35-55, so a zero always ends the name.
    const QByteArray name = toAnsi(m_name).left(20);
    d.replace(35, name.size(), name);
    for (int i = 0; i < 6; ++i)
        d[56 + i] = char(kMac[i]);
    for (int i = 0; i < 4; ++i) {
        d[62 + i] = char(m_ip[i]);
        d[66 + i] = char(i == 3 ? 1 : m_ip[i]);
        d[70 + i] = char(i == 3 ? 0 : 255);
    }
    fill(d, 104, 168, kOwnB);
    // Low byte first: 20108 is 0x4E8C, stored as 0x8C and then 0x4E.
    d[173] = char(m_port & 0xFF);
    d[174] = char(m_port >> 8);
    fill(d, 175, 180, kOwnC);
    d[181] = char(0x00);
    d[182] = char(0xC2);
    d[183] = char(0x01);
    fill(d, 228, 233, kOwnD);
    return d;
}

QByteArray NetModule::answer(const QByteArray& request)
{
    // 23 bytes are the least that hold the code and the whole MAC, both of which are read below
    // before the code is examined.
    if (request.size() < kMacAt + 6 || !request.startsWith(kFlag))
        return {};
    const quint8 code = quint8(request[kCode]);
    bool mine = true;
    for (int i = 0; i < 6; ++i)
        mine = mine && quint8(request[kMacAt + i]) == kMac[i];
    switch (code) {
    case 4: {
        QByteArray d = header(132);
        constexpr int kNameField = 21;
        // The length is 4 + 21 = 25 and covers bytes 30-54, the address and the name field; the
        // version comes right after them at 55.
        d[29] = char(4 + kNameField);
        for (int i = 0; i < 4; ++i)
            d[30 + i] = char(m_ip[i]);
        const QByteArray name = toAnsi(m_name).left(20);
        d.replace(34, name.size(), name);
        d[30 + 4 + kNameField] = char(kVersion);
        return d;
    }
    case 2:
        return mine ? configuration() : QByteArray();
    case 1: {
        // Byte 174, the high half of the port, is the last one read here, so 175 bytes are enough.
        if (!mine || request.size() < 175)
            return {};
        const QByteArray field = request.mid(35, 21);
        // The name ends at the first zero byte; without one all 21 bytes are taken.
        const int end = field.indexOf('\0');
        m_name = fromAnsi(end >= 0 ? field.left(end) : field);
        for (int i = 0; i < 4; ++i)
            m_ip[i] = quint8(request[62 + i]);
        // The quint8 casts matter where char is signed: 0x8C would otherwise become negative and
        // its sign bits would overwrite the high byte.
        m_port = quint16(quint8(request[173]) | (quint8(request[174]) << 8));
        printStdoutLine(
            QStringLiteral("netmodule set name=%1 ip=%2 port=%3").arg(m_name, ipText()).arg(m_port));
        return header(129);
    }
    default:
        return {};
    }
}

void NetModule::onReadyRead()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram in = m_socket.receiveDatagram();
        const QString from
            = in.senderAddress().toString() + QLatin1Char(':') + QString::number(in.senderPort());
        const QByteArray request = in.data();
        // A datagram too short to hold a code is logged with -1.
        const int code = request.size() > kCode ? quint8(request[kCode]) : -1;
        m_log.write(QStringLiteral("module<"),
            QStringLiteral("%1 bytes, code %2, from %3").arg(request.size()).arg(code).arg(from));
        const QByteArray reply = answer(request);
        if (reply.isEmpty()) {
            m_log.note(QStringLiteral("netmodule: request not answered"));
            continue;
        }
        m_socket.writeDatagram(reply, in.senderAddress(), in.senderPort());
        m_log.write(
            QStringLiteral("module>"), QStringLiteral("code %1 to %2").arg(quint8(reply[kCode])).arg(from));
    }
}

} // namespace quorvel::sim
