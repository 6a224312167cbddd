#include "tickets/TicketIntake.h"

#include "app/Clock.h"
#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "grid/FlexGrid.h"
#include "tickets/TicketDecoder.h"

#include <QLocale>

namespace quorvel {

namespace {
const QString kStoreFailedPrefix = QStringLiteral("话单保存失败：");
const QString kReady = QStringLiteral("就绪");

// The start of a call as the operator reads a date and time: the locale's
// short date and the time with its seconds.
QString startTimeText(const QDateTime& t)
{
    const QLocale locale = QLocale::system();
    return locale.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + t.time().toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

TicketIntake::TicketIntake(QSqlDatabase billDb, QSqlDatabase switchDb, const Settings& settings,
    StatusPanes& panes, const Clock& clock, SendCommandFn sendCommand, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_panes(panes)
    , m_clock(clock)
    , m_sendCommand(std::move(sendCommand))
    , m_store(std::move(billDb))
    , m_destinations(std::move(switchDb))
{
    // Only the serial stored with the last ticket of this very bill.db tells
    // a repeat. String slot 2 may name a ticket of another bill.db (one
    // restored from a backup, or a new one): trusting it would acknowledge a
    // new ticket with that serial and never store it.
    if (const auto stored = m_store.loadLastSerial()) {
        m_lastSerial = *stored;
    } else {
        const QString slotSerial = m_settings.readString(slot::LastTicketSerial);
        if (!slotSerial.isEmpty())
            qCInfo(lcTickets).noquote() << "no serial in TicketState; String slot 2 (" + slotSerial
                    + ") belongs to another ticket database and is not used to tell repeats";
    }
}

TicketIntake::~TicketIntake() = default;

void TicketIntake::acknowledge(const QString& serial)
{
    if (m_sendCommand)
        m_sendCommand(QStringLiteral("CC65") + serial);
}

void TicketIntake::handleTicketLine(const QString& line)
{
    if (m_forward)
        m_forward(line);

    const QString serial = ticketSerial(line);
    if (serial.size() < 2) {
        // Kept and acknowledged as it came ("CC65"); the last serial stays.
        keepUndecodable(line, QString(), QStringLiteral("ticket line too short to carry a serial"));
        return;
    }
    if (!m_lastSerial.isEmpty() && serial == m_lastSerial) {
        // The exchange missed our acknowledgement and repeats a stored ticket.
        acknowledge(serial);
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

    const TicketStore::Result r = m_store.storeTicket(ticket);
    if (!r.ok) {
        storeFailed(line, r.error);
        return;
    }
    ticket.ID = r.id;
    storeSucceeded();
    acknowledge(serial);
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
    qCWarning(lcTickets).noquote() << "ticket line does not decode (" + reason + "), kept in BadTicket as"
                                   << r.id << ":" << line;
    storeSucceeded();
    acknowledge(serial);
    if (!serial.isEmpty())
        rememberSerial(serial);
    Q_EMIT badTicketKept(line, reason);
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
    // TicketState in bill.db, written with the ticket, is what tells a
    // repeat. String slot 2 is kept for the programs that read it: written
    // when the state changes kind (the first serial of a ticket database
    // that had none) and at close (Session::saveOnClose), not per ticket.
    const bool firstSerial = m_lastSerial.isEmpty();
    m_lastSerial = serial;
    if (firstSerial && !m_settings.writeString(slot::LastTicketSerial, serial))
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
        QStringList { QString::number(t.ID), t.Caller, t.Recver, t.Dest, startTimeText(t.StartTime),
            SecondsToHms(t.TimeLen), total, QStringLiteral("0.00"), total, FormatMoney(t.Feeratio) });
}

} // namespace quorvel
