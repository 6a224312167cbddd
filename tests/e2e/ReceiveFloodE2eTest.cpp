// The built Quorvel against a stand-in exchange on loopback that floods it:
// two hundred thousand status lines as fast as loopback takes them, then a
// ticket; and a line of a mebibyte ending in CR, then a ticket. The tickets
// are stored and acknowledged, the over-long line is neither, and the
// program's resident memory stays small throughout.
#include "E2eSupport.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace quorvel::test;

using ReceiveFloodE2e = E2eTest;

namespace {

constexpr qint64 kRssBoundKb = 150 * 1024;

QByteArray padF(const QByteArray& s, int width)
{
    return s + QByteArray(qMax(0, width - int(s.size())), 'F');
}

// An 88-character ticket line of type 65.
QByteArray ticketLine(const QByteArray& serial, const QByteArray& called)
{
    return "CC65" + serial + "240306120005" + "000000" + padF("8001", 8) + "00" + "FFFF" + padF(called, 24)
        + "000500" + "0132" + "0000" + "0032" + "00000000";
}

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

// The exchange's side, reduced to what the test needs: answers the
// heartbeat, sends what it is told, repeats a ticket every 2 s until it is
// acknowledged, and records every acknowledgement.
class StandInExchange : public QObject {
public:
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    int port() const { return m_server.serverPort(); }
    bool connected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }
    QTcpSocket* socket() const { return m_socket; }
    const QList<QByteArray>& acks() const { return m_acks; }

    StandInExchange()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            if (!s)
                return;
            m_socket = s;
            m_in.clear();
            QObject::connect(s, &QTcpSocket::readyRead, this, [this] { onBytes(); });
        });
        m_repeat.setInterval(2000);
        QObject::connect(&m_repeat, &QTimer::timeout, this, [this] {
            if (!m_ticket.isEmpty() && connected())
                m_socket->write(m_ticket + '\r');
        });
    }

    void send(const QByteArray& bytes)
    {
        if (connected())
            m_socket->write(bytes);
    }
    // The ticket on the wire: sent now and every 2 s until acknowledged.
    void sendTicket(const QByteArray& line)
    {
        m_ticket = line;
        send(line + '\r');
        m_repeat.start();
    }
    bool acked(const QByteArray& serial) const { return m_acks.contains("CC65" + serial); }

private:
    void onBytes()
    {
        m_in += m_socket->readAll();
        qsizetype cr;
        while ((cr = m_in.indexOf('\r')) >= 0) {
            const QByteArray line = m_in.left(cr);
            m_in.remove(0, cr + 1);
            if (line == "CC0909")
                m_socket->write("CC0909\r");
            if (line.startsWith("CC65") && line.size() == 6) {
                m_acks << line;
                if (!m_ticket.isEmpty() && line.mid(4, 2) == m_ticket.mid(4, 2)) {
                    m_ticket.clear();
                    m_repeat.stop();
                }
            }
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_in;
    QByteArray m_ticket;
    QTimer m_repeat;
    QList<QByteArray> m_acks;
};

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
    exchange.sendTicket(ticketLine("41", "5551234"));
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
    exchange.sendTicket(ticketLine("43", "5559876"));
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
