#pragma once

#include "SimTransport.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace quorvel::sim {

// Listens on one address; a new connection replaces the one before it.
class TcpTransport : public SimTransport {
    Q_OBJECT
public:
    explicit TcpTransport(QObject* parent = nullptr);
    ~TcpTransport() override;

    // Port 0 picks a free one; port() tells which.
    bool listen(const QHostAddress& host, quint16 port, QString* error);
    quint16 port() const { return m_port; }

    bool hasClient() const override;
    void write(const QByteArray& bytes) override;
    void dropFor(int ms) override;

private:
    void acceptPending();
    void detachClient(bool abort);
    void relisten();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QHostAddress m_host;
    quint16 m_port = 0;
    bool m_refusing = false;
    QTimer m_refuseTimer;
};

} // namespace quorvel::sim
