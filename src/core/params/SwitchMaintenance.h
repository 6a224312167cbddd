#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace quorvel {

class ParamTableHost;

// The exchange's one-shot maintenance commands, reached from the drop-down
// button of the system parameters' toolbar: each is confirmed by its
// question, sent as one line, and answered by nothing the program waits for.
namespace maintenance {

struct Command {
    QString name; // the menu entry and the button's caption
    QString line;
    QString question;
    // Rewrites the exchange's parameters: the program offers to read the
    // system parameters again afterwards.
    bool initialises = false;
};

// "出厂初始化", "一般初始化", "主机复位", "主机话单清空", "主机弹编初始化", in menu order.
const std::vector<Command>& commands();
QStringList names();
const Command* find(const QString& name);
// The caption of the button when String slot 3 holds nothing.
QString defaultName();

// RunMaintenanceCommand: a name not in the table does nothing. While the
// link is down the command is refused with a message (a maintenance command
// must not go out later, when nobody expects it). Otherwise the question is
// asked (Yes / No); only Yes queues the line. After an initialisation that
// was sent, rereadTables (when given) is offered. Returns whether the line
// was queued.
bool RunMaintenanceCommand(
    ParamTableHost& host, const QString& name, const std::function<void()>& rereadTables);

} // namespace maintenance

} // namespace quorvel
