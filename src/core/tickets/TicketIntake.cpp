#include "tickets/TicketIntake.h"

#include "app/Clock.h"
#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "grid/FlexGrid.h"
#include "tickets/TicketDecoder.h"

namespace quorvel {

namespace {
const QString kStoreFailedPrefix = QStringLiteral("话单保存失败：");
const QString kReady = QStringLiteral("就绪");

// New noise rows named one by one in the log per write; the rest are counted.
constexpr int kNoiseLoggedPerWrite = 5;
// A refused write of noise is tried again after this long.
constexpr int kNoiseRetryMs = 1000;

QString noiseReason(const QString& serial)
{
    return serial.isEmpty() ? QStringLiteral("ticket line too short to carry a serial")
                            : QStringLiteral("serial \"%1\" is not two hex digits").arg(serial);
}
} // namespace

TicketIntake::TicketIntake(QSqlDatabase billDb, QSqlDatabase switchDb, const Settings& settings,
    StatusPanes& panes, const Clock& clock, AcknowledgeFn acknowledge, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_panes(panes)
    , m_clock(clock)
    , m_acknowledge(std::move(acknowledge))
    , m_store(std::move(billDb))
    , m_destinations(std::move(switchDb))
{
    m_noiseTimer.setSingleShot(true);
    connect(&m_noiseTimer, &QTimer::timeout, this, &TicketIntake::flushNoise);

    // Only the tickets stored in this very bill.db tell a repeat. String
    // slot 2 may name a ticket of another bill.db (one restored from a
    // backup, or a new one): trusting it would acknowledge a new ticket with
    // that serial and never store it.
    if (const auto recent = m_store.loadRecentTickets())
        m_repeats.reset(*recent);
    else
        qCWarning(lcTickets) << "cannot read RecentTicket; repeats are told from the next stored ticket on";
    if (const auto stored = m_store.loadLastSerial()) {
        m_lastSerial = *stored;
    } else {
        const QString slotSerial = m_settings.read(key::LastTicketSerial);
        if (!slotSerial.isEmpty())
            qCInfo(lcTickets).noquote() << "no serial in TicketState; String slot 2 (" + slotSerial
                    + ") belongs to another ticket database and is not used to tell repeats";
    }
}

TicketIntake::~TicketIntake()
{
    flushNoise();
}

void TicketIntake::acknowledge(const QString& serial, AckKind kind)
{
    if (m_acknowledge)
        m_acknowledge(QStringLiteral("CC65") + serial, kind);
}

void TicketIntake::handleTicketLine(const QString& line)
{
    if (m_forward)
        m_forward(line);

    const QString serial = ticketSerial(line);
    if (!isTicketSerial(serial)) {
        takeNoise(line, serial);
        return;
    }
    const QString content = ticketContent(line);
    qint64 repeated = 0;
    if (m_repeats.isRepeat(serial, content, &repeated)) {
        // The exchange missed our acknowledgement and repeats a stored
        // ticket, perhaps after other lines.
        qCDebug(lcTickets).noquote() << "repeat of ticket" << serial << "(Bill row" << repeated
                                     << ") acknowledged again, not stored";
        acknowledge(serial, AckKind::Ticket);
        return;
    }

    TicketRecord ticket;
    try {
        ticket = DecodeTicket(line);
    } catch (const ConversionError& e) {
        keepUndecodable(line, serial, e.message());
        return;
    }

    m_destinations.checkForChanges();
    const auto dest = m_destinations.FindDestination(ticket.calledNumber);
    if (!dest) {
        storeFailed(line, QStringLiteral("destination look-up: ") + m_destinations.lastError());
        return;
    }
    ticket.classify(*dest);

    const TicketStore::Result r = m_store.storeTicket(ticket, m_repeats.holdsSerialOnly());
    if (!r.ok) {
        storeFailed(line, r.error);
        return;
    }
    ticket.ID = r.id;
    m_repeats.remember(serial, ticket.content, r.id);
    storeSucceeded();
    acknowledge(serial, AckKind::Ticket);
    rememberSerial(serial);
    showLatest(ticket);
    Q_EMIT ticketStored(ticket);
}

void TicketIntake::keepUndecodable(const QString& line, const QString& serial, const QString& reason)
{
    const TicketStore::Result r = m_store.storeBadLine(line, reason, m_clock.now(), serial);
    if (!r.ok) {
        storeFailed(line, r.error);
        return;
    }
    if (r.added)
        qCWarning(lcTickets).noquote()
            << "ticket line does not decode (" + reason + "), kept in BadTicket as" << r.id << ":" << line;
    else
        qCDebug(lcTickets).noquote() << "ticket line kept in BadTicket row" << r.id << "came again:" << line;
    storeSucceeded();
    acknowledge(serial, AckKind::BadTicket);
    rememberSerial(serial);
    Q_EMIT badTicketKept(line, reason);
}

void TicketIntake::takeNoise(const QString& line, const QString& serial)
{
    // Acknowledged as it came (a bare "CC65" gets "CC65"); the exchange
    // waits for none of these, so they go after everything else.
    acknowledge(serial, AckKind::Noise);
    const QDateTime now = m_clock.now();
    const auto it = m_noiseIndex.constFind(line);
    if (it != m_noiseIndex.cend()) {
        TicketStore::BadLine& waiting = m_noise[size_t(*it)];
        ++waiting.count;
        waiting.lastAt = now;
    } else if (m_noise.size() >= size_t(kNoiseWaitingMax)) {
        ++m_noiseNotKept;
    } else {
        m_noiseIndex.insert(line, qsizetype(m_noise.size()));
        m_noise.push_back(TicketStore::BadLine { line, noiseReason(serial), now, now });
    }
    if (!m_noiseTimer.isActive())
        m_noiseTimer.start(kNoiseWriteMs);
}

void TicketIntake::flushNoise()
{
    m_noiseTimer.stop();
    if (m_noise.empty())
        return;
    const TicketStore::Result r = m_store.storeBadLines(m_noise);
    if (!r.ok) {
        if (!m_noiseWriteFailing)
            qCWarning(lcTickets).noquote()
                << "noise lines not written into BadTicket yet (" + r.error + "); trying again";
        m_noiseWriteFailing = true;
        m_noiseTimer.start(kNoiseRetryMs);
        return;
    }
    m_noiseWriteFailing = false;
    int added = 0;
    qint64 lines = 0;
    for (const TicketStore::BadLine& b : m_noise) {
        lines += b.count;
        if (b.added && ++added <= kNoiseLoggedPerWrite)
            qCWarning(lcTickets).noquote()
                << "noise on the link (" + b.reason + "), kept in BadTicket as" << b.id << ":" << b.line;
        Q_EMIT badTicketKept(b.line, b.reason);
    }
    if (added > kNoiseLoggedPerWrite)
        qCWarning(lcTickets) << added - kNoiseLoggedPerWrite << "more noise lines kept in BadTicket";
    qCDebug(lcTickets) << lines << "noise lines written," << m_noise.size() << "distinct," << added << "new";
    if (m_noiseNotKept > 0)
        qCWarning(lcTickets) << m_noiseNotKept << "noise lines not kept: more than" << kNoiseWaitingMax
                             << "distinct ones were waiting";
    m_noiseNotKept = 0;
    m_noise.clear();
    m_noiseIndex.clear();
}

void TicketIntake::storeSucceeded()
{
    if (!m_failing)
        return;
    qCInfo(lcTickets) << "ticket storing resumed after" << m_failedAttempts << "failed attempt(s)";
    m_failing = false;
    m_failedAttempts = 0;
    if (m_panes.text(StatusPanes::Idle).startsWith(kStoreFailedPrefix))
        m_panes.setText(StatusPanes::Idle, kReady);
}

void TicketIntake::rememberSerial(const QString& serial)
{
    if (serial == m_lastSerial)
        return;
    // TicketState in bill.db, written with the ticket, names the last
    // serial. String slot 2 is kept for the programs that read it: written
    // when the state changes kind (the first serial of a ticket database
    // that had none) and at close (Session::saveOnClose), not per ticket.
    const bool firstSerial = m_lastSerial.isEmpty();
    m_lastSerial = serial;
    if (firstSerial && !m_settings.write(key::LastTicketSerial, serial))
        qCWarning(lcTickets) << "could not write the last ticket serial into String slot 2";
}

void TicketIntake::storeFailed(const QString& line, const QString& reason)
{
    ++m_failedAttempts;
    if (!m_failing) {
        m_failing = true;
        qCWarning(lcTickets).noquote()
            << "ticket not stored and not acknowledged; the exchange will repeat it:" << reason
            << "- line:" << line;
    } else {
        qCDebug(lcTickets).noquote() << "ticket store still failing:" << reason;
    }
    m_panes.setText(StatusPanes::Idle, kStoreFailedPrefix + reason);
}

void TicketIntake::showLatest(const TicketRecord& t)
{
    if (!m_grid)
        return;
    // The header row plus at most kLatestTicketsMax tickets, newest first,
    // row by row (the views keep the operator's scroll position and
    // selection, and batch their repaints).
    while (m_grid->rows() > kLatestTicketsMax)
        m_grid->removeRow(m_grid->rows() - 1);
    const QString total = FormatMoney(t.Total);
    m_grid->insertRow(1,
        QStringList { QString::number(t.ID), t.Caller, t.Recver, t.Dest, dateTimeText(t.StartTime),
            SecondsToHms(t.TimeLen), total, QStringLiteral("0.00"), total, FormatMoney(t.Feeratio) });
}

} // namespace quorvel
