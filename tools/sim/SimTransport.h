#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace quorvel::sim {

// The exchange's end of the link: a loopback TCP listener or a pseudo-terminal.
// At most one program is attached at a time.
class SimTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SimTransport() override = default;

    virtual bool hasClient() const = 0;
    virtual void write(const QByteArray& bytes) = 0;
    // Cuts the program off and refuses it for ms milliseconds.
    virtual void dropFor(int ms) = 0;

Q_SIGNALS:
    void bytesReceived(const QByteArray& bytes);
    void clientConnected();
    void clientDisconnected();
};

} // namespace quorvel::sim
