#pragma once

// The exchange's side of the link, reduced to what the end-to-end tests that
// flood the program need, inside the test on loopback: it answers the
// heartbeat, sends what it is told, repeats each ticket every 2 s until an
// acknowledgement of its serial comes, and records every acknowledgement and
// when it came, on its own clock.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace quorvel::test {

// An 88-character ticket line of type 65: a local call of 5 minutes from
// 8001, charge 1.50, rate 0.50, started at start (yymmddhhmmss).
inline QByteArray exchangeTicketLine(
    const QByteArray& serial, const QByteArray& called, const QByteArray& start = "240306120005")
{
    // A QByteArray, not the builder of one (which would outlive its parts).
    const auto padF = [](const QByteArray& s, int width) -> QByteArray {
        return s + QByteArray(qMax(0, width - int(s.size())), 'F');
    };
    return "CC65" + serial + start + "000000" + padF("8001", 8) + "00" + "FFFF" + padF(called, 24) + "000500"
        + "0132" + "0000" + "0032" + "00000000";
}

class StandInExchange : public QObject {
public:
    static constexpr qint64 kRepeatMs = 2000;

    StandInExchange()
    {
        m_clock.start();
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            if (!s)
                return;
            m_socket = s;
            m_in.clear();
            QObject::connect(s, &QTcpSocket::readyRead, this, [this] { onBytes(); });
        });
        m_repeat.setInterval(50);
        QObject::connect(&m_repeat, &QTimer::timeout, this, [this] { repeatDue(); });
        m_repeat.start();
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    int port() const { return m_server.serverPort(); }
    bool connected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }
    QTcpSocket* socket() const { return m_socket; }
    // Milliseconds on the stand-in's own clock.
    qint64 now() const { return m_clock.elapsed(); }

    // Every line received from the program.
    const QList<QByteArray>& received() const { return m_received; }
    bool receivedLineStartingWith(const QByteArray& head) const
    {
        for (const QByteArray& l : m_received)
            if (l.startsWith(head))
                return true;
        return false;
    }

    void send(const QByteArray& bytes)
    {
        if (connected())
            m_socket->write(bytes);
    }
    // A ticket on the wire: sent now and every 2 s until it is acknowledged.
    // The first lostAcks acknowledgements of it are taken as lost on the
    // way (the ticket is repeated after them).
    void sendTicket(const QByteArray& line, int lostAcks = 0)
    {
        Ticket& t = m_tickets[line.mid(4, 2)];
        t = Ticket { line, now(), now() + kRepeatMs, lostAcks };
        send(line + '\r');
    }
    // Whether an acknowledgement of the serial came (lost ones included).
    bool acked(const QByteArray& serial) const { return m_acks.contains("CC65" + serial); }
    // Whether the ticket of the serial is taken as delivered.
    bool delivered(const QByteArray& serial) const
    {
        const auto it = m_tickets.constFind(serial);
        return it != m_tickets.cend() && it->delivered;
    }
    // From the first sending of the ticket to its first acknowledgement; -1
    // while none came.
    qint64 firstAckDelayMs(const QByteArray& serial) const
    {
        const auto it = m_tickets.constFind(serial);
        return it == m_tickets.cend() || it->firstAckMs < 0 ? -1 : it->firstAckMs - it->firstSentMs;
    }
    // How often the ticket went on the wire.
    int sendings(const QByteArray& serial) const { return m_tickets.value(serial).sendings; }
    int undelivered() const
    {
        int n = 0;
        for (const Ticket& t : m_tickets)
            n += t.delivered ? 0 : 1;
        return n;
    }

private:
    struct Ticket {
        QByteArray line;
        qint64 firstSentMs = 0;
        qint64 nextRepeatMs = 0;
        int lostAcks = 0;
        qint64 firstAckMs = -1;
        bool delivered = false;
        int sendings = 1;
    };

    void repeatDue()
    {
        if (!connected())
            return;
        for (Ticket& t : m_tickets) {
            if (t.delivered || now() < t.nextRepeatMs)
                continue;
            m_socket->write(t.line + '\r');
            ++t.sendings;
            t.nextRepeatMs = now() + kRepeatMs;
        }
    }

    void onBytes()
    {
        m_in += m_socket->readAll();
        qsizetype cr;
        while ((cr = m_in.indexOf('\r')) >= 0) {
            const QByteArray line = m_in.left(cr);
            m_in.remove(0, cr + 1);
            m_received << line;
            if (line == "CC0909")
                m_socket->write("CC0909\r");
            if (!line.startsWith("CC65") || line.size() != 6)
                continue;
            m_acks << line;
            const auto it = m_tickets.find(line.mid(4, 2));
            if (it == m_tickets.end() || it->delivered)
                continue;
            if (it->firstAckMs < 0)
                it->firstAckMs = now();
            if (it->lostAcks > 0)
                --it->lostAcks;
            else
                it->delivered = true;
        }
    }

    QElapsedTimer m_clock;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_in;
    QMap<QByteArray, Ticket> m_tickets; // by serial
    QTimer m_repeat;
    QList<QByteArray> m_acks;
    QList<QByteArray> m_received;
};

} // namespace quorvel::test
