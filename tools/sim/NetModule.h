#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUdpSocket>
#include <array>

namespace quorvel::sim {

class SimLog;

// The exchange's network module as its configuration protocol shows it (a
// CH9121 chip): on its UDP address it answers a search (4) with 132, a read
// (2) of its MAC with its configuration (130) and a write (1) of its MAC with
// 129, always to the sender's address and port. What a write sets (name,
// address, port) is kept for the run; the MAC and version are fixed.
class NetModule : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<quint8, 6> kMac { 0x84, 0xC2, 0xE4, 0x3A, 0x10, 0x7F };
    static constexpr int kVersion = 5;

    explicit NetModule(SimLog& log, QObject* parent = nullptr);

    // "ADDR:PORT" (PORT 0: a free one) into address and port.
    static bool parseAddress(const QString& text, QHostAddress* address, quint16* port, QString* error);
    bool bind(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const { return m_socket.localPort(); }

    const QString& name() const { return m_name; }
    QString ipText() const;
    quint16 modulePort() const { return m_port; }

    // The answer to one request; empty when the request is not answered.
    QByteArray answer(const QByteArray& request);

private:
    void onReadyRead();
    QByteArray header(quint8 code) const;
    QByteArray configuration() const;

    SimLog& m_log;
    QUdpSocket m_socket;
    QString m_name = QStringLiteral("PABX Net");
    std::array<quint8, 4> m_ip { 192, 168, 1, 200 };
    quint16 m_port = 20108;
};

} // namespace quorvel::sim
