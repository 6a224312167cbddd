// Bytes from the exchange, in up to four reads: the link frames them into
// lines and dispatches each (a ticket type whose handler throws on a line it
// cannot decode, the types the link answers itself, unknown ones) without a
// crash; no framed line is longer than the framing allows.
#include "FakeTransport.h"
#include "FuzzSupport.h"
#include "ManualClock.h"
#include "ScriptedUiServices.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "link/SwitchLink.h"
#include "tickets/TicketDecoder.h"

#include <QTemporaryDir>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::startQt();
    static QTemporaryDir dir;
    Settings settings(dir.path());
    ManualClock clock;
    Timing timing;
    test::ScriptedUiServices ui;
    StatusPanes panes;
    SwitchLink link(settings, clock, timing, ui, panes, dir.path());
    qsizetype longest = 0;
    int lines = 0;
    link.setReceivedLineHook([&](const QString& line) {
        longest = qMax(longest, line.size());
        ++lines;
    });
    link.registerHandler(65, [](const QString& line) { (void)DecodeTicket(line); });
    auto transport = std::make_unique<FakeTransport>();
    FakeTransport* wire = transport.get();
    link.start(std::move(transport));
    link.receiver().stop();

    const QByteArray bytes = fuzz::bytesOf(data, size);
    const qsizetype piece = qMax<qsizetype>(1, (bytes.size() + 3) / 4);
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        wire->deliver(bytes.mid(at, piece));
        link.receiver().tick();
    }
    link.receiver().tick();
    QUORVEL_FUZZ_CHECK(longest <= timing.maxFramedLineLength);
    QUORVEL_FUZZ_CHECK(lines <= bytes.count('\r'));
    return 0;
}
