#include "Session.h"

#include "alerts/AlertWatch.h"
#include "app/Conversions.h"
#include "app/Log.h"
#include "link/SwitchLink.h"
#include "monitor/TrafficWatch.h"
#include "params/ParamEditor.h"
#include "params/PortByCode.h"
#include "params/SwitchClock.h"
#include "params/SysParaCounts.h"
#include "services/SwitchServices.h"
#include "tickets/KeptTotalsCheck.h"
#include "tickets/TicketForwarder.h"
#include "tickets/TicketIntake.h"

#include <QDir>
#include <QTimer>

namespace quorvel {

Session::Session(QString dataDir, UiServices& ui, Clock& clock, Timing timing, QObject* parent)
    : QObject(parent)
    , m_dataDir(std::move(dataDir))
    , m_ui(ui)
    , m_clock(clock)
    , m_timing(timing)
    , m_settings(m_dataDir)
{
    m_link = std::make_unique<SwitchLink>(m_settings, m_clock, m_timing, m_ui, m_panes, m_dataDir);
    m_switchClock
        = std::make_unique<SwitchClock>(m_clock, [this](const QString& l) { m_link->SendCommand(l); });
    m_watch = std::make_unique<TrafficWatch>();
    connect(&m_operators, &Operators::changed, this,
        [this](const CurrentOperator& op) { m_panes.setText(StatusPanes::Operator, operatorPaneText(op)); });

    // The signal monitor sees every line both ways while MonitorOn is set.
    m_link->setReceivedLineHook(
        [this](const QString& line) { monitorLine(MonitorDirection::Received, line); });
    m_link->setSentLineHook([this](const QString& line) { monitorLine(MonitorDirection::Sent, line); });
}

void Session::monitorLine(MonitorDirection direction, const QString& line)
{
    if (m_monitorOn && m_monitorSink)
        m_monitorSink(direction, MonitorTimeStamp(m_clock), line);
}

Session::~Session()
{
    // Modules holding database connections go before the connections close.
    m_services.reset();
    m_totalsCheck.reset();
    m_paramEditor.reset();
    m_forwarder.reset();
    m_tickets.reset();
    m_alerts.reset(); // checks the tickets still waiting
    m_link.reset();
    m_databases.close();
}

bool Session::start()
{
    return startBeforeWindow() && startTickets();
}

bool Session::startBeforeWindow()
{
    if (m_startedBeforeWindow)
        return true;

    // A log file that cannot be written is told in the status bar once.
    showFileLogProblem(m_panes);

    // The name tables are built with their modules; no parameter table is
    // on screen yet.
    m_paramTables.setCurrentParaTable(0);

    // Switch.db, with the version and structure checks (and, when it is not
    // of this version, bill.db with it: see DataBaseRelated::openSwitch). A
    // refused file (newer, damaged) or a failed upgrade ends the program
    // before the link is ever started.
    if (m_databases.openSwitch(m_dataDir, m_ui) != db::DataBaseRelated::OpenResult::Ok)
        return false;

    // Port counts and code length.
    LoadSysParaCounts(m_databases.switchDb(), m_counts);

    // The default operator and its rights; the operator pane follows.
    m_operators.LoadDefaultOperator(m_databases.switchDb());

    // The command bar and status bar are the window's (the status texts
    // live in m_panes from construction).

    // Traffic watch grids and ExtCodeByPort.
    m_watch->InitWatchGrids(m_databases.switchDb());

    m_ticketQuery.setTicketQueryValid(false);

    auto send = [this](const QString& l) { m_link->SendCommand(l); };
    m_forwarder = std::make_unique<TicketForwarder>(
        m_settings, m_panes, send,
        // A number from the peer that names no extension is logged, not put
        // in a message box: a modal box inside the receive tick would hold
        // the link (and every ticket) until somebody clicks it away.
        [this](const QString& code) {
            return PortByCode(m_databases.switchDb(), m_peerUi, m_counts, code, 65535);
        },
        TicketForwarder::systemTransports(m_dataDir));

    // The parameter tables and their grid.
    ParamTableContext context;
    context.counts = &m_counts;
    context.extCodes = &m_watch->extCodes();
    context.settings = &m_settings;
    context.destChanged = [this] {
        if (m_tickets)
            m_tickets->destinations().destChanged();
    };
    context.syncSwitchClock = [this] { m_switchClock->SyncSwitchClock(); };
    context.setExtCode
        = [this](int port, const QString& code) { m_watch->extCodeTable().setCode(port, code); };
    m_paramEditor = std::make_unique<ParamEditor>(
        ParamTableRegistry::standard(context), m_paramTables, m_databases.switchDb(), m_ui, *m_link, m_clock);
    m_paramEditor->setContext(context);
    m_paramEditor->setDialogs(&m_dialogs);

    // Wake-up calls and transfers.
    m_services = std::make_unique<SwitchServices>(m_databases.switchDb(), m_clock, m_counts, m_ui, *m_link);

    m_startedBeforeWindow = true;
    return true;
}

bool Session::startTickets()
{
    if (m_started)
        return true;
    if (!startBeforeWindow())
        return false;

    // bill.db, with the version and structure checks and the upgrade of an
    // older file; refused, it ends the program before the link is started.
    if (m_databases.openBill(m_dataDir, m_ui) != db::DataBaseRelated::OpenResult::Ok)
        return false;

    // The ticket intake loads its repeat window and the last ticket serial
    // from bill.db when it is made. Its acknowledgements take the lane of
    // what they answer: a ticket's before every other line, a noise line's
    // after them all, so a flood of noise never holds up a ticket.
    auto acknowledge = [this](const QString& ack, TicketIntake::AckKind kind) {
        switch (kind) {
        case TicketIntake::AckKind::Ticket:
            m_link->sendInLane(ack, SendQueue::Lane::Ticket);
            break;
        case TicketIntake::AckKind::BadTicket:
            m_link->sendInLane(ack, SendQueue::Lane::Command);
            break;
        case TicketIntake::AckKind::Noise:
            m_link->sendInLane(ack, SendQueue::Lane::Noise);
            break;
        }
    };
    m_tickets = std::make_unique<TicketIntake>(
        m_databases.billDb(), m_databases.switchDb(), m_settings, m_panes, m_clock, acknowledge);
    m_tickets->setLatestTicketsGrid(&m_watch->latestTickets());
    // Alerts look at a ticket after its transaction and its acknowledgement.
    m_alerts = std::make_unique<AlertWatch>(m_dataDir, m_databases.billDb(), m_panes, m_clock);
    QObject::connect(m_tickets.get(), &TicketIntake::ticketStored, m_alerts.get(),
        [this](const TicketRecord& t) { m_alerts->ticketStored(t); });
    m_tickets->setForwardHook([this](const QString& line) { m_forwarder->ForwardTicketLine(line); });

    registerHandlers();

    // Empty queue and buffer, then open the serial port or start the TCP
    // connection as Long slot 1 says; the ticks start with it.
    m_link->start();

    // Ticket forwarding.
    m_forwarder->RetransSetupInit();

    // The kept ticket totals are recounted once, on a thread of their own,
    // when the first window has long been shown.
    m_totalsCheck = std::make_unique<KeptTotalsCheck>(
        m_databases.billDb(), QDir(m_dataDir).filePath(QString::fromLatin1(db::kBillFileName)));
    if (m_timing.keptTotalsCheckDelaySec >= 0)
        QTimer::singleShot(
            m_timing.keptTotalsCheckDelaySec * 1000, m_totalsCheck.get(), &KeptTotalsCheck::run);

    // The ticket management pane.
    SetupTicketPane();

    m_started = true;
    Q_EMIT ticketsReady();
    qCInfo(lcApp).noquote() << "session started in" << m_dataDir;
    return true;
}

void Session::registerHandlers()
{
    SwitchLink& link = *m_link;
    link.setFirstLinkHook([this] { m_switchClock->SyncSwitchClock(); });
    link.setForwardPollHook([this] { m_forwarder->PollForwardChannel(); });
    link.setForwardConnectHook([this] {
        if (m_forwarder->ForwardChannel() == TicketForwarder::NetworkChannel && !m_forwarder->channelUp())
            m_forwarder->ConnectForwardNetwork();
    });
    link.setForwardReconnectHook([this] { m_forwarder->reconnectIfDown(); });

    link.registerHandler(65, [this](const QString& line) { m_tickets->handleTicketLine(line); });
    link.registerHandler(91, [this](const QString& line) { m_watch->ShowPortStatus(line); });
    link.registerHandler(92, [this](const QString& line) { m_watch->ShowChannelStatus(line); });

    // The parameter tables' report handlers, each table's own.
    m_paramEditor->registerHandlers(link);

    // Wake-up reports and the transfers' answers.
    m_services->registerHandlers(link);
}

QString Session::LastTicketSerial() const
{
    return m_tickets ? m_tickets->LastTicketSerial() : m_settings.read(key::LastTicketSerial);
}

void Session::saveOnClose()
{
    if (m_tickets)
        m_settings.write(key::LastTicketSerial, m_tickets->LastTicketSerial());
    qCInfo(lcApp) << "closing: state saved";
}

void Session::SetupTicketPane()
{
    // The ticket query pane comes with its own module.
}

} // namespace quorvel
