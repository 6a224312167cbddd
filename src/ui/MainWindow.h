#pragma once

#include <QMainWindow>

class QLabel;
class QStackedWidget;

namespace quorvel {
class Session;
class UiServices;
} // namespace quorvel

namespace quorvel::ui {

// frmMain: the main window. Its panes lie on top of one another below the
// command bar; the status bar shows the panes of StatusPanes.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Session& session, UiServices& ui, QWidget* parent = nullptr);

    // Ends the program without the exit question (SIGTERM, SIGINT): the state
    // that closing saves is saved all the same.
    void closeWithoutAsking();

    QLabel* statusPane(int pane) const { return m_paneLabels.value(pane); }
    void openSignalMonitor();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadRibbonImages();
    void BuildRibbon();
    void buildStatusBar();
    void buildPanes();

    Session& m_session;
    UiServices& m_ui;
    QStackedWidget* m_panes = nullptr;
    QList<QLabel*> m_paneLabels;
    bool m_closeConfirmed = false;
};

} // namespace quorvel::ui
