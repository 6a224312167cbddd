#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace quorvel::setup {

// The configuration datagrams of the exchange's network module (a CH9121
// serial-to-Ethernet chip). Every datagram starts with "CH9121_CFG_FLAG", a 0
// byte, the command code (byte 16) and the module's MAC (bytes 17-22).
namespace netmodule {

inline constexpr char kFlag[] = "CH9121_CFG_FLAG";
inline constexpr int kDatagramSize = 285; // every datagram the program sends
inline constexpr int kRecordSize = 284;   // NetModuleRecord
inline constexpr int kReadPartSize = 234; // what a read answer fills of the record
inline constexpr int kMaxNameBytes = 20;
inline constexpr int kMinModulePort = 10000;
inline constexpr int kMaxModulePort = 49151;

enum Code : quint8 {
    Write = 1,
    Read = 2,
    Search = 4,
    WriteDone = 129,
    Configuration = 130,
    SearchAnswer = 132,
};

// Offsets in the record and the datagrams.
inline constexpr int kCodeByte = 16;
inline constexpr int kMacByte = 17;
inline constexpr int kNameByte = 35;
inline constexpr int kModulePortByte = 173;

using Mac = std::array<quint8, 6>;
using Ipv4 = std::array<quint8, 4>;

// 285 bytes: the header with the code, the MAC when given, all else 0.
QByteArray requestDatagram(Code code, const std::optional<Mac>& mac = std::nullopt);
QByteArray searchDatagram();
QByteArray readDatagram(const Mac& mac);

// What the write command sets from the operator's boxes.
struct ModuleWriteFields {
    QByteArray nameBytes; // ANSI code page, at most 20 bytes; empty leaves bytes 35-55 at 0
    Ipv4 ip {};
    Ipv4 localMask {};
    quint16 port = 0;
};

// BuildModuleWriteRecord: the 284-byte record the write command sends, built
// from the record as last read (asRead; missing bytes are 0) and the fields.
QByteArray BuildModuleWriteRecord(const QByteArray& asRead, const Mac& mac, const ModuleWriteFields& fields);
// The write datagram: the record and a 0 byte.
QByteArray writeDatagram(const QByteArray& record);

// A search answer (code 132) as the device list shows it.
struct SearchAnswerRow {
    QString name;    // decoded, trailing 0 characters dropped, trimmed
    QString ip;      // "192.168.1.20"
    QString macText; // "00-1A-2B-3C-4D-5E"
    int version = 0;
    Mac mac {};
};

// The length a module's answer needs at least for what is taken from it.
inline constexpr int kHeaderSize = kMacByte + 6;

// A datagram from a module: the code and MAC when it carries the header.
struct Reply {
    quint8 code = 0;
    Mac mac {};
};
std::optional<Reply> parseReply(const QByteArray& datagram);
// Why a datagram cannot be a module's answer: no configuration header, more
// bytes than any datagram of the protocol (kDatagramSize), or fewer than its
// kind needs (a search answer the length it gives, a configuration answer
// the part of the record it fills). Empty when it can be one; the code
// itself is not judged here.
QString malformation(const QByteArray& datagram);
// Nothing when the datagram is too short for the length it gives.
std::optional<SearchAnswerRow> parseSearchAnswer(const QByteArray& datagram);
// The module port of a record (bytes 173-174, low byte first).
int modulePortOf(const QByteArray& record);

QString macToText(const Mac& mac);
// The two-digit hexadecimal groups at characters 1, 4, 7, 10, 13 and 16.
std::optional<Mac> macFromText(const QString& text);
// Four decimal parts 0-255 joined by "."; nothing for anything else.
std::optional<Ipv4> ipv4FromText(const QString& text);
QString ipv4ToText(const Ipv4& ip);

} // namespace netmodule
} // namespace quorvel::setup
