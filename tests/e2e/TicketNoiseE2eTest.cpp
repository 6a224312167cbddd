// The built Quorvel against a stand-in exchange on loopback that floods it
// with junk ticket lines (about 200 a second for 10 s: lines whose serial is
// broken, bare "CC65" heads) while ten real tickets arrive, each repeated
// every 2 s until it is acknowledged, three of them after an
// acknowledgement lost on the way, and an impossible ticket among them.
// Every real ticket is acknowledged within 2.5 s of its first sending, on
// the stand-in's own clock; Bill holds each exactly once; the junk is kept
// in BadTicket once per distinct line, with how often it came.
#include "E2eSupport.h"
#include "StandInExchange.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace quorvel::test;

using TicketNoiseE2e = E2eTest;

namespace {

constexpr int kFloodTicks = 200; // one every 50 ms: 10 s
constexpr int kJunkPerTick = 10; // 200 lines a second
constexpr int kRealTickets = 10;
constexpr qint64 kAckBoundMs = 2500;

// Lines that come as noise on a serial line would: ticket lines whose serial
// is not two hex digits ("CC65ZZ…"), and heads without a serial.
QList<QByteArray> junkLines()
{
    QList<QByteArray> out;
    for (int k = 0; k < 38; ++k)
        out << exchangeTicketLine("Z" + QByteArray::number(k % 10), "9" + QByteArray::number(k));
    out << "CC65"
        << "CC65Z";
    return out;
}

QByteArray realSerial(int j)
{
    return QByteArray::number(0x10 + j, 16).toUpper();
}

} // namespace

TEST_F(TicketNoiseE2e, UnderAJunkFloodRealTicketsAreAcknowledgedWithinTheirBoundAndBilledOnce)
{
    StandInExchange exchange;
    ASSERT_TRUE(exchange.listen());
    ASSERT_TRUE(linkToSimulator(data, exchange.port()));
    QuorvelProcess app(data);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitFor([&] { return exchange.connected(); }, 60000));
    // Up: it has answered and set the exchange's clock.
    ASSERT_TRUE(waitFor([&] { return exchange.receivedLineStartingWith("CC1202"); }, 60000));

    const QList<QByteArray> junk = junkLines();
    const QByteArray impossible = exchangeTicketLine("F0", "5559999", "241306120005"); // month 13
    int tick = 0;
    int junkSent = 0;
    QTimer flood;
    flood.setInterval(50);
    QObject::connect(&flood, &QTimer::timeout, [&] {
        QByteArray burst;
        for (int i = 0; i < kJunkPerTick; ++i)
            burst += junk[junkSent++ % junk.size()] + '\r';
        exchange.send(burst);
        // A real ticket every 0.9 s from 0.5 s on; 12, 15 and 18 lose their
        // first acknowledgement and come again, after noise and other tickets.
        if (tick >= 10 && (tick - 10) % 18 == 0 && (tick - 10) / 18 < kRealTickets) {
            const int j = (tick - 10) / 18;
            exchange.sendTicket(
                exchangeTicketLine(realSerial(j), "555" + QByteArray::number(1000 + j)), j % 3 == 2 ? 1 : 0);
        }
        if (tick == 55)
            exchange.sendTicket(impossible);
        if (++tick == kFloodTicks)
            flood.stop();
    });
    flood.start();

    // Generous bounds, for a slow and busy machine; the figure that counts
    // is each ticket's own acknowledgement time, measured by the stand-in.
    ASSERT_TRUE(waitFor([&] { return tick == kFloodTicks && exchange.undelivered() == 0; }, 120000))
        << "tickets still waiting for their acknowledgement: " << exchange.undelivered();
    for (int j = 0; j < kRealTickets; ++j) {
        const QByteArray serial = realSerial(j);
        SCOPED_TRACE(serial.toStdString());
        const qint64 delay = exchange.firstAckDelayMs(serial);
        EXPECT_GE(delay, 0);
        EXPECT_LE(delay, kAckBoundMs) << "acknowledged " << delay << " ms after its first sending";
        if (j % 3 == 2) {
            EXPECT_GE(exchange.sendings(serial), 2) << "its repeat was sent";
        }
    }
    EXPECT_TRUE(exchange.delivered("F0")) << "the impossible ticket is acknowledged too";

    EXPECT_EQ(billCount(data, QStringLiteral("SELECT COUNT(*) FROM Bill")), kRealTickets);
    EXPECT_EQ(billCount(data, QStringLiteral("SELECT COUNT(DISTINCT Recver) FROM Bill")), kRealTickets);
    // The junk: one row per distinct line, counting every line that came
    // (it is written a moment after it arrives).
    const QString junkRows = QStringLiteral("FROM BadTicket WHERE Line NOT LIKE 'CC65F0%'");
    EXPECT_TRUE(waitFor(
        [&] { return billCount(data, QStringLiteral("SELECT SUM(Count) ") + junkRows) == junkSent; }, 30000))
        << billCount(data, QStringLiteral("SELECT SUM(Count) ") + junkRows) << " of " << junkSent;
    EXPECT_EQ(billCount(data, QStringLiteral("SELECT COUNT(*) ") + junkRows), junk.size());
    EXPECT_EQ(billCount(data, QStringLiteral("SELECT COUNT(*) FROM BadTicket WHERE Line LIKE 'CC65F0%'")), 1);

    EXPECT_TRUE(app.terminate());
}
