/*
 * Builds the request datagrams for the network module and takes its replies apart. Requests and
 * replies share one header, written by putHeader and checked by parseReply, with a code byte
 * telling them apart and a MAC naming the module. A write record combines bytes from the last read
 * with new fields and fixed values, and writeDatagram pads it to full size. malformation puts the
 * length and layout checks in one place, so later steps can rely on them. The remaining functions
 * convert addresses between bytes and text.
 */
#include "setup/NetModuleProtocol.h"

#include "app/TextCodec.h"

#include <QStringList>

namespace quorvel::setup::netmodule {

namespace {

void putHeader(QByteArray& d, quint8 code)
{
    const QByteArray flag(kFlag);
    d.replace(0, flag.size(), flag);
    d[15] = 0;
    d[kCodeByte] = char(code);
}

void putMac(QByteArray& d, int at, const Mac& mac)
{
    for (int i = 0; i < 6; ++i)
        d[at + i] = char(mac[i]);
}

void putBytes(QByteArray& d, int at, std::initializer_list<int> values)
{
    for (int v : values)
        d[at++] = char(quint8(v));
}

// Both ends are included. Positions beyond the end of asRead become 0, so a short or empty record
// does no harm to the layout.
void copyAsRead(QByteArray& d, const QByteArray& asRead, int first, int last)
{
    for (int i = first; i <= last; ++i)
        d[i] = i < asRead.size() ? asRead[i] : char(0);
}

quint8 byteAt(const QByteArray& d, int i)
{
    return quint8(d.at(i));
}

} // namespace

QByteArray requestDatagram(Code code, const std::optional<Mac>& mac)
{
    QByteArray d(kDatagramSize, '\0');
    putHeader(d, code);
    // Without a MAC the field stays zero, as in a search, which is addressed to no particular
    // module.
    if (mac)
        putMac(d, kMacByte, *mac);
    return d;
}

QByteArray searchDatagram()
{
    return requestDatagram(Search);
}

QByteArray readDatagram(const Mac& mac)
{
    return requestDatagram(Read, mac);
}

QByteArray BuildModuleWriteRecord(const QByteArray& asRead, const Mac& mac, const ModuleWriteFields& f)
{
    // Bytes that no line below sets keep this 0.
    QByteArray r(kRecordSize, '\0');
    putHeader(r, Write);
    putMac(r, kMacByte, mac);
    copyAsRead(r, asRead, 23, 28);
    r[29] = char(204); // the length of bytes 30-233
    putBytes(r, 30, { 33, 33, 1, 2, 5 });
    // 35-55: the name and its terminating 0; a name too long stays all 0.
    if (f.nameBytes.size() <= kMaxNameBytes)
        r.replace(kNameByte, f.nameBytes.size(), f.nameBytes);
    putMac(r, 56, mac);
    for (int i = 0; i < 4; ++i) {
        r[62 + i] = char(f.ip[i]);
        r[70 + i] = char(f.localMask[i]);
    }
    putBytes(r, 66, { f.ip[0], f.ip[1], f.ip[2], 1 }); // gateway x.y.z.1
    putBytes(r, 74, { 0, 80, 0 });
    putBytes(r, 94, { 255, 0 });
    for (int i = 96; i <= 103; ++i)
        r[i] = char(255);
    copyAsRead(r, asRead, 104, 168);
    putBytes(r, 169, { 1, 1, 0, 0 });
    // Low byte first: port 10000 is 0x2710 and is stored as 0x10, 0x27. modulePortOf reads it back
    // in the same order.
    r[kModulePortByte] = char(f.port & 0xFF);
    r[kModulePortByte + 1] = char(f.port >> 8);
    copyAsRead(r, asRead, 175, 180);
    // Checked by hand: 194 * 256 + 1 * 65536 = 49664 + 65536 = 115200.
    putBytes(r, 181, { 0, 194, 1, 0 }); // 115200, low byte first
    putBytes(r, 185, { 8, 1, 4, 1, 0, 4, 0, 0 });
    copyAsRead(r, asRead, 228, 233);
    return r;
}

QByteArray writeDatagram(const QByteArray& record)
{
    QByteArray d = record.left(kRecordSize);
    d.append(QByteArray(kDatagramSize - d.size(), '\0'));
    return d;
}

std::optional<Reply> parseReply(const QByteArray& datagram)
{
    // The size is tested first because QByteArray::at may not be called beyond the end.
    if (datagram.size() < kHeaderSize || !datagram.startsWith(QByteArray(kFlag)) || datagram.at(15) != 0)
        return std::nullopt;
    Reply r;
    r.code = byteAt(datagram, kCodeByte);
    for (int i = 0; i < 6; ++i)
        r.mac[i] = byteAt(datagram, kMacByte + i);
    return r;
}

QString malformation(const QByteArray& d)
{
    if (d.size() > kDatagramSize)
        return QStringLiteral("longer than %1 bytes").arg(kDatagramSize);
    const auto reply = parseReply(d);
    if (!reply)
        return QStringLiteral("no configuration header");
    // The answer is parsed once here just to see whether its length byte fits the data; -1 in the
    // text means byte 29 itself is absent.
    if (reply->code == SearchAnswer && !parseSearchAnswer(d))
        return QStringLiteral("a search answer that does not hold the length it gives (byte 29: %1)")
            .arg(d.size() > 29 ? byteAt(d, 29) : -1);
    if (reply->code == Configuration && d.size() < kReadPartSize)
        return QStringLiteral("a configuration answer shorter than %1 bytes").arg(kReadPartSize);
    return {};
}

std::optional<SearchAnswerRow> parseSearchAnswer(const QByteArray& d)
{
    const auto reply = parseReply(d);
    if (!reply || reply->code != SearchAnswer || d.size() < 34)
        return std::nullopt;
    // With L = 12 the address takes bytes 30-33, the name the 8 bytes 34-41 and the version byte
    // 42, so at least 31 + 12 = 43 bytes are needed. An L below 4 would make the name's length
    // negative.
    const int length = byteAt(d, 29);
    // The name takes L - 4 bytes after the address; the version follows.
    if (length < 4 || d.size() < 31 + length)
        return std::nullopt;
    SearchAnswerRow row;
    row.mac = reply->mac;
    row.macText = macToText(reply->mac);
    row.ip = ipv4ToText({ byteAt(d, 30), byteAt(d, 31), byteAt(d, 32), byteAt(d, 33) });
    QString name = fromAnsi(d.mid(34, length - 4));
    // trimmed() removes white space but not zero characters, so the padding has to go first for
    // spaces in front of it to be trimmed.
    while (name.endsWith(QChar(0)))
        name.chop(1);
    row.name = name.trimmed();
    row.version = byteAt(d, 30 + length);
    return row;
}

int modulePortOf(const QByteArray& record)
{
    // A record too short to hold both port bytes gives 0.
    if (record.size() < kModulePortByte + 2)
        return 0;
    return byteAt(record, kModulePortByte) | (byteAt(record, kModulePortByte + 1) << 8);
}

QString macToText(const Mac& mac)
{
    QStringList parts;
    // Two digits with a leading zero keep each group the same width, which macFromText depends on:
    // 10 becomes "0A".
    for (quint8 b : mac)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char('-'));
}

std::optional<Mac> macFromText(const QString& text)
{
    Mac mac {};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        // Groups are taken at positions 0, 3, 6 and so on; the characters between them are not
        // looked at, so "00:1A:2B:3C:4D:5E" reads the same as the form with dashes.
        const QString group = text.mid(i * 3, 2);
        mac[i] = quint8(group.toUInt(&ok, 16));
        // The size test catches a text that breaks off after one digit, since "5" alone is a valid
        // hex number.
        if (!ok || group.size() != 2)
            return std::nullopt;
    }
    return mac;
}

std::optional<Ipv4> ipv4FromText(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    Ipv4 ip {};
    for (int i = 0; i < 4; ++i) {
        const QString& p = parts[i];
        // Length and digits are checked by hand because toInt would also accept signs and
        // surrounding spaces. Leading zeros are allowed and read as decimal, so "010" is 10.
        if (p.isEmpty() || p.size() > 3)
            return std::nullopt;
        for (QChar c : p) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        const int v = p.toInt();
        if (v > 255)
            return std::nullopt;
        ip[i] = quint8(v);
    }
    return ip;
}

QString ipv4ToText(const Ipv4& ip)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

} // namespace quorvel::setup::netmodule
