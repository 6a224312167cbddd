#pragma once

#include <QGroupBox>

class QAction;
class QMenu;
class QTableView;

namespace quorvel {
class TrafficWatch;
}

namespace quorvel::ui {

class FlexGridModel;

// grpWatch, "话务监控": the traffic watch pane. The legend of the four state
// colours, the trunk and extension grids side by side, the call overview
// under them and the newest tickets filling the rest. The views only show
// the watch's core grids; every state lives in TrafficWatch.
class WatchPane : public QGroupBox {
    Q_OBJECT
public:
    explicit WatchPane(TrafficWatch& watch, QWidget* parent = nullptr);
    ~WatchPane() override;

    QTableView* gridView(int index) const;
    FlexGridModel* gridModel(int index) const;
    // "清除话单显示" of the newest-tickets grid's menu "显示缓冲话单管理".
    QAction* clearTicketsAction() const { return m_clearTickets; }
    QMenu* ticketsMenu() const { return m_ticketsMenu; }

private:
    QWidget* buildLegend();
    QTableView* buildView(int index);
    void applyFormat(int index);

    TrafficWatch& m_watch;
    QTableView* m_views[4] = {};
    FlexGridModel* m_models[4] = {};
    QMenu* m_ticketsMenu = nullptr;
    QAction* m_clearTickets = nullptr;
};

} // namespace quorvel::ui
