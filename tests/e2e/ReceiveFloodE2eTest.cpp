// The built Quorvel against a stand-in exchange on loopback that floods it:
// two hundred thousand status lines as fast as loopback takes them, then a
// ticket; and a line of a mebibyte ending in CR, then a ticket. The tickets
// are stored and acknowledged, the over-long line is neither, and the
// program's resident memory stays small throughout.
#include "E2eSupport.h"
#include "StandInExchange.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace quorvel::test;

using ReceiveFloodE2e = E2eTest;

namespace {

constexpr qint64 kRssBoundKb = 150 * 1024;

// VmRSS of a process in kB (-1 when it cannot be read).
qint64 residentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

TEST_F(ReceiveFloodE2e, AFloodAndAnOverlongLineLeaveTicketCaptureWorkingInLittleMemory)
{
    StandInExchange exchange;
    ASSERT_TRUE(exchange.listen());
    ASSERT_TRUE(linkToSimulator(data, exchange.port()));

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_DATA_DIR"), data);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.setStandardErrorFile(QProcess::nullDevice());
    app.start(binPath(QStringLiteral("Quorvel")), {});
    ASSERT_TRUE(app.waitForStarted(20000));
    const qint64 pid = app.processId();
    qint64 peakKb = 0;
    // Every wait below samples the program's memory while it waits.
    auto waitSampling = [&](const std::function<bool()>& done, int boundMs) {
        return waitFor(
            [&] {
                peakKb = qMax(peakKb, residentKb(pid));
                return done();
            },
            boundMs);
    };
    ASSERT_TRUE(waitSampling([&] { return exchange.connected(); }, 60000));
    ASSERT_TRUE(waitSampling(
        [&] { return billCount(data, QStringLiteral("SELECT COUNT(*) FROM Bill")) == 0; }, 60000));

    // Two hundred thousand status lines as fast as loopback takes them, then a ticket.
    QByteArray flood;
    flood.reserve(200000 * 7);
    for (int i = 0; i < 200000; ++i)
        flood += "CC1300\r";
    exchange.send(flood);
    exchange.sendTicket(exchangeTicketLine("41", "5551234"));
    ASSERT_TRUE(waitSampling([&] { return exchange.socket()->bytesToWrite() == 0; }, 120000))
        << "the flood did not leave";
    // Generous: the bound is for a slow, busy machine, not a figure.
    EXPECT_TRUE(waitSampling([&] { return exchange.acked("41"); }, 120000)) << "the ticket after the flood";
    EXPECT_TRUE(waitSampling(
        [&] {
            return billCount(data, QStringLiteral("SELECT COUNT(*) FROM Bill WHERE Recver = '5551234'")) == 1;
        },
        60000));

    // A line of a mebibyte that ends in CR, carrying a ticket's head, then a ticket.
    exchange.send("CC6542" + QByteArray(1 << 20, '7') + '\r');
    exchange.sendTicket(exchangeTicketLine("43", "5559876"));
    EXPECT_TRUE(waitSampling([&] { return exchange.acked("43"); }, 120000))
        << "the ticket after the long line";
    EXPECT_TRUE(waitSampling(
        [&] {
            return billCount(data, QStringLiteral("SELECT COUNT(*) FROM Bill WHERE Recver = '5559876'")) == 1;
        },
        60000));
    EXPECT_FALSE(exchange.acked("42")) << "the over-long line was acknowledged";
    EXPECT_EQ(billCount(data, QStringLiteral("SELECT COUNT(*) FROM BadTicket")), 0)
        << "the over-long line was stored";
    EXPECT_EQ(billCount(data, QStringLiteral("SELECT COUNT(*) FROM Bill")), 2);
    const QString log = readTextFile(QDir(data).filePath(QStringLiteral("quorvel.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("dropped a line of 1048582 characters")))
        << "one log line with its length";

    EXPECT_GT(peakKb, 0) << "VmRSS was never read";
    EXPECT_LT(peakKb, kRssBoundKb) << "resident memory peaked at " << peakKb << " kB";

    app.terminate();
    if (!app.waitForFinished(30000)) {
        app.kill();
        app.waitForFinished(10000);
    }
}
