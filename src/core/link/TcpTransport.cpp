#include "link/TcpTransport.h"

#include "app/Log.h"

namespace quorvel {

TcpTransport::TcpTransport(QString host, quint16 port, QObject* parent)
    : LinkTransport(parent)
    , m_host(std::move(host))
    , m_port(port)
{
    connect(&m_socket, &QTcpSocket::bytesWritten, this,
        [this](qint64 n) { Q_EMIT bytesWritten(n, m_socket.bytesToWrite() == 0); });
    connect(&m_socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::ConnectedState)
            qCInfo(lcLink).noquote() << "connected to" << endpoint();
        Q_EMIT stateChanged(fromSocketState(s));
    });
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        qCInfo(lcLink).noquote() << "connection to" << endpoint() << ":" << m_socket.errorString();
    });
}

TcpTransport::~TcpTransport()
{
    m_socket.abort();
}

void TcpTransport::setEndpoint(const QString& host, quint16 port)
{
    m_host = host;
    m_port = port;
}

bool TcpTransport::open()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
    if (m_host.trimmed().isEmpty() || m_port == 0) {
        qCWarning(lcLink).noquote() << "cannot connect to" << endpoint() << ": no address";
        return false;
    }
    m_socket.connectToHost(m_host.trimmed(), m_port);
    return true;
}

LinkTransport::State TcpTransport::state() const
{
    return fromSocketState(m_socket.state());
}

QByteArray TcpTransport::readAll()
{
    return m_socket.readAll();
}

qint64 TcpTransport::write(const QByteArray& bytes)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return -1;
    return m_socket.write(bytes);
}

qint64 TcpTransport::bytesToWrite() const
{
    return m_socket.bytesToWrite();
}

void TcpTransport::close()
{
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        return;
    m_socket.abort();
}

QString TcpTransport::endpoint() const
{
    return m_host + QLatin1Char(':') + QString::number(m_port);
}

LinkTransport::State TcpTransport::fromSocketState(QAbstractSocket::SocketState s)
{
    switch (s) {
    case QAbstractSocket::ConnectedState:
        return State::Connected;
    case QAbstractSocket::UnconnectedState:
        return State::Closed;
    default:
        return State::Connecting;
    }
}

} // namespace quorvel
