#pragma once

#include "link/LinkTransport.h"

#include <QTcpSocket>

namespace quorvel {

// A TCP client reached through QTcpSocket. open() only starts the connection;
// it completes (or fails) later on the event loop.
class TcpTransport final : public LinkTransport {
    Q_OBJECT
public:
    explicit TcpTransport(QString host = QString(), quint16 port = 0, QObject* parent = nullptr);
    ~TcpTransport() override;

    void setEndpoint(const QString& host, quint16 port);
    const QString& host() const { return m_host; }
    quint16 port() const { return m_port; }

    // Closes a socket that is not closed, then starts connecting to the
    // endpoint. Returns false at once for an empty host or port 0.
    bool open() override;
    State state() const override;
    QByteArray readAll() override;
    qint64 write(const QByteArray& bytes) override;
    qint64 bytesToWrite() const override;
    void close() override;
    QString endpoint() const override;

private:
    static State fromSocketState(QAbstractSocket::SocketState s);

    QString m_host;
    quint16 m_port = 0;
    QTcpSocket m_socket;
};

} // namespace quorvel
