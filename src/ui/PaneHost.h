#pragma once

#include "commands/CommandId.h"

#include <QHash>
#include <QStackedWidget>
#include <functional>

namespace quorvel {
class CommandMap;
}

namespace quorvel::ui {

// How a pane runs the work of one of its controls (a toolbar button, an
// edit): through its host, which refuses the work once the pane has been
// closed or its operator may no longer run the command that showed it.
// True when the work ran.
using PaneGate = std::function<bool(const std::function<void()>& work)>;

// The panes below the ribbon (grpWatch, grpPara, grpTicket), on top of one
// another: exactly one is visible. A pane registers itself once under its
// name; a ribbon command shows it by that name, and the host remembers which
// command that was: the pane and its controls stay open only while the
// operator logged in may run that command.
class PaneHost : public QStackedWidget {
    Q_OBJECT
public:
    // The names the main window's commands show.
    static constexpr const char* kWatch = "grpWatch";
    static constexpr const char* kPara = "grpPara";
    static constexpr const char* kTicket = "grpTicket";

    explicit PaneHost(QWidget* parent = nullptr);

    // The command map that says which command is showing a pane and whether
    // the operator may still run it. Without one every pane stays open.
    void setCommands(const CommandMap* commands) { m_commands = commands; }

    // Adds a pane (the host takes it); `onShow` runs every time a command
    // shows it, even when it was already visible; `onClose` runs when the
    // pane is closed because the operator lost the right of its command. A
    // second pane under the same name replaces the first.
    void registerPane(const QString& id, QWidget* pane, std::function<void()> onShow = {},
        std::function<void()> onClose = {});
    // Adds a pane that is made only when it is first shown or asked for
    // (pane()): `make` builds it and registers it under id with
    // registerPane. Until then it costs nothing at start.
    void registerPaneMaker(const QString& id, std::function<void()> make);
    // Shows the pane (enabled again if it had been closed) and hides the
    // others, remembering commandInCharge() as the command that showed it;
    // false (and nothing changes) when no pane has that name.
    bool showPane(const QString& id);
    bool hasPane(const QString& id) const { return m_panes.contains(id); }
    // The pane, made now if it was registered by its maker only.
    QWidget* pane(const QString& id);
    // Whether the pane has been made.
    bool isMade(const QString& id) const { return m_panes.value(id).widget != nullptr; }
    // The name of the pane shown; empty when none is registered.
    QString currentPaneId() const;
    // The command that last showed the pane (None: none, like the watch pane
    // at start).
    CommandId shownBy(const QString& id) const { return m_panes.value(id).shownBy; }
    bool isClosed(const QString& id) const { return m_panes.value(id).closed; }

    // Whether a control of the pane may act now: the pane exists, has not
    // been closed, and the operator may run the command that showed it. A
    // refusal is logged.
    bool mayAct(const QString& id) const;
    // Runs the work of a control of the pane when mayAct; while it runs,
    // actingPane() names the pane. False (nothing ran) when refused.
    bool act(const QString& id, const std::function<void()>& work);
    // The gate a pane's controls go through.
    PaneGate gate(const QString& id);
    // The pane whose control's work is running (empty between works).
    QString actingPane() const { return m_acting; }
    // The command on whose behalf work runs now: the command running, else
    // the one that showed the pane whose control is acting; None for neither.
    CommandId commandInCharge() const;

    // After a change of operator: every pane whose command the operator may
    // no longer run is closed (its onClose runs, it is disabled, no control
    // of it acts until a command shows it again); when the one on screen is
    // among them, `fallback` is shown instead. Returns the names closed.
    QStringList closeRefusedPanes(const QString& fallback);

Q_SIGNALS:
    void paneShown(const QString& id);
    void paneClosed(const QString& id);

private:
    struct Entry {
        QWidget* widget = nullptr;
        QWidget* page = nullptr;    // the scroll area the widget lies in
        std::function<void()> make; // while widget is not made yet
        std::function<void()> onShow;
        std::function<void()> onClose;
        CommandId shownBy = CommandId::None;
        bool closed = false;
    };
    bool permitted(const Entry& e) const;
    // The entry of id with its pane made; nullptr when there is none.
    Entry* made(const QString& id);
    void show(Entry& e, const QString& id, CommandId command);

    QHash<QString, Entry> m_panes;
    const CommandMap* m_commands = nullptr;
    QString m_acting;
};

} // namespace quorvel::ui
