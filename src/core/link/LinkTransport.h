#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace quorvel {

// One byte stream to a peer: the exchange link, or the ticket-forwarding
// channel. It knows nothing of lines or of the exchange; it opens, reports its
// state, hands over whatever has arrived and writes what it is given. Bytes
// are taken one character each (Latin-1) by the layers above.
//
// Everything runs on the thread that owns the object, driven by its event
// loop; no call blocks.
class LinkTransport : public QObject {
    Q_OBJECT
public:
    enum class State {
        Closed,     // not open (never opened, failed, closed, or the peer went away)
        Connecting, // a TCP connection is being set up
        Connected,  // bytes can be read and written
    };
    Q_ENUM(State)

    using QObject::QObject;
    ~LinkTransport() override = default;

    // Opens the port or starts the connection. Returns false when that failed
    // at once (port missing or busy, address unusable); a TCP connection that
    // fails later only shows as state() returning to Closed.
    virtual bool open() = 0;
    virtual State state() const = 0;
    bool isConnected() const { return state() == State::Connected; }
    // Everything that has arrived and not been read yet (empty when nothing
    // has, or when closed).
    virtual QByteArray readAll() = 0;
    // Queues the bytes for writing; returns how many were accepted, -1 when
    // the transport is not connected.
    virtual qint64 write(const QByteArray& bytes) = 0;
    // Bytes accepted by write() that have not left yet.
    virtual qint64 bytesToWrite() const = 0;
    virtual void close() = 0;
    // What the transport is connected to, for log lines ("/dev/ttyUSB0",
    // "192.168.1.200:5000").
    virtual QString endpoint() const = 0;

Q_SIGNALS:
    // Some written bytes have left; allSent is true when nothing is left to
    // write (the moment a raw block transfer may write the next block).
    void bytesWritten(qint64 count, bool allSent);
    void stateChanged(quorvel::LinkTransport::State state);
};

} // namespace quorvel
