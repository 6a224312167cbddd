#pragma once

#include "link/LinkTransport.h"
#include "link/SerialTransport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace quorvel {

class Settings;
class StatusPanes;

// The serial settings of the forwarding channel as read at start-up.
struct ForwardSerialSetup {
    int port = 2;        // Long slot 9, 1-16
    int baudRate = 2400; // String slot 4, "baud,parity,data bits,stop bits"
    QString parity = QStringLiteral("N");
    int dataBits = 8;
    int stopBits = 1;
    QString text = QStringLiteral("2400,N,8,1"); // the slot text as it stands
};

// Passes every ticket line on to another system over a second serial port
// (mscRetrans) or a TCP connection this program opens (sckRetrans), and
// takes commands for the exchange back from it when ForwardContent says so.
// Set up once by RetransSetupInit; setting changes apply at the next start.
class TicketForwarder : public QObject {
    Q_OBJECT
public:
    enum Channel { NoForwarding = 0, SerialChannel = 1, NetworkChannel = 2 };
    enum Content { TicketsOnly = 0, PassThrough = 1, ExtensionCommands = 2 };

    static constexpr int kForwardBufferLimit = 256;

    using SendCommandFn = std::function<void(const QString&)>;
    // PortByCode(code, 65535): the port of the extension with this flexible
    // code, 65535 for a blank code, -1 when there is none (it tells the
    // operator itself).
    using PortByCodeFn = std::function<int(const QString&)>;

    // Where the two channels come from; tests hand in fakes.
    struct Transports {
        std::function<std::unique_ptr<LinkTransport>(int port, const SerialLineSettings&)> serial;
        std::function<std::unique_ptr<LinkTransport>(const QString& host, quint16 port)> network;
    };
    // The real ones: SerialTransport by port number (ports.ini of dataDir), TcpTransport.
    static Transports systemTransports(const QString& dataDir);

    TicketForwarder(const Settings& settings, StatusPanes& panes, SendCommandFn sendCommand,
        PortByCodeFn portByCode, Transports transports, QObject* parent = nullptr);
    ~TicketForwarder() override;

    // Reads and repairs the settings and opens the configured channel.
    void RetransSetupInit();
    void OpenForwardSerial();
    // Closes the socket if it is not closed and connects again; the link
    // tick calls it while forwarding runs over the network.
    void ConnectForwardNetwork();
    // The communication settings were saved: ForwardChannel, ForwardContent
    // and the peer's address and port take the slots' values in memory at
    // once. A serial channel is opened only at the next start; a network
    // connection to a changed peer is dropped, and the link tick connects to
    // the new one.
    void readForwardingChoice();
    // For the link tick: reconnects the network channel when it is in use and
    // not connected.
    void reconnectIfDown();

    // "T " + characters 5-88 of the ticket line + CR LF, written at once when
    // the channel is up (repeats included); nothing is kept for later.
    void ForwardTicketLine(const QString& line);
    // The receive tick: reads what the other system sent and passes at most
    // one line on to the exchange. With ForwardContent 0 its input is
    // discarded unread.
    void PollForwardChannel();
    // A command from the other system with the extension named by its
    // flexible code, turned into the exchange's form by port; empty when it
    // is not one of "CC2203"/"CC2218" or the code has no port.
    QString ConvertForwardedCommand(const QString& line) const;

    int ForwardChannel() const { return m_channel; }
    int ForwardContent() const { return m_content; }
    const ForwardSerialSetup& serialSetup() const { return m_serialSetup; }
    QString peerAddress() const { return m_peerAddress; }
    int peerPort() const { return m_peerPort; }
    bool channelUp() const;
    const QByteArray& ForwardBuffer() const { return m_buffer; }

private:
    LinkTransport* activeTransport() const;

    const Settings& m_settings;
    StatusPanes& m_panes;
    SendCommandFn m_sendCommand;
    PortByCodeFn m_portByCode;
    Transports m_transports;

    int m_channel = NoForwarding;
    int m_content = TicketsOnly;
    ForwardSerialSetup m_serialSetup;
    QString m_peerAddress;
    int m_peerPort = 0;
    std::unique_ptr<LinkTransport> m_serial; // mscRetrans
    std::unique_ptr<LinkTransport> m_net;    // sckRetrans
    QByteArray m_buffer;                     // ForwardBuffer
};

} // namespace quorvel
