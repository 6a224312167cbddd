#include "ui/MainWindow.h"

#include "Session.h"
#include "app/Log.h"
#include "app/StatusPanes.h"
#include "app/UiServices.h"
#include "ui/monitor/WatchPane.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace quorvel::ui {

MainWindow::MainWindow(Session& session, UiServices& ui, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quorvel程控电话交换机管理系统"));
    buildPanes();
    // Start-up step 6: the ribbon's images, the ribbon, the status bar.
    LoadRibbonImages();
    BuildRibbon();
    buildStatusBar();
    // F11 opens the signal monitor whichever control has the focus.
    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    f11->setContext(Qt::WindowShortcut);
    connect(f11, &QShortcut::activated, this, &MainWindow::openSignalMonitor);
}

void MainWindow::buildPanes()
{
    m_panes = new QStackedWidget(this);
    m_panes->setObjectName(QStringLiteral("panes"));
    // The traffic watch is the default pane.
    m_panes->addWidget(new WatchPane(m_session.watch(), m_panes));
    setCentralWidget(m_panes);
}

void MainWindow::LoadRibbonImages()
{
    // The command icons come with the ribbon, which is not part of this build
    // yet: the watch pane is the only pane, and nothing needs a command.
}

void MainWindow::BuildRibbon()
{
    // See LoadRibbonImages: the 22 commands arrive with the ribbon.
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
    m_session.saveOnClose();
    event->accept();
}

} // namespace quorvel::ui

namespace quorvel::ui {

void MainWindow::openSignalMonitor()
{
    // The signal monitor window (frmSignalMonitor) is not part of this build
    // yet; F11 is already routed here so that it only needs filling in.
    qCInfo(lcApp) << "F11: the signal monitor is not built yet";
}

} // namespace quorvel::ui
