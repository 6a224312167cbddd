/*
 * Runs search, read and write requests to a network module over UDP without blocking. Each request
 * binds the socket afresh, sends one datagram, tells the answer filter what to expect and starts a
 * one-shot timer. Incoming datagrams pass from onReadyRead through the filter to take, which
 * updates the remembered MAC or record and emits the matching signal. A read or write ends with
 * its answer or the timeout, whereas a search collects answers until the timer fires. Starting
 * another request abandons the one in progress, with no signal for it.
 */
#include "setup/NetModuleConfig.h"

#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/TextCodec.h"
#include "app/UiServices.h"
#include "setup/SetupLog.h"

#include <QHostAddress>
#include <QNetworkDatagram>

namespace quorvel::setup {

using namespace netmodule;

namespace {

QString title()
{
    return QString::fromUtf8(kProgramTitle);
}

} // namespace

// The record starts as zeros, so a write made before any read copies zeros where it would
// otherwise carry over bytes from the module.
NetModuleConfig::NetModuleConfig(UiServices& ui, NetModuleSettings settings, QObject* parent)
    : QObject(parent)
    , m_ui(ui)
    , m_settings(std::move(settings))
    , m_record(kRecordSize, '\0')
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(3000);
    connect(&m_timeout, &QTimer::timeout, this, &NetModuleConfig::onTimeout);
    connect(&m_socket, &QUdpSocket::readyRead, this, &NetModuleConfig::onReadyRead);
}

NetModuleConfig::~NetModuleConfig() = default;

// Clearing the filter along with the timer means the abandoned request can neither time out nor be
// answered later.
void NetModuleConfig::close()
{
    m_timeout.stop();
    m_answers.clear();
    m_socket.close();
}

// rebind and send dereference m_adapter unchecked, so every request has to get past this test
// before calling them.
bool NetModuleConfig::refuseWithoutAdapter()
{
    if (m_adapter)
        return false;
    m_ui.messageBox(MsgIcon::Information, title(), QString::fromUtf8(netmodule_text::kNoAdapter));
    return true;
}

bool NetModuleConfig::rebind()
{
    close();
    QHostAddress local(m_adapter->ip);
#ifndef Q_OS_WIN
    // Elsewhere than on Windows a socket bound to a unicast address does not
    // see datagrams sent to the broadcast address, which is how a module
    // answers a broadcast request: the port is bound on every address then.
    if (isBroadcastFor(QHostAddress(m_settings.broadcastAddress), *m_adapter))
        local = QHostAddress(QHostAddress::AnyIPv4);
#endif
    // Sharing the address lets another socket that also allows it use the same local port at the
    // same time.
    if (m_socket.bind(
            local, m_settings.localPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return true;
    qCWarning(lcSetup).noquote() << "UDP port" << m_settings.localPort << "on" << m_adapter->ip
                                 << "cannot be bound:" << m_socket.errorString();
    m_ui.messageBox(MsgIcon::Information, title(),
        QStringLiteral("本机UDP端口%1不可用：%2").arg(m_settings.localPort).arg(m_socket.errorString()));
    return false;
}

bool NetModuleConfig::send(const QByteArray& datagram, Code code, const QHostAddress& newAddress)
{
    const QHostAddress to(m_settings.broadcastAddress);
    // writeDatagram returns the number of bytes sent or -1, so one comparison catches both an
    // error and a short send. After a failure neither the filter nor the timer is set.
    if (m_socket.writeDatagram(datagram, to, m_settings.modulePort) != datagram.size()) {
        qCWarning(lcSetup).noquote() << "request" << code << "to" << m_settings.broadcastAddress << ":"
                                     << m_settings.modulePort << "not sent:" << m_socket.errorString();
        m_ui.messageBox(MsgIcon::Information, title(),
            QStringLiteral("网络连接模块的请求无法发出：") + m_socket.errorString());
        return false;
    }
    Q_EMIT datagramSent(datagram);
    // The MAC is read back from the datagram just built. It is all zeros for a search, whose
    // answers are not compared by MAC.
    m_answers.expect(code, parseReply(datagram)->mac, to, isBroadcastFor(to, *m_adapter),
        m_settings.modulePort, newAddress);
    m_found = 0;
    m_timeout.start();
    return true;
}

bool NetModuleConfig::search()
{
    // Closing first ends an earlier request even if this search is then refused for want of an
    // adapter; rebind's own close comes too late for that.
    close();
    if (refuseWithoutAdapter() || !rebind())
        return false;
    return send(searchDatagram(), Search);
}

bool NetModuleConfig::readModule(const QString& macText)
{
    const auto mac = macFromText(macText);
    if (!mac) {
        qCWarning(lcSetup).noquote() << "device list row without a MAC address:" << macText;
        return false;
    }
    // The module is remembered before the request goes out, so it is the target of the next write
    // even if this read is refused or gets no answer.
    m_mac = mac;
    if (refuseWithoutAdapter() || !rebind())
        return false;
    return send(readDatagram(*mac), Read);
}

// All checks of the boxes and the adapter come before rebind, so a refused input leaves a request
// in progress undisturbed. The new record is built from the bytes of m_record, the remembered MAC
// and the checked fields.
bool NetModuleConfig::writeModule(const QString& nameText, const QString& ipText, const QString& portText)
{
    // An empty name box is written as "PABX Net", so only the address and
    // the port can be missing.
    const QString name = nameText.isEmpty() ? QString::fromUtf8(netmodule_text::kDefaultName) : nameText;
    if (ipText.isEmpty() || portText.isEmpty()) {
        m_ui.messageBox(MsgIcon::Warning, title(), QString::fromUtf8(netmodule_text::kSearchFirst));
        return false;
    }
    if (!CheckRange(m_ui, portText, kMinModulePort, kMaxModulePort)) {
        m_ui.messageBox(MsgIcon::Warning, title(), QString::fromUtf8(netmodule_text::kPortLimit));
        return false;
    }
    const auto ip = ipv4FromText(ipText);
    if (!ip) {
        m_ui.messageBox(MsgIcon::Information, title(), QString::fromUtf8(netmodule_text::kBadModuleIp));
        return false;
    }
    ModuleWriteFields fields;
    fields.nameBytes = toAnsi(name);
    // The limit applies to the encoded bytes, because those are what fill the name field.
    if (fields.nameBytes.size() > kMaxNameBytes) {
        // Sending it would rename the module to nothing.
        m_ui.messageBox(MsgIcon::Information, title(), QString::fromUtf8(netmodule_text::kNameTooLong));
        return false;
    }
    if (refuseWithoutAdapter())
        return false;
    fields.ip = *ip;
    // A mask that cannot be read as four numbers is sent as 0.0.0.0.
    fields.localMask = ipv4FromText(m_adapter->mask).value_or(Ipv4 {});
    fields.port = quint16(RoundHalfEven(lenientNumber(portText)));
    if (!rebind())
        return false;
    const QByteArray record = BuildModuleWriteRecord(m_record, m_mac.value_or(Mac {}), fields);
    // The new address goes to the filter as well, since the module may confirm from it.
    if (!send(writeDatagram(record), Write, QHostAddress(ipv4ToText(fields.ip))))
        return false;
    // The record is replaced only after a successful send, so a failed one leaves the bytes of the
    // last read or write as the base for the next attempt.
    m_record = record;
    return true;
}

void NetModuleConfig::onReadyRead()
{
    // Everything pending is read in one go: QUdpSocket does not signal readyRead again while an
    // earlier datagram is left unread.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        const QByteArray d = datagram.data();
        const quint16 port = quint16(datagram.senderPort());
        const auto check = m_answers.check(d, datagram.senderAddress(), port);
        const QString from = datagram.senderAddress().toString() + QLatin1Char(':') + QString::number(port);
        switch (check.verdict) {
        case NetModuleAnswerFilter::Verdict::Malformed:
            qCWarning(lcSetup).noquote()
                << "datagram of" << d.size() << "bytes from" << from << "dropped:" << check.reason;
            break;
        case NetModuleAnswerFilter::Verdict::Ignored:
            qCInfo(lcSetup).noquote()
                << "answer" << check.reply.code << "from" << from << "ignored:" << check.reason;
            break;
        case NetModuleAnswerFilter::Verdict::Answer:
            take(check.reply, d);
            break;
        }
    }
}

// An answer the filter let through: it is well formed and of the kind the
// request outstanding awaits.
void NetModuleConfig::take(const Reply& reply, const QByteArray& d)
{
    switch (reply.code) {
    case SearchAnswer:
        if (const auto row = parseSearchAnswer(d)) {
            // Each answer overwrites the MAC, so after a search the last module to answer is the
            // write target until readModule picks another. The timer keeps running, leaving the
            // others time to reply.
            m_mac = row->mac;
            ++m_found;
            Q_EMIT moduleFound(*row);
        }
        break;
    case Configuration:
        // Waiting ends before the signal goes out; a slot that starts a new request at once would
        // otherwise have its timer and filter state wiped on return.
        stopWaiting();
        // The filter has dropped configuration answers shorter than kReadPartSize, so the part
        // replaced has the same length and the bytes after it keep their place.
        m_record.replace(0, kReadPartSize, d.left(kReadPartSize));
        Q_EMIT configurationRead(modulePortOf(m_record));
        break;
    case WriteDone:
        stopWaiting();
        m_ui.showNotice(MsgIcon::Information, title(), QString::fromUtf8(netmodule_text::kWriteDone));
        Q_EMIT writeDone();
        break;
    default:
        break;
    }
}

void NetModuleConfig::stopWaiting()
{
    m_timeout.stop();
    m_answers.clear();
}

void NetModuleConfig::onTimeout()
{
    // The code is fetched before clear sets it to 0, and the filter is cleared before the signals
    // so that a slot may start the next request. This is also the normal end of a search, with
    // m_found as its result, be it 0 or more.
    const int code = m_answers.outstanding();
    m_answers.clear();
    if (code == Search) {
        Q_EMIT searchFinished(m_found);
        return;
    }
    if (code != 0) {
        qCInfo(lcSetup) << "no answer from the network module to request" << code;
        Q_EMIT noAnswer(code);
    }
}

} // namespace quorvel::setup
