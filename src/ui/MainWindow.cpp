#include "ui/MainWindow.h"

#include "Session.h"
#include "app/Clock.h"
#include "app/Log.h"
#include "app/StatusPanes.h"
#include "app/UiServices.h"
#include "backup/BackupAccessCode.h"
#include "commands/CommandMap.h"
#include "link/JobRunner.h"
#include "link/SwitchLink.h"
#include "operators/Operators.h"
#include "params/ParamEditor.h"
#include "ui/ChineseLocale.h"
#include "ui/PaneHost.h"
#include "ui/about/AboutDialog.h"
#include "ui/alerts/AlertsDialog.h"
#include "ui/monitor/WatchPane.h"
#include "ui/operators/LoginDialog.h"
#include "ui/operators/PermissionDialog.h"
#include "ui/params/BatchForms.h"
#include "ui/params/ExtForms.h"
#include "ui/params/ParameterPane.h"
#include "ui/params/PortTableForms.h"
#include "ui/ribbon/DeferredIcon.h"
#include "ui/ribbon/Ribbon.h"
#include "ui/services/ServiceCommands.h"
#include "ui/setup/CommSetupDialog.h"
#include "ui/signalmonitor/SignalMonitorWindow.h"
#include "ui/tickets/TicketPane.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

// Resources of a static library are registered by hand.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace quorvel::ui {

namespace {

QString ownIconPath(const QString& name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

} // namespace

QIcon commandIcon(const QString& name)
{
    const QString own = ownIconPath(name);
    if (QFile::exists(own))
        return deferredIcon(own);
    return QIcon::fromTheme(name);
}

MainWindow::MainWindow(Session& session, UiServices& ui, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_ui(ui)
{
    initIconResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quorvel程控电话交换机管理系统"));
    m_commands = new CommandMap(
        session.operators(), ui, [this](const QString& line) { m_session.link().SendCommand(line); }, this);
    m_commands->setTitle(windowTitle());
    m_commands->setBeforeEveryCommand([this] {
        if (m_hideEditBox)
            m_hideEditBox();
    });
    m_commands->setNotBuilt([this] { showReady(); });
    // The ribbon's icons are drawn on a thread of their own, in the order
    // of the ribbon (the first tab's first), while the window is built.
    QList<Command> commands = standardCommands();
    QStringList iconPaths;
    for (const Command& c : std::as_const(commands)) {
        const QString own = ownIconPath(c.icon);
        if (!c.icon.isEmpty() && !iconPaths.contains(own) && QFile::exists(own))
            iconPaths << own;
    }
    m_icons = std::make_unique<PreparedIcons>(iconPaths, QSize(Ribbon::kIconSize, Ribbon::kIconSize));
    for (Command& c : commands)
        m_commands->add(std::move(c));
    bindCommands();

    buildPanes();
    registerExtForms(m_session.dialogs(), this);
    registerPortTableForms(m_session.dialogs(), this);
    registerBatchForms(m_session.dialogs(), this);
    // The ribbon's images, the ribbon, the status bar.
    LoadRibbonImages();
    BuildRibbon();
    buildStatusBar();
    connect(m_commands, &CommandMap::changed, this, &MainWindow::BuildRibbon);

    // What a command shows or starts stays only while the operator logged in
    // may run that command.
    connect(&m_session.operators(), &Operators::changed, this, &MainWindow::operatorChanged);
    connect(&m_session.link().jobs(), &JobRunner::started, this,
        [this] { m_jobCommand = m_panes->commandInCharge(); });
    QCoreApplication::instance()->installEventFilter(this);

    // F11 opens the signal monitor whichever control has the focus.
    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    f11->setContext(Qt::WindowShortcut);
    connect(f11, &QShortcut::activated, this, &MainWindow::openSignalMonitor);
}

MainWindow::~MainWindow()
{
    QCoreApplication::instance()->removeEventFilter(this);
    delete m_monitor;
}

void MainWindow::buildPanes()
{
    auto* central = new QWidget(this);
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    m_ribbon = new Ribbon(central);
    // The ribbon knows its buttons by number; here they become commands.
    connect(m_ribbon, &Ribbon::commandTriggered, this,
        [this](int number) { RunRibbonCommand(commandFromNumber(number)); });
    m_panes = new PaneHost(central);
    m_panes->setCommands(m_commands);
    lay->addWidget(m_ribbon);
    lay->addWidget(m_panes, 1);
    setCentralWidget(central);
    // The traffic watch is the pane shown at start.
    m_panes->registerPane(QString::fromLatin1(PaneHost::kWatch), new WatchPane(m_session.watch(), m_panes));
    m_panes->showPane(QString::fromLatin1(PaneHost::kWatch));

    // The other panes are made when first shown: the start builds (and
    // reads) only what its first screen needs.
    // The ticket management pane; 话单管理 shows it with today's dates. It
    // reads bill.db, which the session opens once the window has shown.
    if (m_session.ticketsStarted())
        registerTicketPane();
    else
        connect(&m_session, &Session::ticketsReady, this, &MainWindow::registerTicketPane);

    // The parameter pane: one grid for every parameter table; a table's
    // command shows it with that table.
    if (ParamEditor* editor = m_session.paramEditor()) {
        m_panes->registerPaneMaker(QString::fromLatin1(PaneHost::kPara), [this, editor] {
            auto* para = new ParameterPane(
                *editor, [this] { return m_session.MonitorOn(); }, m_panes);
            m_panes->registerPane(
                QString::fromLatin1(PaneHost::kPara), para,
                [this, para] { para->showTable(m_session.paramTables().CurrentParaTable()); },
                [para] { para->withdraw(); });
            para->setActionGate(m_panes->gate(QString::fromLatin1(PaneHost::kPara)));
            setEditBoxHider([para] {
                para->ShowEditBox(false);
                para->ShowHeadTypeCombo(false);
            });
        });
    }
}

void MainWindow::registerTicketPane()
{
    m_panes->registerPaneMaker(QString::fromLatin1(PaneHost::kTicket), [this] {
        auto* tickets = new TicketPane(m_session, m_panes);
        // Closed for rights, its running read stops with it.
        m_panes->registerPane(
            QString::fromLatin1(PaneHost::kTicket), tickets, [tickets] { tickets->setDatesToToday(); },
            [tickets] { tickets->cancelWork(); });
        tickets->setActionGate(m_panes->gate(QString::fromLatin1(PaneHost::kTicket)));
    });
}

void MainWindow::LoadRibbonImages()
{
    // The icons are compiled in (src/ui/icons); nothing is read from disk.
    // A command whose icon is missing keeps working without one.
}

void MainWindow::BuildRibbon()
{
    const int tab = m_ribbon->currentTab();
    m_ribbon->clear();
    for (const Command& c : m_commands->commands())
        m_ribbon->addButton(c.tab, c.group, commandNumber(c.id), c.caption, c.toolTip,
            QFile::exists(ownIconPath(c.icon)) ? m_icons->icon(ownIconPath(c.icon)) : commandIcon(c.icon));
    // "开始" at start; a rebuild keeps the tab the operator is on.
    m_ribbon->setCurrentTab(tab > 0 && tab < m_ribbon->tabCount() ? tab : 0);
}

void MainWindow::buildStatusBar()
{
    StatusPanes& panes = m_session.panes();
    auto* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    static const char* const ids[StatusPanes::kCount]
        = { "pane8000", "pane8001", "pane8002", "pane8003", "pane0" };
    for (int i = 0; i < StatusPanes::kCount; ++i) {
        auto* label = new QLabel(panes.text(StatusPanes::Pane(i)), bar);
        label->setObjectName(QString::fromLatin1(ids[i]));
        label->setMinimumWidth(i == StatusPanes::Idle ? 80 : 160);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i == StatusPanes::Idle)
            bar->addWidget(label, 1);
        else
            bar->addWidget(label);
        m_paneLabels.append(label);
    }
    connect(&panes, &StatusPanes::changed, this, [this](int pane, const QString& text) {
        if (QLabel* l = m_paneLabels.value(pane))
            l->setText(text);
    });
    // The PC's date and time, at the right end.
    m_clock = new QLabel(bar);
    m_clock->setObjectName(QStringLiteral("statusClock"));
    m_clock->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addPermanentWidget(m_clock);
    auto tick = [this] { m_clock->setText(displayDateTime(m_session.clock().now())); };
    tick();
    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, tick);
    m_clockTimer->start();
}

void MainWindow::bindCommands()
{
    CommandMap& c = *m_commands;
    // A parameter command shows its table once the table is in the editor's
    // registry; until then it has no handler and shows "就绪".
    if (const ParamEditor* editor = m_session.paramEditor()) {
        const QList<Command> commands = c.commands();
        for (const Command& command : commands) {
            const int table = command.paramTable;
            if (table != 0 && editor->table(table))
                c.setHandler(command.id, [this, table] { showParamTable(table); });
        }
    }
    c.setHandler(
        CommandId::TrafficWatch, [this] { m_panes->showPane(QString::fromLatin1(PaneHost::kWatch)); });
    c.setHandler(CommandId::CommSetup, [this] { CommSetupDialog::openCommSetup(m_session, this); });
    c.setHandler(CommandId::Login, [this] { login(); });
    c.setHandler(
        CommandId::TicketManage, [this] { showPaneOrReady(QString::fromLatin1(PaneHost::kTicket)); });
    c.setHandler(CommandId::About, [this] { about(); });
    c.setHandler(CommandId::Exit, [this] { close(); });
    c.setHandler(CommandId::Permissions, [this] { permissions(); });
    c.setHandler(CommandId::BackupRestore, [this] { startBackup(); });
    registerServiceCommands(c, m_session, this);
    c.setHandler(CommandId::CallAlerts, [this] { showAlertsDialog(m_session, this); });
}

void MainWindow::RunRibbonCommand(CommandId id)
{
    m_commands->RunRibbonCommand(id);
}

void MainWindow::showReady()
{
    m_session.panes().setText(StatusPanes::Idle, QStringLiteral("就绪"));
}

void MainWindow::showParamTable(int table)
{
    const QString id = QString::fromLatin1(PaneHost::kPara);
    const ParamEditor* editor = m_session.paramEditor();
    const ParamTable* shown = editor ? editor->table(table) : nullptr;
    if (!m_panes->hasPane(id) || !shown) {
        showReady();
        return;
    }
    m_session.paramTables().setCurrentParaTable(table);
    if (auto* box = qobject_cast<QGroupBox*>(m_panes->pane(id)))
        box->setTitle(shown->caption());
    // The pane's onShow is the table's display routine; it reads
    // CurrentParaTable.
    m_panes->showPane(id);
}

void MainWindow::showPaneOrReady(const QString& id)
{
    if (!m_panes->showPane(id))
        showReady();
}

void MainWindow::login()
{
    LoginDialog dialog(m_session.operators(), m_session.databases().switchDb(), m_ui, this);
    dialog.exec();
    if (!dialog.sRet().isEmpty())
        m_session.panes().setText(StatusPanes::Operator, dialog.sRet());
}

void MainWindow::about()
{
    AboutDialog dialog(windowTitle(), this);
    dialog.exec();
}

void MainWindow::permissions()
{
    PermissionDialog dialog(m_session.operators(), m_session.databases().switchDb(), m_ui, this);
    dialog.exec();
}

void MainWindow::startBackup()
{
    const QString code = backup::backupAccessCode(m_session.dataDir());
    if (backup::StartBackupTool(m_ui, QCoreApplication::applicationDirPath(), code, m_startBackup)) {
        qCInfo(lcApp) << "backup tool started: ending";
        closeWithoutAsking();
    }
}

void MainWindow::operatorChanged()
{
    // A link job of a command the operator may no longer run sends nothing
    // more.
    JobRunner& jobs = m_session.link().jobs();
    if (jobs.busy() && !m_commands->permits(m_jobCommand)) {
        qCInfo(lcApp).noquote() << "job" << jobs.currentCaption()
                                << "cancelled: the operator may not run command" << m_jobCommand;
        jobs.cancel();
    }
    // Its windows close (a modal one's exec returns), the last ones first.
    const QList<QPair<QPointer<QWidget>, CommandId>> windows = m_commandWindows;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget* w = it->first;
        if (w && w->isVisible() && !m_commands->permits(it->second)) {
            qCInfo(lcApp).noquote() << "window" << w->objectName()
                                    << "closed: the operator may not run command" << it->second;
            w->close();
        }
    }
    // Its panes close; the traffic watch, open to everyone, takes the place
    // of the one on screen.
    m_panes->closeRefusedPanes(QString::fromLatin1(PaneHost::kWatch));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Every window shown while a command (or a control of a pane a command
    // showed) is at work belongs to that command.
    if (event->type() == QEvent::Show && watched->isWidgetType() && watched != this) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow()) {
            m_commandWindows.removeIf(
                [w](const QPair<QPointer<QWidget>, CommandId>& e) { return !e.first || e.first == w; });
            if (const CommandId command = m_panes->commandInCharge(); command != CommandId::None)
                m_commandWindows.append({ w, command });
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::openSignalMonitor()
{
    if (!m_monitor)
        m_monitor = new SignalMonitorWindow(m_session, this);
    m_monitor->open();
}

void MainWindow::closeWithoutAsking()
{
    m_closeConfirmed = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closeConfirmed) {
        const MsgAnswer a = m_ui.messageBox(
            MsgIcon::Question, windowTitle(), QStringLiteral("确定退出系统吗？"), MsgButtons::OkCancel);
        if (a != MsgAnswer::Ok) {
            event->ignore();
            return;
        }
    }
    if (m_monitor)
        m_monitor->close();
    // Every window of ours goes with this one (the progress window too): none
    // is left on screen, or keeps the program running, once it has closed.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            child->hide();
    }
    m_session.saveOnClose();
    event->accept();
    Q_EMIT closed();
}

} // namespace quorvel::ui
