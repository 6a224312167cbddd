// A ticket line as the exchange sends it (one byte a character): the decoder
// throws ConversionError or gives a record, never anything else; serial and
// content are cut from the same line without reading past its end.
#include "FuzzSupport.h"
#include "app/ConversionError.h"
#include "tickets/TicketDecoder.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = QString::fromLatin1(fuzz::bytesOf(data, size));
    try {
        const TicketRecord t = DecodeTicket(line);
        QUORVEL_FUZZ_CHECK(line.size() >= kTicketFieldsEnd);
        (void)t;
    } catch (const ConversionError&) { }
    const QString serial = ticketSerial(line);
    QUORVEL_FUZZ_CHECK(serial.isEmpty() || serial.size() == 2);
    if (isTicketSerial(serial))
        QUORVEL_FUZZ_CHECK(serial.size() == 2);
    const QString content = ticketContent(line);
    QUORVEL_FUZZ_CHECK(content.size() <= line.size());
    const QString called = RemoteRecverBCStr(line);
    QUORVEL_FUZZ_CHECK(!called.contains(QLatin1Char('B')) && !called.contains(QLatin1Char('C')));
    QUORVEL_FUZZ_CHECK(!called.isEmpty());
    return 0;
}
