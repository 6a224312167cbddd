/*
 * Runs the exchange's one-shot commands from one fixed table that pairs a menu name with its line
 * and its question. The toolbar takes its menu and caption from the lookups here and passes the
 * chosen name to RunMaintenanceCommand, which finds the row, checks the link, asks and sends. As
 * they all read the same table, a new row there reaches the menu, the lookup and the sending
 * alike.
 */
#include "params/SwitchMaintenance.h"

#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/UiServices.h"
#include "params/ParamTable.h"

#include <QStringList>

namespace quorvel::maintenance {

namespace {

const QString kLinkDown = QStringLiteral("交换机通讯中断，维护命令没有发送。请在通讯恢复后再执行。");
const QString kTicketsLost = QStringLiteral("\n\n注意：交换机中尚未传送到电脑的话单将全部丢失，无法恢复。");
const QString kReread = QStringLiteral("交换机的参数已被初始化。是否重新提取全部综合参数？");

QString title()
{
    return QString::fromUtf8(kProgramTitle);
}

} // namespace

const std::vector<Command>& commands()
{
    // Built on the first call and never changed, so a pointer from find() stays valid while the
    // program runs. The toolbar turns a menu entry's number back into a name by its place in this
    // order.
    static const std::vector<Command> all = {
        { QStringLiteral("出厂初始化"), QStringLiteral("CC3901"),
            QStringLiteral("该操作将把交换机恢复为出厂状态，是否继续？"), true },
        { QStringLiteral("一般初始化"), QStringLiteral("CC3804"),
            QStringLiteral("该操作将对交换机进行一般初始化，是否继续？"), true },
        { QStringLiteral("主机复位"), QStringLiteral("CC3801"),
            QStringLiteral("该操作将中断当前所有通话，将主机状态复位，是否继续？"), false },
        { QStringLiteral("主机话单清空"), QStringLiteral("CC3802"),
            QStringLiteral("该操作将清空交换机存储的话单，是否继续？"), false },
        { QStringLiteral("主机弹编初始化"), QStringLiteral("CC3803"),
            QStringLiteral("该操作将把交换机弹性编码恢复为成出厂状态，是否继续？"), true },
    };
    return all;
}

QStringList names()
{
    QStringList out;
    for (const Command& c : commands())
        out << c.name;
    return out;
}

const Command* find(const QString& name)
{
    for (const Command& c : commands())
        if (c.name == name)
            return &c;
    return nullptr;
}

QString defaultName()
{
    return commands().front().name;
}

bool RunMaintenanceCommand(
    ParamTableHost& host, const QString& name, const std::function<void()>& rereadTables)
{
    const Command* c = find(name);
    if (!c) {
        qCInfo(lcParams).noquote() << "no maintenance command named" << name;
        return false;
    }
    // Tested before the question, so nobody confirms a command that cannot be sent.
    if (!host.linkUp()) {
        qCInfo(lcParams).noquote() << "maintenance command" << name << "refused: the link is down";
        host.ui().messageBox(MsgIcon::Information, title(), kLinkDown);
        return false;
    }
    // Clearing the exchange's tickets loses every ticket it has not yet
    // delivered: the question says so.
    const QString question = c->line == QLatin1String("CC3802") ? c->question + kTicketsLost : c->question;
    if (host.ui().messageBox(MsgIcon::Question, title(), question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    qCInfo(lcParams).noquote() << "maintenance command" << name << "sent:" << c->line;
    host.send(c->line);
    // Asked after the line was sent, so an accepted reread comes behind the command. The answer
    // does not change the result.
    if (c->initialises && rereadTables
        && host.ui().messageBox(MsgIcon::Question, title(), kReread, MsgButtons::YesNo) == MsgAnswer::Yes)
        rereadTables();
    return true;
}

} // namespace quorvel::maintenance
