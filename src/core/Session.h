#pragma once

#include "app/DialogServices.h"
#include "app/PortCounts.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "app/Timing.h"
#include "app/UiServices.h"
#include "db/DataBaseRelated.h"
#include "operators/Operators.h"
#include "params/ParamTableState.h"
#include "tickets/TicketQueryState.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace quorvel {

class Clock;
class ParamEditor;
class SwitchLink;
class SwitchClock;
class SwitchServices;
class TrafficWatch;
class TicketIntake;
class AlertWatch;
class TicketForwarder;
class KeptTotalsCheck;

// The composition root: owns every module of core, creates them in start-up
// order and wires them. Only main() and tests create it, as many times as
// they like; nothing of it is global.
class Session : public QObject {
    Q_OBJECT
public:
    Session(QString dataDir, UiServices& ui, Clock& clock, Timing timing = {}, QObject* parent = nullptr);
    ~Session() override;

    // The main window's load steps, in their order. Returns false when the
    // program must end (a database problem, already told to the operator).
    bool start();
    // The same in two steps, with the window shown between them: nothing
    // before the window reads bill.db. startBeforeWindow() opens Switch.db
    // and makes what the first screen shows (the watch grids, the operator,
    // the parameter tables, the services); startTickets() opens bill.db,
    // makes the ticket intake and the alerts, and starts the link. Until
    // then tickets(), alerts() and keptTotalsCheck() are null and nothing
    // is received. start() is both at once.
    bool startBeforeWindow();
    bool startTickets();
    bool ticketsStarted() const { return m_started; }

    // Closing: the state that must survive is saved (LastTicketSerial into
    // String slot 2). Queued commands are lost, as on the exchange's side.
    void saveOnClose();

    const QString& dataDir() const { return m_dataDir; }
    Settings& settings() { return m_settings; }
    StatusPanes& panes() { return m_panes; }
    const Timing& timing() const { return m_timing; }
    UiServices& ui() { return m_ui; }
    // The forms the UI registers for the dialogs core opens.
    DialogServices& dialogs() { return m_dialogs; }
    Clock& clock() { return m_clock; }
    db::DataBaseRelated& databases() { return m_databases; }
    PortCounts& counts() { return m_counts; }
    SwitchLink& link() { return *m_link; }
    TrafficWatch& watch() { return *m_watch; }
    // Both exist once start() has opened the databases.
    TicketIntake* tickets() { return m_tickets.get(); }
    TicketForwarder* forwarder() { return m_forwarder.get(); }
    // Wake-up calls and transfers (exists once start() has opened the databases).
    SwitchServices* services() { return m_services.get(); }
    // Call alerts on the stored tickets (exists once start() has opened the
    // databases).
    AlertWatch* alerts() { return m_alerts.get(); }
    // The check of bill.db's kept ticket totals, run once a while after the
    // start (exists once start() has opened the databases).
    KeptTotalsCheck* keptTotalsCheck() { return m_totalsCheck.get(); }

    // Who is logged in and with which rights (changed() on every login).
    Operators& operators() { return m_operators; }
    // The parameter table shown (CurrentParaTable) and HeadTypeNames.
    ParamTableState& paramTables() { return m_paramTables; }
    // The parameter pane's tables and grid (exists once start() has opened
    // the databases).
    ParamEditor* paramEditor() { return m_paramEditor.get(); }
    // TicketQueryValid and TicketTypeNames.
    TicketQueryState& ticketQuery() { return m_ticketQuery; }
    // Serial of the last ticket handed to decoding (String slot 2).
    QString LastTicketSerial() const;

    // --- signal monitor -------------------------------------------------
    // MonitorOn: while set, every line the send tick writes and every line
    // received (raw, before any check) goes to the monitor's sink, with the
    // time stamp MonitorTimeStamp. Cleared at start.
    enum class MonitorDirection { Received, Sent };
    using MonitorSink = std::function<void(MonitorDirection, const QString& timeStamp, const QString& line)>;
    bool MonitorOn() const { return m_monitorOn; }
    void setMonitorOn(bool on) { m_monitorOn = on; }
    // The window that shows the lines; an empty sink takes nothing.
    void setMonitorSink(MonitorSink sink) { m_monitorSink = std::move(sink); }

Q_SIGNALS:
    // startTickets() has made the ticket intake and started the link.
    void ticketsReady();

private:
    void monitorLine(MonitorDirection direction, const QString& line);

    // A step whose module is not part of this build yet; named for the step
    // it will hold, it does nothing until then.
    void SetupTicketPane();
    void registerHandlers();

    QString m_dataDir;
    UiServices& m_ui;
    DialogServices m_dialogs;
    SilentUiServices m_peerUi; // messages caused by the forwarding peer go to the log
    Clock& m_clock;
    Timing m_timing;
    Settings m_settings;
    StatusPanes m_panes;
    db::DataBaseRelated m_databases;
    PortCounts m_counts;
    Operators m_operators;
    ParamTableState m_paramTables;
    TicketQueryState m_ticketQuery;
    std::unique_ptr<SwitchLink> m_link;
    std::unique_ptr<SwitchClock> m_switchClock;
    std::unique_ptr<TrafficWatch> m_watch;
    std::unique_ptr<TicketIntake> m_tickets;
    std::unique_ptr<TicketForwarder> m_forwarder;
    std::unique_ptr<AlertWatch> m_alerts;
    std::unique_ptr<KeptTotalsCheck> m_totalsCheck;
    std::unique_ptr<ParamEditor> m_paramEditor;
    std::unique_ptr<SwitchServices> m_services;
    bool m_startedBeforeWindow = false;
    bool m_started = false;
    bool m_monitorOn = false;
    MonitorSink m_monitorSink;
};

} // namespace quorvel
