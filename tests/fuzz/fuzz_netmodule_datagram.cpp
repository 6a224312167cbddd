// A datagram that reached the module configuration's port: judged, parsed as
// an answer and as a search answer, and taken as the record of a later write,
// without reading past its end; whatever parses is one malformation() lets by.
#include "FuzzSupport.h"
#include "setup/NetModuleProtocol.h"

using namespace quorvel::setup;
using namespace quorvel::setup::netmodule;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datagram = quorvel::fuzz::bytesOf(data, size);
    const QString why = malformation(datagram);
    const std::optional<Reply> reply = parseReply(datagram);
    if (reply)
        QUORVEL_FUZZ_CHECK(datagram.size() >= kHeaderSize);
    if (const std::optional<SearchAnswerRow> row = parseSearchAnswer(datagram)) {
        QUORVEL_FUZZ_CHECK(macFromText(row->macText) == row->mac);
        QUORVEL_FUZZ_CHECK(ipv4FromText(row->ip).has_value());
    }
    if (why.isEmpty())
        QUORVEL_FUZZ_CHECK(datagram.size() <= kDatagramSize);
    const int port = modulePortOf(datagram);
    QUORVEL_FUZZ_CHECK(port >= 0 && port <= 65535);

    const Mac mac { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E };
    ModuleWriteFields fields;
    fields.nameBytes = datagram.left(kMaxNameBytes);
    fields.ip = { 127, 0, 0, 1 };
    fields.localMask = { 255, 0, 0, 0 };
    fields.port = 20000;
    const QByteArray record = BuildModuleWriteRecord(datagram, mac, fields);
    QUORVEL_FUZZ_CHECK(record.size() == kRecordSize);
    QUORVEL_FUZZ_CHECK(modulePortOf(record) == 20000);
    QUORVEL_FUZZ_CHECK(writeDatagram(record).size() == kDatagramSize);
    return 0;
}
