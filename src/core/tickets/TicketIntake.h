#pragma once

#include "tickets/DestinationFinder.h"
#include "tickets/RepeatFilter.h"
#include "tickets/TicketRecord.h"
#include "tickets/TicketStore.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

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
// it is durably stored, together with its serial and content, in one
// transaction of bill.db. A store that fails (disk full, database locked or
// read-only) is not acknowledged; the exchange's repeat is the retry, and
// storing resumes by itself when the cause goes away. A line that repeats a
// ticket stored recently (RepeatFilter: same serial and content, whatever
// came between) is acknowledged and not stored again.
//
// A ticket whose fields do not decode is kept raw in BadTicket and
// acknowledged, since repeating it cannot help. A line whose serial is not
// two hex digits is noise (a broken line on the wire): it is acknowledged as
// it came, in the lane of acknowledgements nothing waits for, and kept in
// BadTicket once per distinct line; noise is gathered for kNoiseWriteMs and
// written in one transaction, so a flood of it costs one write, not one per
// line, and never holds up a real ticket.
class TicketIntake : public QObject {
    Q_OBJECT
public:
    // What an acknowledgement answers, so that the link sends the ones the
    // exchange waits for first.
    enum class AckKind {
        Ticket,    // a ticket stored, or a repeat of one
        BadTicket, // a line with a serial of the exchange, kept in BadTicket
        Noise,     // a line without one: the exchange waits for nothing
    };
    using AcknowledgeFn = std::function<void(const QString& ack, AckKind kind)>;
    using ForwardFn = std::function<void(const QString&)>;

    static constexpr int kLatestTicketsMax = 100; // tickets shown, header row not counted
    // Noise waits this long before it is written, then all of it at once.
    static constexpr int kNoiseWriteMs = 250;
    // Distinct noise lines waiting to be written at most (a database that
    // refuses writes under a flood of ever other junk); more are counted in
    // the log, not kept.
    static constexpr int kNoiseWaitingMax = 1000;

    // Loads the repeat filter's window from RecentTicket and the last serial
    // from TicketState row 1 of billDb. String slot 2 gets the first serial
    // stored into a bill.db that had none; the session writes the last one
    // at close.
    TicketIntake(QSqlDatabase billDb, QSqlDatabase switchDb, const Settings& settings, StatusPanes& panes,
        const Clock& clock, AcknowledgeFn acknowledge, QObject* parent = nullptr);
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

    // Writes the noise taken since the last write into BadTicket now (it
    // runs by itself kNoiseWriteMs after the first line, and at
    // destruction). Lines a refused write could not keep wait for the next.
    void flushNoise();
    // Distinct noise lines not written yet.
    int noiseWaiting() const { return int(m_noise.size()); }

    // Serial of the last line stored with one, in Bill or BadTicket (empty
    // before the first one); noise, which carries none, leaves it.
    QString LastTicketSerial() const { return m_lastSerial; }
    // True from a failed store until the next store that succeeds.
    bool storeFailing() const { return m_failing; }

    DestinationFinder& destinations() { return m_destinations; }

Q_SIGNALS:
    // A ticket reached Bill (its ID set).
    void ticketStored(const quorvel::TicketRecord& ticket);
    // A line that did not decode reached BadTicket (noise once per write,
    // however often it came).
    void badTicketKept(const QString& line, const QString& reason);

private:
    void acknowledge(const QString& serial, AckKind kind);
    void keepUndecodable(const QString& line, const QString& serial, const QString& reason);
    void takeNoise(const QString& line, const QString& serial);
    void storeSucceeded();
    void rememberSerial(const QString& serial);
    void storeFailed(const QString& line, const QString& reason);
    void showLatest(const TicketRecord& t);

    const Settings& m_settings;
    StatusPanes& m_panes;
    const Clock& m_clock;
    AcknowledgeFn m_acknowledge;
    ForwardFn m_forward;
    FlexGrid* m_grid = nullptr;
    TicketStore m_store;
    DestinationFinder m_destinations;
    RepeatFilter m_repeats;
    QString m_lastSerial;
    // Noise not written yet, in arrival order, and where each line stands.
    std::vector<TicketStore::BadLine> m_noise;
    QHash<QString, qsizetype> m_noiseIndex;
    QTimer m_noiseTimer;
    qint64 m_noiseNotKept = 0;        // distinct lines beyond kNoiseWaitingMax since the last write
    bool m_noiseWriteFailing = false; // one log line per streak
    bool m_failing = false;
    int m_failedAttempts = 0;
};

} // namespace quorvel
