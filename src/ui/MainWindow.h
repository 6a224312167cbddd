#pragma once

#include "backup/BackupToolStarter.h"
#include "commands/CommandId.h"
#include "ui/signalmonitor/SignalMonitorWindow.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace quorvel {
class CommandMap;
class Session;
class UiServices;
} // namespace quorvel

namespace quorvel::ui {

class PaneHost;
class PreparedIcons;
class Ribbon;

// frmMain: the main window. The ribbon is drawn from the command map; the
// panes (grpWatch, grpPara, grpTicket) lie on top of one another below it,
// one visible; the status bar shows the panes of StatusPanes.
//
// Other modules plug in without touching this class, as the services'
// commands do (registerServiceCommands):
//   window.panes().registerPane(PaneHost::kTicket, pane, onShow);
//   window.commands().setHandler(CommandId::QuickGrade, [services] { ... });   // or add(Command{...})
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Session& session, UiServices& ui, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Ends the program without the exit question (SIGTERM, SIGINT, the
    // backup tool taking over): the state that closing saves is saved all
    // the same.
    void closeWithoutAsking();

    QLabel* statusPane(int pane) const { return m_paneLabels.value(pane); }
    QLabel* clockPane() const { return m_clock; }
    CommandMap& commands() { return *m_commands; }
    PaneHost& panes() { return *m_panes; }
    Ribbon* ribbon() const { return m_ribbon; }
    SignalMonitorWindow* signalMonitor() const { return m_monitor; }

    // The ribbon's execute event.
    void RunRibbonCommand(CommandId id);
    // F11, from any control of the window.
    void openSignalMonitor();

    // Hides the parameter grid's edit box (txtInput) before every command;
    // the grid editor sets it.
    void setEditBoxHider(std::function<void()> hide) { m_hideEditBox = std::move(hide); }
    // How the backup tool is started (tests replace it).
    void setBackupStarter(backup::ProgramStarter start) { m_startBackup = std::move(start); }

Q_SIGNALS:
    // The window has closed for good: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadRibbonImages();
    void BuildRibbon();
    void buildStatusBar();
    void buildPanes();
    // 话单管理's pane, made when first shown, once the session has opened bill.db.
    void registerTicketPane();
    void bindCommands();
    void showReady();
    // A parameter table's command: CurrentParaTable, grpPara with the
    // caption of the table in the editor's registry, then the pane's own
    // display routine.
    void showParamTable(int table);
    void showPaneOrReady(const QString& id);
    void login();
    void about();
    void permissions();
    void startBackup();
    // Another operator (or the same with other rights): what the operator
    // may no longer run closes — the panes, the windows and the link job of
    // those commands.
    void operatorChanged();

    Session& m_session;
    UiServices& m_ui;
    // The ribbon's own icons, drawn beside the building of the window.
    std::unique_ptr<PreparedIcons> m_icons;
    CommandMap* m_commands = nullptr;
    Ribbon* m_ribbon = nullptr;
    PaneHost* m_panes = nullptr;
    QList<QLabel*> m_paneLabels;
    QLabel* m_clock = nullptr;
    QTimer* m_clockTimer = nullptr;
    QPointer<SignalMonitorWindow> m_monitor;
    std::function<void()> m_hideEditBox;
    backup::ProgramStarter m_startBackup = backup::startDetachedProgram;
    bool m_closeConfirmed = false;
    // The windows shown on behalf of a command, with that command.
    QList<QPair<QPointer<QWidget>, CommandId>> m_commandWindows;
    // The command on whose behalf the running link job was started.
    CommandId m_jobCommand = CommandId::None;
};

// The icon of a command: our own drawing (":/icons/<name>.svg"), else the
// desktop theme's icon of that name; an empty icon when neither exists.
QIcon commandIcon(const QString& name);

} // namespace quorvel::ui
