#pragma once

#include "commands/CommandId.h"
#include "operators/Right.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quorvel {

class Operators;
class UiServices;

// One ribbon command: where it sits, what it shows, the right it needs and
// what it does. The ribbon is drawn from these rows in their order.
struct Command {
    CommandId id = CommandId::None;
    QString caption;
    QString toolTip;
    QString tab;
    QString group;
    int groupId = 0;               // the group's number on the ribbon
    std::optional<Right> right;    // nothing: every operator may run it
    QString icon;                  // icon name (":/icons/<icon>.svg", then the theme)
    int paramTable = 0;            // the parameter table it shows (0: none)
    std::function<void()> handler; // nothing yet: the command only shows "就绪"
};

// The command map of the main window: every ribbon command by id, and
// RunRibbonCommand, the one way a command is run. Adding a command is
// adding a row; the ribbon follows changed().
class CommandMap : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSaveCommand = "CC0907";

    using Send = std::function<void(const QString& line)>;
    using Hook = std::function<void()>;

    enum class RunResult { Ran, NotBuilt, Refused, Unknown };

    CommandMap(Operators& operators, UiServices& ui, Send send, QObject* parent = nullptr);

    // Appends a command, or replaces the one with the same id in its place.
    void add(Command command);
    // Gives an existing command its handler; false when there is no such id.
    bool setHandler(CommandId id, std::function<void()> handler);
    bool remove(CommandId id);

    const QList<Command>& commands() const { return m_commands; }
    const Command* find(CommandId id) const;
    // The tabs in order of their first command, and a tab's groups likewise.
    QStringList tabs() const;
    QStringList groups(const QString& tab) const;
    QList<const Command*> commandsIn(const QString& tab, const QString& group) const;

    // Run before every command, before anything else (the grid editor's
    // edit box is hidden here).
    void setBeforeEveryCommand(Hook hook) { m_before = std::move(hook); }
    // Run for a command without a handler (the idle text "就绪").
    void setNotBuilt(Hook hook) { m_notBuilt = std::move(hook); }
    // The title of the warning box.
    void setTitle(QString title) { m_title = std::move(title); }

    // The ribbon's execute event: hides the edit box and queues "CC0907"
    // for every command; then a guarded command whose right the operator
    // lacks shows the rights warning and does nothing else; then the
    // command's handler runs.
    RunResult RunRibbonCommand(CommandId id);

    // The command whose handler is running (None between commands): what a
    // pane or a window shown now was shown for.
    CommandId runningCommand() const { return m_running; }
    // Whether the operator logged in may run the command now: it needs no
    // right, or the operator holds it. None (shown by no command, like the
    // watch pane at start) needs no right; an id not in the map is refused.
    bool permits(CommandId id) const;

    static QString rightsWarning();

Q_SIGNALS:
    void changed();
    void commandRun(quorvel::CommandId id, quorvel::CommandMap::RunResult result);

private:
    Operators& m_operators;
    UiServices& m_ui;
    Send m_send;
    Hook m_before;
    Hook m_notBuilt;
    QString m_title;
    QList<Command> m_commands;
    CommandId m_running = CommandId::None;
};

// The 22 commands of the main window's ribbon, in their order, without
// handlers: the main window gives them theirs. The parameter commands name
// the table they show; its caption comes from the table.
QList<Command> standardCommands();

} // namespace quorvel
