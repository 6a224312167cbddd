#pragma once

#include "LineFramer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace quorvel::sim {

class SimLog;

// The other system of ticket forwarding: the program connects to it and writes
// one "T " line (CR LF ended) per ticket; each is printed on stdout. Command
// lines go back to the program with send().
class ForwardPeer : public QObject {
    Q_OBJECT
public:
    explicit ForwardPeer(SimLog& log, QObject* parent = nullptr);

    bool listen(const QHostAddress& host, quint16 port, QString* error);
    quint16 port() const { return m_server.serverPort(); }
    // line + CR to the connected program; false when none is connected.
    bool send(const QString& line);

private:
    void accept();

    SimLog& m_log;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    LineFramer m_framer;
};

} // namespace quorvel::sim
