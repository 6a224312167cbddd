/*
 * Builds the parts of the exchange link, connects them and brings the link up over a serial port
 * or TCP. start reads the link type, attaches a transport if one is given and opens the link,
 * creating a transport where none is attached. After that each framed line goes to the dispatcher
 * and then to the jobs, while state changes of the transport reach the status panes or the
 * supervisor. This class owns the transport; the queue, the receiver and the supervisor are handed
 * plain pointers to it, which attach and the destructor keep in step.
 */
#include "link/SwitchLink.h"

#include "app/Clock.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "link/LinkTransport.h"
#include "link/SerialTransport.h"
#include "link/TcpTransport.h"

#include <utility>

namespace quorvel {

namespace {
constexpr int kFirstSerialPort = 1;
constexpr int kLastSerialPort = 16;
} // namespace

SwitchLink::SwitchLink(Settings& settings, Clock& clock, const Timing& timing, UiServices& ui,
    StatusPanes& panes, QString dataDir, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_panes(panes)
    , m_dataDir(std::move(dataDir))
    , m_progress(ui)
    , m_queue(timing)
    , m_receiver(timing, clock)
    , m_supervisor(timing, clock, panes, m_queue)
    , m_dispatcher(ui, m_supervisor)
    , m_jobs(timing, clock, m_queue, m_receiver)
{
    m_receiver.setLineHandler([this](const QString& line) { onLineFramed(line); });
    m_supervisor.setSerialReopenHook([this] { reopenSerialLink(); });

    m_jobs.setLinkUp([this] { return m_supervisor.LinkUp(); });
    // Closing the progress window is how the operator cancels a job. A job that shows no progress
    // has no window, so the flag keeps it from counting as cancelled.
    m_jobs.setCancelRequested([this] { return m_jobShowsProgress && !m_progress.visible(); });
    connect(&m_jobs, &JobRunner::started, this, [this](const QString&, int total, bool showsProgress) {
        m_jobShowsProgress = showsProgress;
        if (showsProgress)
            m_progress.ShowProgress(total);
    });
    // Gives jobs a way past the send queue: the first function writes raw bytes, the second tells
    // how many still wait in the transport, 0 when there is none.
    m_jobs.setRawLink([this](const QByteArray& bytes) { return writeRaw(bytes); },
        [this] { return m_transport ? m_transport->bytesToWrite() : qint64(0); });
    connect(&m_jobs, &JobRunner::progress, this, [this](int done, int total) {
        if (!m_jobShowsProgress)
            return;
        // Steps built while the job runs make the total grow; a window the
        // operator has closed stays closed.
        if (total != m_progress.maximum() && m_progress.visible())
            m_progress.ShowProgress(total);
        m_progress.setValue(done);
    });
    connect(&m_jobs, &JobRunner::finished, this, [this](const JobReport&) {
        if (m_jobShowsProgress)
            m_progress.HideProgress();
        m_jobShowsProgress = false;
    });
}

void SwitchLink::onLineFramed(const QString& line)
{
    // The owning module handles the line first; a job waiting for it then
    // sees the state the handler left.
    m_dispatcher.ComDataHandling(line);
    m_jobs.onLineReceived(line);
}

SwitchLink::~SwitchLink()
{
    m_receiver.stop();
    m_supervisor.stop();
    // The queue disconnects its signal from the transport in this call, so it has to happen while
    // the transport still exists.
    m_queue.setTransport(nullptr);
    m_receiver.setTransport(nullptr);
    m_supervisor.setReconnectTransport(nullptr);
}

void SwitchLink::start()
{
    start(nullptr);
}

void SwitchLink::start(std::unique_ptr<LinkTransport> transport)
{
    // Leftovers of an earlier run are dropped before the link is opened, because opening it sends
    // CC0909, which a later clear could take away again.
    m_receiver.clearBuffer();
    m_queue.clear();
    // Must be known before attach, which hands the transport to the supervisor for reconnecting
    // only on a network link.
    m_useNetwork = m_settings.read(key::LinkType) != 0;
    qCInfo(lcLink) << "link type" << (m_useNetwork ? "TCP" : "serial");
    // With a transport attached here, the two functions below use it instead of creating their
    // own.
    if (transport)
        attach(std::move(transport));
    if (m_useNetwork)
        ConnectNetworkLink();
    else
        OpenSerialLink();
    // Both start even when opening failed, since that result is not looked at; a serial port that
    // was missing is tried again through the supervisor's reopen hook.
    m_receiver.start();
    m_supervisor.start();
}

void SwitchLink::attach(std::unique_ptr<LinkTransport> transport)
{
    // The new pointers are handed out before m_transport is replaced, because that assignment
    // destroys the former transport and the queue still has to disconnect from it.
    m_queue.setTransport(transport.get());
    m_receiver.setTransport(transport.get());
    m_supervisor.setReconnectTransport(m_useNetwork ? transport.get() : nullptr);
    m_transport = std::move(transport);
    // A transport passed to start may be connected already, and its Connected signal would then
    // have been missed.
    m_wasConnected = m_transport->isConnected();
    connect(m_transport.get(), &LinkTransport::stateChanged, this, [this](LinkTransport::State state) {
        if (state == LinkTransport::State::Connected)
            m_wasConnected = true;
        // Other states leave m_wasConnected alone, so it is still true when a connection that was
        // up reaches Closed through a state in between. An attempt that never got through finds it
        // false.
        if (state != LinkTransport::State::Closed)
            return;
        // (A closing socket may pass through a state of its own first.)
        const bool wasConnected = std::exchange(m_wasConnected, false);
        // A serial port that goes away (adapter unplugged) shows at once;
        // the link tick reopens it.
        if (!m_useNetwork && m_serialPort > 0)
            m_panes.setText(StatusPanes::LinkPort, QStringLiteral("串口不可用"));
        // A TCP connection that was up and closed (the exchange closed it,
        // or it broke) is reconnected within a few seconds, not when the
        // silence after it is noticed. A connection attempt that fails is
        // tried again at the usual pace.
        if (m_useNetwork && wasConnected) {
            qCInfo(lcLink).noquote() << "connection to" << m_transport->endpoint() << "closed; reconnecting";
            m_supervisor.connectionClosed();
        }
    });
}

void SwitchLink::reopenSerialLink()
{
    // Leaves alone a TCP link, a port that is open, and a link for which OpenSerialLink has not
    // yet set a port number.
    if (m_useNetwork || !m_transport || m_serialPort <= 0 || m_transport->isConnected())
        return;
    if (!m_transport->open()) {
        // One warning per outage: the flag is reset only when the port has been reopened.
        if (!m_serialDownLogged)
            qCWarning(lcLink).noquote() << "serial port" << m_transport->endpoint()
                                        << "not available; trying again every few seconds";
        m_serialDownLogged = true;
        m_panes.setText(StatusPanes::LinkPort, QStringLiteral("串口不可用"));
        return;
    }
    // Lines queued during the outage are still in the send queue and follow on its next ticks.
    qCInfo(lcLink).noquote() << "serial port" << m_transport->endpoint() << "reopened";
    m_serialDownLogged = false;
    m_panes.setText(StatusPanes::LinkPort, QStringLiteral("使用串口") + QString::number(m_serialPort));
}

qint64 SwitchLink::writeRaw(const QByteArray& bytes)
{
    // The -1 means the link is down, the same answer a closed serial transport gives. These bytes
    // bypass the lanes and the pacing of the send queue.
    if (!m_transport || !m_transport->isConnected())
        return -1;
    return m_transport->write(bytes);
}

bool SwitchLink::OpenSerialLink()
{
    m_panes.setText(StatusPanes::LinkState, QStringLiteral("通讯未建立"));
    int port = m_settings.read(key::LinkSerialPort);
    // A setting of 0 or 17 is replaced by the fallback and written back, so the next start reads a
    // valid number. If writing fails, the fallback is still used for this run.
    if (port < kFirstSerialPort || port > kLastSerialPort) {
        qCWarning(lcLink) << "serial port number" << port << "out of 1-16; using"
                          << key::LinkSerialPort.fallback;
        port = key::LinkSerialPort.fallback;
        if (!m_settings.write(key::LinkSerialPort, port))
            qCWarning(lcLink) << "could not write serial port number" << port << "back";
    }
    // Set before the port is opened, so that reopenSerialLink can go on trying when this first
    // attempt fails.
    m_serialPort = port;
    const QString name = SerialTransport::portNameFor(port, m_dataDir);
    // A transport that is already attached stays in use. Only a SerialTransport takes the new port
    // name; for any other kind the cast gives null and it is opened as it is.
    if (!m_transport)
        attach(std::make_unique<SerialTransport>(name));
    else if (auto* serial = qobject_cast<SerialTransport*>(m_transport.get()))
        serial->setPortName(name);

    if (!m_transport->open()) {
        m_panes.setText(StatusPanes::LinkPort, QStringLiteral("串口不可用"));
        return false;
    }
    SendCommand(QStringLiteral("CC0909"));
    m_panes.setText(StatusPanes::LinkPort, QStringLiteral("使用串口") + QString::number(port));
    return true;
}

bool SwitchLink::ConnectNetworkLink()
{
    const QString host = m_settings.read(key::LinkHost);
    const qint32 port = m_settings.read(key::LinkTcpPort);
    const QString where = host + QLatin1Char(':') + QString::number(port);
    // Checked before the cast to quint16, which would wrap: 65616 would turn into port 80.
    const bool portValid = port > 0 && port <= 65535;
    if (!m_transport)
        attach(std::make_unique<TcpTransport>());
    if (auto* tcp = qobject_cast<TcpTransport*>(m_transport.get()))
        tcp->setEndpoint(host, portValid ? quint16(port) : 0);

    // Ends a connection, or an attempt still under way, so that open starts afresh with the
    // endpoint just set.
    if (m_transport->state() != LinkTransport::State::Closed)
        m_transport->close();
    // An invalid port skips open altogether and is reported like a failed connection. The
    // transport stays attached either way.
    if (!portValid || !m_transport->open()) {
        qCWarning(lcLink).noquote() << "cannot connect to" << where;
        m_panes.setText(StatusPanes::LinkPort, QStringLiteral("网络连接失败：") + where);
        return false;
    }
    m_panes.setText(StatusPanes::LinkPort, QStringLiteral("使用网络连接：") + where);
    SendCommand(QStringLiteral("CC0909"));
    return true;
}

} // namespace quorvel
