/*
 * Carries bytes between one TCP client and the signals of SimTransport. acceptPending installs the
 * newest connection as m_client, and detachClient is the one way a client is let go, whether it is
 * replaced, dropped or closes by itself. dropFor closes the listener and starts a timer, and
 * relisten opens it again on the same address and port.
 */
#include "TcpTransport.h"

#include "app/Log.h"

namespace quorvel::sim {

TcpTransport::TcpTransport(QObject* parent)
    : SimTransport(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TcpTransport::acceptPending);
    m_refuseTimer.setSingleShot(true);
    connect(&m_refuseTimer, &QTimer::timeout, this, &TcpTransport::relisten);
}

TcpTransport::~TcpTransport()
{
    detachClient(true);
}

bool TcpTransport::listen(const QHostAddress& host, quint16 port, QString* error)
{
    m_host = host;
    if (!m_server.listen(host, port)) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    // Takes the port really bound, so after a request for port 0 relisten returns to the same one.
    m_port = m_server.serverPort();
    return true;
}

bool TcpTransport::hasClient() const
{
    return m_client && m_client->state() == QAbstractSocket::ConnectedState;
}

void TcpTransport::write(const QByteArray& bytes)
{
    if (hasClient())
        m_client->write(bytes);
}

void TcpTransport::acceptPending()
{
    while (m_server.hasPendingConnections()) {
        QTcpSocket* socket = m_server.nextPendingConnection();
        // Connections still pending when a drop begins are aborted instead of becoming the client.
        if (m_refusing) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_client) {
            qCInfo(lcLink) << "a new connection replaces the current one";
            detachClient(true);
        }
        m_client = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (socket == m_client)
                Q_EMIT bytesReceived(socket->readAll());
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket != m_client)
                return;
            detachClient(false);
        });
        Q_EMIT clientConnected();
        // Bytes that came in before readyRead was connected are passed on here, after
        // clientConnected, instead of waiting for more to arrive.
        if (socket->bytesAvailable() > 0)
            Q_EMIT bytesReceived(socket->readAll());
    }
}

void TcpTransport::detachClient(bool abort)
{
    if (!m_client)
        return;
    QTcpSocket* socket = m_client;
    // Clearing the pointer and disconnecting the signals come before abort, which can emit
    // disconnected itself; clientDisconnected is thus emitted once. Deletion is deferred because
    // this can run inside a signal of the same socket.
    m_client = nullptr;
    socket->disconnect(this);
    if (abort)
        socket->abort();
    socket->deleteLater();
    Q_EMIT clientDisconnected();
}

void TcpTransport::dropFor(int ms)
{
    m_refusing = true;
    detachClient(true);
    m_server.close();
    // A further call restarts the timer, so the latest duration counts.
    m_refuseTimer.start(qMax(0, ms));
}

void TcpTransport::relisten()
{
    if (m_server.listen(m_host, m_port)) {
        m_refusing = false;
        qCInfo(lcLink) << "accepting connections again on port" << m_port;
        return;
    }
    qCWarning(lcLink) << "cannot listen again on port" << m_port << ":" << m_server.errorString()
                      << "- trying again in 1 s";
    // m_refusing stays set until listening succeeds.
    m_refuseTimer.start(1000);
}

} // namespace quorvel::sim
