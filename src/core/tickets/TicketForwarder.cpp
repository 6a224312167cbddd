/*
 * Passes ticket lines to another system over a serial or network transport and takes command lines
 * back from it. RetransSetupInit() loads the settings into members and opens the chosen channel.
 * From then on m_channel decides which transport activeTransport() returns, and writing, polling
 * and channelUp() go through that one choice. Incoming bytes gather in m_buffer; a poll takes at
 * most one line from it and hands it to the send callback, as it came or rewritten by
 * ConvertForwardedCommand().
 */
#include "tickets/TicketForwarder.h"

#include "app/Conversions.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "link/TcpTransport.h"

namespace quorvel {

namespace {
// Complete lines the other system may have waiting for us; beyond this much
// it is flooding the channel and new data is dropped.
constexpr int kForwardBacklogLimit = 64 * 1024;
} // namespace

TicketForwarder::Transports TicketForwarder::systemTransports(const QString& dataDir)
{
    Transports t;
    t.serial = [dataDir](int port, const SerialLineSettings& line) -> std::unique_ptr<LinkTransport> {
        return std::make_unique<SerialTransport>(SerialTransport::portNameFor(port, dataDir), line);
    };
    t.network = [](const QString& host, quint16 port) -> std::unique_ptr<LinkTransport> {
        return std::make_unique<TcpTransport>(host, port);
    };
    return t;
}

TicketForwarder::TicketForwarder(const Settings& settings, StatusPanes& panes, SendCommandFn sendCommand,
    PortByCodeFn portByCode, Transports transports, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_panes(panes)
    , m_sendCommand(std::move(sendCommand))
    , m_portByCode(std::move(portByCode))
    , m_transports(std::move(transports))
{ }

TicketForwarder::~TicketForwarder() = default;

// The serial setup and the peer's address and port have to be in their members before the switch,
// because OpenForwardSerial() and ConnectForwardNetwork() take no arguments and read them from
// there.
void TicketForwarder::RetransSetupInit()
{
    int port = m_settings.read(key::ForwardSerialPort);
    if (port <= 0 || port > 16)
        port = key::ForwardSerialPort.fallback;
    m_serialSetup = ForwardSerialSetup {};
    m_serialSetup.port = port;

    QString text = m_settings.read(key::ForwardSerialSettings);
    // Three commas mean four fields, as in "2400,N,8,1". A text such as "9600,N,8" has two, so the
    // default takes its place and is also written back to the slot.
    if (CountChar(text, QStringLiteral(",")) != 3) {
        text = QString::fromUtf8(key::ForwardSerialSettings.fallback);
        m_settings.write(key::ForwardSerialSettings, text);
    }
    m_serialSetup.text = text;
    const QStringList parts = text.split(QLatin1Char(','));
    // The port is not opened from these fields but from the text, which OpenForwardSerial() parses
    // again. A part that is not a number becomes 0 here.
    m_serialSetup.baudRate = parts.value(0).trimmed().toInt();
    m_serialSetup.parity = parts.value(1).trimmed();
    m_serialSetup.dataBits = parts.value(2).trimmed().toInt();
    m_serialSetup.stopBits = parts.value(3).trimmed().toInt();

    m_peerAddress = m_settings.read(key::ForwardHost).trimmed();
    m_peerPort = m_settings.read(key::ForwardTcpPort);
    m_channel = m_settings.read(key::ForwardChannel);
    m_content = m_settings.read(key::ForwardContent);
    if (m_content < TicketsOnly || m_content > ExtensionCommands) {
        qCWarning(lcTickets) << "ForwardContent" << m_content
                             << "is not 0, 1 or 2; the other system's input is not read";
        m_content = TicketsOnly;
    }

    switch (m_channel) {
    case NoForwarding:
        m_panes.setText(StatusPanes::Forwarding, QStringLiteral("转发话单关闭"));
        break;
    case SerialChannel:
        OpenForwardSerial();
        break;
    case NetworkChannel:
        ConnectForwardNetwork();
        break;
    default:
        qCWarning(lcTickets) << "ForwardChannel" << m_channel << "is not 0, 1 or 2; forwarding is off";
        m_settings.write(key::ForwardChannel, 0);
        m_channel = NoForwarding;
        m_panes.setText(StatusPanes::Forwarding, QStringLiteral("转发话单关闭"));
        break;
    }
}

// Opens nothing itself. Values out of range count as 0 in memory, without a log line or a write to
// the slot, unlike a bad channel in RetransSetupInit().
void TicketForwarder::readForwardingChoice()
{
    const int channel = m_settings.read(key::ForwardChannel);
    m_channel = channel >= NoForwarding && channel <= NetworkChannel ? channel : NoForwarding;
    const int content = m_settings.read(key::ForwardContent);
    m_content = content >= TicketsOnly && content <= ExtensionCommands ? content : TicketsOnly;
    const QString address = m_settings.read(key::ForwardHost).trimmed();
    const int port = m_settings.read(key::ForwardTcpPort);
    if (address != m_peerAddress || port != m_peerPort) {
        // A connection to the old peer is dropped; the link tick connects
        // to the new one while the network channel is chosen.
        m_peerAddress = address;
        m_peerPort = port;
        if (m_net) {
            // The object has to go too: ConnectForwardNetwork() builds a transport only when m_net
            // is null, so a kept one would still belong to the old peer.
            m_net->close();
            m_net.reset();
        }
    }
}

void TicketForwarder::OpenForwardSerial()
{
    // A text that does not parse, a missing factory, a null transport and a failed open() all end
    // in the same warning and leave m_serial null, while m_channel still says serial.
    const auto line = SerialLineSettings::fromText(m_serialSetup.text);
    if (line && m_transports.serial) {
        m_serial = m_transports.serial(m_serialSetup.port, *line);
        if (m_serial && m_serial->open()) {
            m_panes.setText(StatusPanes::Forwarding,
                QStringLiteral("转发话单使用串口") + QString::number(m_serialSetup.port));
            return;
        }
    }
    qCWarning(lcTickets).noquote() << "forwarding serial port" << m_serialSetup.port << "with"
                                   << m_serialSetup.text << "cannot be opened; tickets are not forwarded";
    m_serial.reset();
    m_panes.setText(StatusPanes::Forwarding, QStringLiteral("转发话单串口不可用"));
}

void TicketForwarder::ConnectForwardNetwork()
{
    const QString where = m_peerAddress + QLatin1Char(':') + QString::number(m_peerPort);
    if (m_net && m_net->state() != LinkTransport::State::Closed)
        m_net->close();
    // The range is checked before the cast to quint16, which would turn 65536 into 0. Without a
    // usable address or port m_net stays null and the attempt ends as a failure below.
    if (!m_net && m_peerPort > 0 && m_peerPort <= 65535 && !m_peerAddress.isEmpty() && m_transports.network)
        m_net = m_transports.network(m_peerAddress, quint16(m_peerPort));
    if (!m_net || !m_net->open()) {
        qCWarning(lcTickets).noquote() << "forwarding connection to" << where << "cannot be started";
        m_panes.setText(StatusPanes::Forwarding, QStringLiteral("网络连接失败：") + where);
        return;
    }
    m_panes.setText(StatusPanes::Forwarding, QStringLiteral("转发话单到网络") + where);
}

void TicketForwarder::reconnectIfDown()
{
    if (m_channel == NetworkChannel && !(m_net && m_net->isConnected()))
        ConnectForwardNetwork();
}

// Null when forwarding is off or the chosen transport does not exist, so callers test it first.
// The member keeps ownership and may be reset later, so the pointer must not be stored.
LinkTransport* TicketForwarder::activeTransport() const
{
    switch (m_channel) {
    case SerialChannel:
        return m_serial.get();
    case NetworkChannel:
        return m_net.get();
    default:
        return nullptr;
    }
}

bool TicketForwarder::channelUp() const
{
    const LinkTransport* t = activeTransport();
    return t && t->isConnected();
}

void TicketForwarder::ForwardTicketLine(const QString& line)
{
    LinkTransport* t = activeTransport();
    if (!t || !t->isConnected())
        return;
    // A line that begins "CC6501" is sent as "T 01" and so on: the first four characters go and at
    // most 84 follow. A shorter line gives what it has, without padding.
    const QString forwarded = QStringLiteral("T ") + line.mid(4, 84) + QStringLiteral("\r\n");
    if (t->write(forwarded.toLatin1()) < 0)
        qCWarning(lcTickets) << "ticket" << line.mid(4, 2)
                             << "could not be written to the forwarding channel";
}

void TicketForwarder::PollForwardChannel()
{
    if (m_content == TicketsOnly) {
        // Nothing the other system sends is acted on; it is still taken off
        // the channel, or the socket or port would hold it for ever.
        if (LinkTransport* t = activeTransport(); t && t->isConnected()) {
            const QByteArray ignored = t->readAll();
            if (!ignored.isEmpty())
                qCDebug(lcTickets) << ignored.size()
                                   << "bytes from the forwarding peer ignored: it may not send commands";
        }
        return;
    }
    if (LinkTransport* t = activeTransport(); t && t->isConnected()) {
        const QByteArray in = t->readAll();
        // With 60000 bytes waiting, a read of 6000 would make 66000, over the limit of 65536, so
        // the whole read is dropped and the waiting bytes stay.
        if (m_buffer.size() + in.size() > kForwardBacklogLimit)
            qCWarning(lcTickets) << "forwarding peer sends faster than lines are taken;" << in.size()
                                 << "bytes dropped";
        else
            m_buffer += in;
    }

    QString command;
    // Lines already received are worked off even when the channel is down, one per poll. From
    // "AB\r\nCD\r" this poll takes "AB"; the next finds "\nCD\r" and takes "CD".
    const int cr = m_buffer.indexOf('\r');
    if (cr >= 0) {
        QString line = QString::fromLatin1(m_buffer.constData(), cr);
        m_buffer.remove(0, cr + 1);
        // A peer that ends its lines with CR LF leaves the LF in front of the next one.
        while (line.startsWith(QLatin1Char('\n')))
            line.remove(0, 1);
        command = m_content == PassThrough ? line : ConvertForwardedCommand(line);
        if (command.isEmpty() && !line.isEmpty())
            qCDebug(lcTickets).noquote() << "line from the forwarding peer dropped:" << line;
    } else if (m_buffer.size() > kForwardBufferLimit) {
        // Reached only when the buffer holds no CR, so waiting complete lines are not hit by this
        // smaller limit: 256 characters may still wait for their end, 257 are discarded.
        qCWarning(lcTickets) << "forwarding peer sent" << m_buffer.size()
                             << "characters without a line end; thrown away";
        m_buffer.clear();
    }
    if (!command.isEmpty() && m_sendCommand)
        m_sendCommand(command);
}

// By position a line holds "CC22" at 0-3, the item at 4-5, the code at 6-13 and the rest from 14,
// hence the minimum of 14 characters. Only the eight code characters are replaced, by WordToHex()
// of the port. Each refusal returns an empty string, which PollForwardChannel() does not send.
QString TicketForwarder::ConvertForwardedCommand(const QString& line) const
{
    if (!line.startsWith(QLatin1String("CC22")))
        return {};
    const QString item = line.mid(4, 2);
    if (item != QLatin1String("03") && item != QLatin1String("18"))
        return {};
    if (line.size() < 14) {
        qCWarning(lcTickets).noquote() << "extension command from the forwarding peer too short:" << line;
        return {};
    }
    const QString code = StripF(line.mid(6, 8));
    const int port = m_portByCode ? m_portByCode(code) : -1;
    if (port < 0)
        return {};
    return line.left(6) + WordToHex(port) + line.mid(14);
}

} // namespace quorvel
