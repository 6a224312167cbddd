/*
 * Accepts TCP connections but keeps one client, the newest. Its bytes pass through the framer,
 * each resulting line is logged, and those beginning with "T " are printed; send() writes to the
 * same client. Reading is driven by socket signals, so it needs a running event loop.
 */
#include "ForwardPeer.h"

#include "SimLog.h"
#include "StdoutLine.h"
#include "app/Log.h"
#include "app/TextCodec.h"

namespace quorvel::sim {

ForwardPeer::ForwardPeer(SimLog& log, QObject* parent)
    : QObject(parent)
    , m_log(log)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ForwardPeer::accept);
}

bool ForwardPeer::listen(const QHostAddress& host, quint16 port, QString* error)
{
    if (!m_server.listen(host, port)) {
        *error = QStringLiteral("forward peer: ") + m_server.errorString();
        return false;
    }
    return true;
}

void ForwardPeer::accept()
{
    while (m_server.hasPendingConnections()) {
        QTcpSocket* socket = m_server.nextPendingConnection();
        if (m_client) {
            // Cut off first, so that the old socket can no longer feed the framer that the new one
            // is about to use.
            m_client->disconnect(this);
            m_client->abort();
            m_client->deleteLater();
        }
        // The QPointer turns null once the socket has deleted itself after a disconnect, which is
        // why send() tests the pointer before the state.
        m_client = socket;
        // Half a line left by the previous client must not be joined to the first line of this
        // one.
        m_framer.clear();
        m_log.note(QStringLiteral("forwarding program connected"));
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const QStringList lines = m_framer.feed(socket->readAll());
            if (const int dropped = m_framer.takeDiscarded())
                qCWarning(lcTickets) << "forward peer threw away" << dropped << "characters without CR";
            for (const QString& line : lines) {
                m_log.write(QStringLiteral("peer<"), line);
                if (line.startsWith(QLatin1String("T ")))
                    printStdoutLine(SimLog::printable(line));
                else
                    qCWarning(lcTickets)
                        << "forward peer: not a ticket line:" << SimLog::printable(line.left(40));
            }
        });
    }
}

bool ForwardPeer::send(const QString& line)
{
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState) {
        qCWarning(lcTickets) << "forward peer: no program connected, not sent:" << line;
        return false;
    }
    m_client->write(toWire(line) + '\r');
    m_log.write(QStringLiteral("peer>"), line);
    return true;
}

} // namespace quorvel::sim
