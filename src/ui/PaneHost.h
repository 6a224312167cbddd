#pragma once

#include <QHash>
#include <QStackedWidget>
#include <functional>

namespace quorvel::ui {

// The panes below the ribbon (grpWatch, grpPara, grpTicket), on top of one
// another: exactly one is visible. A pane registers itself once under its
// name; a ribbon command shows it by that name.
class PaneHost : public QStackedWidget {
    Q_OBJECT
public:
    // The names the main window's commands show.
    static constexpr const char* kWatch = "grpWatch";
    static constexpr const char* kPara = "grpPara";
    static constexpr const char* kTicket = "grpTicket";

    explicit PaneHost(QWidget* parent = nullptr);

    // Adds a pane (the host takes it); `onShow` runs every time a command
    // shows it, even when it was already visible. A second pane under the
    // same name replaces the first.
    void registerPane(const QString& id, QWidget* pane, std::function<void()> onShow = {});
    // Shows the pane and hides the others; false (and nothing changes) when
    // no pane has that name.
    bool showPane(const QString& id);
    bool hasPane(const QString& id) const { return m_panes.contains(id); }
    QWidget* pane(const QString& id) const { return m_panes.value(id).widget; }
    // The name of the pane shown; empty when none is registered.
    QString currentPaneId() const;

Q_SIGNALS:
    void paneShown(const QString& id);

private:
    struct Entry {
        QWidget* widget = nullptr;
        std::function<void()> onShow;
    };
    QHash<QString, Entry> m_panes;
};

} // namespace quorvel::ui
