/*
 * Joins the exchange's tables, clock, tickets and transfers to the link. A received line reaches
 * onLine, which looks up its handler; the handler answers through reply, and the answer may be
 * swallowed or held back before sendLine puts it on the channel. Tickets and status lines skip
 * those two stages. The constructor builds what needs no link, and start() opens the transport and
 * then the objects that refer to it. Without a channel, lines to be sent are dropped.
 */
#include "Simulator.h"

#include "BusyHour.h"
#include "ForwardPeer.h"
#include "LineChannel.h"
#include "PtyTransport.h"
#include "SimLog.h"
#include "StdoutLine.h"
#include "TableKind.h"
#include "TcpTransport.h"
#include "TicketSender.h"
#include "Transfers.h"
#include "WakeCalls.h"
#include "app/Log.h"

#include "handlers/SetCommandHandler.h"
#include <QHash>

namespace quorvel::sim {

Simulator::Simulator(const SimOptions& options, SimLog& log, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_log(log)
    , m_rng(options.seed ? QRandomGenerator(*options.seed)
                         : QRandomGenerator(QRandomGenerator::global()->generate()))
    , m_tables(TableStore::freshExchange())
    , m_router(CommandRouter::standard())
{
    QString first = options.firstSerial.toUpper();
    // Drawn from m_rng, so a fixed seed also fixes the first serial. The value is padded to two
    // digits: 10 gives 0A.
    if (!TicketFactory::isSerial(first))
        first = QStringLiteral("%1").arg(m_rng.bounded(256), 2, 16, QLatin1Char('0')).toUpper();
    m_tickets = std::make_unique<TicketSender>(options.repeatMs, first);
    // The sender exists before start() has made a channel, hence the null test. With no program
    // attached the line is not sent; the clientConnected connection in start() asks for a resend.
    connect(m_tickets.get(), &TicketSender::sendLine, this, [this](const QString& line) {
        if (m_channel && m_channel->hasClient())
            m_channel->sendLine(line);
    });
    m_busyHour = std::make_unique<BusyHour>(*this);
    m_silence.setSingleShot(true);
    // The channel must be unmuted before the resend, or the repeated ticket would fall into the
    // silence as well.
    connect(&m_silence, &QTimer::timeout, this, [this] {
        if (m_channel)
            m_channel->setMuted(false);
        m_log.note(QStringLiteral("silence over"));
        m_tickets->resend();
    });
    m_uptime.start();
    m_delayTimer.setSingleShot(true);
    connect(&m_delayTimer, &QTimer::timeout, this, &Simulator::sendDueAnswers);
}

Simulator::~Simulator() = default;

bool Simulator::start(QString* error)
{
    if (m_options.tcpPort >= 0) {
        auto tcp = std::make_unique<TcpTransport>();
        const QHostAddress host(m_options.host);
        if (host.isNull()) {
            *error = QStringLiteral("not an address: %1").arg(m_options.host);
            return false;
        }
        if (!tcp->listen(host, quint16(m_options.tcpPort), error))
            return false;
        printStdoutLine(QStringLiteral("listening %1:%2").arg(host.toString()).arg(tcp->port()));
        m_transport = std::move(tcp);
    } else if (!m_options.ptyLink.isEmpty()) {
        auto pty = std::make_unique<PtyTransport>();
        if (!pty->open(m_options.ptyLink, error))
            return false;
        printStdoutLine(QStringLiteral("pty %1").arg(pty->slavePath()));
        m_transport = std::move(pty);
    }
    if (m_transport) {
        // Made after the transport, which it refers to; Transfers in turn refers to the channel.
        m_channel = std::make_unique<LineChannel>(*m_transport, m_log);
        connect(m_channel.get(), &LineChannel::lineReceived, this, &Simulator::onLine);
        connect(m_channel.get(), &LineChannel::clientConnected, this, [this] { m_tickets->resend(); });
        // Transfers names the request it answers, so its answers meet the same swallow and delay
        // rules without relying on m_answering.
        m_transfers = std::make_unique<Transfers>(*m_channel, m_log,
            [this](const QString& request, const QString& line) { replyTo(request, line); });
        m_transfers->setOutputDir(m_options.transferOut);
    }
    if (m_options.forwardPeerPort >= 0) {
        m_peer = std::make_unique<ForwardPeer>(m_log);
        const QHostAddress host(m_options.host);
        if (!m_peer->listen(host, quint16(m_options.forwardPeerPort), error))
            return false;
        printStdoutLine(QStringLiteral("forward-peer %1:%2").arg(host.toString()).arg(m_peer->port()));
    }
    if (!m_transport && !m_peer) {
        *error = QStringLiteral("nothing to do: give --tcp PORT, --pty LINK or --forward-peer PORT");
        return false;
    }
    // Comes last because setBusyHour needs the channel. With a forward peer alone it logs a
    // warning and start still succeeds.
    if (m_options.busyHour)
        setBusyHour(true);
    return true;
}

void Simulator::onLine(const QString& line)
{
    // Remembers the line for reply(), which needs it for the swallow rules. The earlier value is
    // put back afterwards, so a nested call leaves the outer handler its own request. A line
    // without a handler gets no answer.
    const QString outer = std::exchange(m_answering, line);
    if (LineHandler handler = m_router.find(line))
        handler(*this, line);
    m_answering = outer;
}

void Simulator::reply(const QString& line)
{
    replyTo(m_answering, line);
}

void Simulator::replyTo(const QString& request, const QString& line)
{
    if (swallowed(request, line))
        return;
    // With the delay back at 0, answers may still be queued; sending directly then would overtake
    // them.
    if (m_delayMs <= 0 && m_delayed.empty()) {
        sendLine(line);
        return;
    }
    // Never before an answer made earlier: the order holds when the delay shrinks.
    qint64 due = m_uptime.elapsed() + m_delayMs;
    // With a delay of 5 s, an answer at 1000 ms is due at 6000. If the delay then drops to 0, one
    // made at 2000 is also due at 6000 and leaves right behind it.
    if (!m_delayed.empty())
        due = qMax(due, m_delayed.back().dueMs);
    m_delayed.push_back({ due, line });
    if (!m_delayTimer.isActive())
        sendDueAnswers();
}

// Prefixes are tested first, so an answer they catch does not use up the count. CC0909 is spared
// by the count but not by a matching prefix.
bool Simulator::swallowed(const QString& request, const QString& line)
{
    for (const QString& prefix : std::as_const(m_swallowPrefixes)) {
        if (request.startsWith(prefix)) {
            m_log.note(QStringLiteral("answer to %1 swallowed: %2").arg(prefix, line));
            return true;
        }
    }
    if (m_swallowCount > 0 && request != QLatin1String("CC0909")) {
        --m_swallowCount;
        m_log.note(QStringLiteral("answer swallowed (%1 more to go): %2").arg(m_swallowCount).arg(line));
        return true;
    }
    return false;
}

void Simulator::sendDueAnswers()
{
    const qint64 now = m_uptime.elapsed();
    while (!m_delayed.empty() && m_delayed.front().dueMs <= now) {
        sendLine(m_delayed.front().line);
        m_delayed.pop_front();
    }
    // Due times never fall along the queue, so the front one sets the timer: due at 6000 and now
    // 2000 gives 4000 ms. A timer that fires early is simply armed again.
    if (!m_delayed.empty())
        m_delayTimer.start(int(m_delayed.front().dueMs - now));
}

void Simulator::swallowAnswersTo(const QString& prefix, bool on)
{
    m_swallowPrefixes.removeAll(prefix);
    if (on)
        m_swallowPrefixes << prefix;
}

bool Simulator::dump(const QString& type, const QString& keyPrefix)
{
    if (!TableKind::find(type))
        return false;
    int n = 0;
    for (const auto& [key, value] : m_tables.rows(type)) {
        if (!key.startsWith(keyPrefix))
            continue;
        const QString row = value.isEmpty() ? key : key + QLatin1Char(' ') + value;
        printStdoutLine(QStringLiteral("dump ") + type + QLatin1Char(' ') + row);
        ++n;
    }
    // Printed even when no row matched, so a reader can tell an empty listing from an unfinished
    // one.
    printStdoutLine(QStringLiteral("dump %1 end %2").arg(type).arg(n));
    return true;
}

bool Simulator::applyQuietly(const QString& line, QString* why)
{
    if (!carryOutSetCommand(m_tables, line, why))
        return false;
    m_log.note(QStringLiteral("applied without an answer: ") + line);
    return true;
}

void Simulator::clearTickets()
{
    m_tickets->clear();
}

void Simulator::sendLine(const QString& line)
{
    if (m_channel)
        m_channel->sendLine(line);
}

void Simulator::sendRaw(const QString& text, const QString& note, int gapAfterMs)
{
    if (m_channel)
        m_channel->sendRaw(text, note, gapAfterMs);
}

void Simulator::ticketAcknowledged(const QString& serial)
{
    m_tickets->acknowledge(serial);
}

void Simulator::queueTicket(const TicketPlan& plan)
{
    m_tickets->queue(plan);
}

void Simulator::setNextSerial(const QString& serial)
{
    m_tickets->setNextSerial(serial);
}

void Simulator::setNoAck(bool on)
{
    m_tickets->setIgnoreAcks(on);
}

QDateTime Simulator::exchangeNow() const
{
    return QDateTime::currentDateTime().addMSecs(m_clockOffsetMs);
}

void Simulator::setExchangeDate(const QDate& date)
{
    const QDateTime now = exchangeNow();
    // The clock is kept as an offset from the host's, so it runs on after being set. With no
    // offset before, moving the date two days ahead gives about 172 800 000 ms, and the time of
    // day stays.
    m_clockOffsetMs = QDateTime::currentDateTime().msecsTo(QDateTime(date, now.time()));
    m_log.note(QStringLiteral("exchange date set to ") + date.toString(Qt::ISODate));
}

void Simulator::setExchangeTime(const QTime& time)
{
    const QDateTime now = exchangeNow();
    m_clockOffsetMs = QDateTime::currentDateTime().msecsTo(QDateTime(now.date(), time));
    m_log.note(QStringLiteral("exchange time set to ") + time.toString(QStringLiteral("HH:mm:ss")));
}

QStringList Simulator::extensionCodes() const
{
    QStringList codes;
    // At least one port is listed even if the option is 0, and at most 256, ports 0 to 255.
    for (int port = 0; port < qBound(1, m_options.extensions, 256); ++port)
        codes << m_tables.extensionCode(port);
    return codes;
}

void Simulator::silentFor(int ms)
{
    if (!m_channel)
        return;
    m_log.note(QStringLiteral("silent for %1 ms").arg(ms));
    m_channel->setMuted(true);
    // A second call during a silence restarts the timer, so the new length counts from now.
    m_silence.start(qMax(0, ms));
}

void Simulator::dropFor(int ms)
{
    if (!m_transport)
        return;
    m_log.note(QStringLiteral("dropping the link, refusing it for %1 ms").arg(ms));
    m_transport->dropFor(ms);
}

void Simulator::setBusyHour(bool on)
{
    if (!m_channel) {
        qCWarning(lcLink) << "busy hour needs the exchange link (--tcp or --pty)";
        return;
    }
    m_busyHour->setRunning(on);
}

bool Simulator::sendToPeer(const QString& line)
{
    if (!m_peer) {
        qCWarning(lcTickets) << "send needs --forward-peer PORT";
        return false;
    }
    return m_peer->send(line);
}

bool Simulator::setAckFault(const QString& mode, int every, QString* why)
{
    if (!m_transfers) {
        *why = QStringLiteral("acks needs the exchange link (--tcp or --pty)");
        return false;
    }
    // "normal" maps to None and "none" to Silent, so the words and the enumerators must not be
    // matched by name. The contains test is needed because value() would quietly return a default
    // for an unknown word.
    static const QHash<QString, Transfers::AckFault> modes {
        { QStringLiteral("normal"), Transfers::AckFault::None },
        { QStringLiteral("drop"), Transfers::AckFault::Drop },
        { QStringLiteral("repeat"), Transfers::AckFault::Repeat },
        { QStringLiteral("corrupt"), Transfers::AckFault::Corrupt },
        { QStringLiteral("none"), Transfers::AckFault::Silent },
    };
    if (!modes.contains(mode)) {
        *why = QStringLiteral("acks takes normal, drop N, repeat N, corrupt N or none");
        return false;
    }
    m_transfers->setAckFault(modes.value(mode), every);
    return true;
}

void Simulator::setTransferOutput(const QString& dir)
{
    // Kept in the options too, so that start() hands it on if the transfers do not exist yet.
    m_options.transferOut = dir;
    if (m_transfers)
        m_transfers->setOutputDir(dir);
}

bool Simulator::wakeCall(int port, int outcome, int callsLeft, QString* why)
{
    // An empty report means failure, with the reason in why. The report answers no request, so it
    // goes out through sendLine, past the swallow and delay rules.
    const QString report = WakeCalls::call(m_tables, port, outcome, callsLeft, why);
    if (report.isEmpty())
        return false;
    m_log.note(QStringLiteral("wake-up call to port %1: ").arg(port) + report);
    sendLine(report);
    return true;
}

} // namespace quorvel::sim
