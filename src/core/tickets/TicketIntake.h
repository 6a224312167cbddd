#pragma once

#include "tickets/DestinationFinder.h"
#include "tickets/TicketRecord.h"
#include "tickets/TicketStore.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace quorvel {

class Clock;
class FlexGrid;
class Settings;
class StatusPanes;

// Takes in the exchange's ticket lines (message type 65): the handler the
// session registers with the dispatcher.
//
// Nothing lost, nothing twice: the exchange repeats a ticket (same serial,
// every 2 s) until it is acknowledged, so a ticket is acknowledged only once
// it is durably stored, together with its serial, in one transaction of
// bill.db. A store that fails (disk full, database locked or read-only) is
// not acknowledged; the exchange's repeat is the retry, and storing resumes
// by itself when the cause goes away. A ticket whose fields do not decode is
// kept raw in BadTicket and acknowledged, since repeating it cannot help.
// A serial equal to the last one stored is a repeat: acknowledged, not stored.
class TicketIntake : public QObject {
    Q_OBJECT
public:
    using SendCommandFn = std::function<void(const QString&)>;
    using ForwardFn = std::function<void(const QString&)>;

    static constexpr int kLatestTicketsMax = 100; // tickets shown, header row not counted

    // Loads the last stored serial from TicketState row 1 of billDb. When
    // bill.db holds none, no serial counts as a repeat. String slot 2 gets
    // the first serial stored into a bill.db that had none; the session
    // writes the last one at close.
    TicketIntake(QSqlDatabase billDb, QSqlDatabase switchDb, const Settings& settings, StatusPanes& panes,
        const Clock& clock, SendCommandFn sendCommand, QObject* parent = nullptr);
    ~TicketIntake() override;

    // Every ticket line, repeats included, goes here before anything else
    // (TicketForwarder::ForwardTicketLine).
    void setForwardHook(ForwardFn forward) { m_forward = std::move(forward); }
    // The latest-tickets grid (MSFlexGrid1(3)), set up by the traffic watch;
    // every stored ticket is shown at its top, the oldest beyond the
    // hundredth falling off.
    void setLatestTicketsGrid(FlexGrid* grid) { m_grid = grid; }

    // The handler of message type 65: the whole line, "CC65" included.
    void handleTicketLine(const QString& line);

    // Serial of the last ticket stored (empty before the first one).
    QString LastTicketSerial() const { return m_lastSerial; }
    // True from a failed store until the next store that succeeds.
    bool storeFailing() const { return m_failing; }

    DestinationFinder& destinations() { return m_destinations; }

Q_SIGNALS:
    // A ticket reached Bill (its ID set).
    void ticketStored(const quorvel::TicketRecord& ticket);
    // A line that did not decode reached BadTicket.
    void badTicketKept(const QString& line, const QString& reason);

private:
    void acknowledge(const QString& serial);
    void keepUndecodable(const QString& line, const QString& serial, const QString& reason);
    void storeSucceeded();
    void rememberSerial(const QString& serial);
    void storeFailed(const QString& line, const QString& reason);
    void showLatest(const TicketRecord& t);

    const Settings& m_settings;
    StatusPanes& m_panes;
    const Clock& m_clock;
    SendCommandFn m_sendCommand;
    ForwardFn m_forward;
    FlexGrid* m_grid = nullptr;
    TicketStore m_store;
    DestinationFinder m_destinations;
    QString m_lastSerial;
    bool m_failing = false;
    int m_failedAttempts = 0;
};

} // namespace quorvel
