/*
 * Keeps the ribbon's commands in one ordered list and runs them by id. The order of that list is
 * what the tab, group and command listings return, and standardCommands() supplies the starting
 * rows. Those rows carry no handler, so they go in through add() first and receive their actions
 * through setHandler() afterwards. RunRibbonCommand() looks a command up, tests its right against
 * the operator and calls the handler; permits() answers the same question about the right without
 * running anything.
 */
#include "commands/CommandMap.h"

#include "app/Log.h"
#include "app/UiServices.h"
#include "operators/Operators.h"

#include <utility>

namespace quorvel {

// Both operators and ui are held as references, so they must outlive the map. An empty send is
// allowed: RunRibbonCommand() then queues no line.
CommandMap::CommandMap(Operators& operators, UiServices& ui, Send send, QObject* parent)
    : QObject(parent)
    , m_operators(operators)
    , m_ui(ui)
    , m_send(std::move(send))
{ }

QString CommandMap::rightsWarning()
{
    return QStringLiteral("操作权限不够，请向管理员申请权限或登录有相应权限的帐号使用本功能。");
}

// Keeps ids unique, which the lookups rely on as they stop at the first match. A replacement
// overwrites the whole row, handler included: adding 5007 again without a handler takes away the
// one it had.
void CommandMap::add(Command command)
{
    for (Command& c : m_commands) {
        if (c.id == command.id) {
            c = std::move(command);
            Q_EMIT changed();
            return;
        }
    }
    m_commands.append(std::move(command));
    Q_EMIT changed();
}

// Works only on a command already added. Unlike add() and remove() it emits no changed(), since a
// handler alters no caption, place or icon.
bool CommandMap::setHandler(CommandId id, std::function<void()> handler)
{
    for (Command& c : m_commands) {
        if (c.id == id) {
            c.handler = std::move(handler);
            return true;
        }
    }
    return false;
}

bool CommandMap::remove(CommandId id)
{
    for (int i = 0; i < m_commands.size(); ++i) {
        if (m_commands[i].id == id) {
            // The removal shifts the later rows down by one; returning at once keeps the loop from
            // going on with a stale index.
            m_commands.removeAt(i);
            Q_EMIT changed();
            return true;
        }
    }
    return false;
}

// The pointer leads into m_commands, as do those of commandsIn(). Use it before the next add() or
// remove(), which may move or destroy the row.
const Command* CommandMap::find(CommandId id) const
{
    for (const Command& c : m_commands) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

// A tab stands where its first command stands, even when its commands are not adjacent. The
// standard rows give 开始, then 参数设置.
QStringList CommandMap::tabs() const
{
    QStringList out;
    for (const Command& c : m_commands) {
        if (!out.contains(c.tab))
            out << c.tab;
    }
    return out;
}

QStringList CommandMap::groups(const QString& tab) const
{
    QStringList out;
    for (const Command& c : m_commands) {
        if (c.tab == tab && !out.contains(c.group))
            out << c.group;
    }
    return out;
}

QList<const Command*> CommandMap::commandsIn(const QString& tab, const QString& group) const
{
    QList<const Command*> out;
    for (const Command& c : m_commands) {
        if (c.tab == tab && c.group == group)
            out << &c;
    }
    return out;
}

// The tests run in a fixed order: unknown id, lacking right, no handler. A command that is both
// forbidden and without a handler is therefore Refused, and the operator sees the warning instead
// of the idle text.
CommandMap::RunResult CommandMap::RunRibbonCommand(CommandId id)
{
    // For every command, before any right is tested: the edit box goes and
    // the exchange is told to keep its changed settings.
    if (m_before)
        m_before();
    if (m_send)
        m_send(QString::fromLatin1(kSaveCommand));

    // Looked up after the hook and the send, so that a change either makes to the map cannot leave
    // this pointer stale.
    const Command* command = find(id);
    RunResult result = RunResult::Unknown;
    if (!command) {
        qCInfo(lcApp) << "ribbon command" << id << "is not in the command map";
    } else if (command->right && !m_operators.can(*command->right)) {
        qCInfo(lcApp).noquote() << "ribbon command" << id << "refused: no right"
                                << rightName(*command->right);
        m_ui.messageBox(MsgIcon::Warning, m_title, rightsWarning());
        result = RunResult::Refused;
    } else if (!command->handler) {
        if (m_notBuilt)
            m_notBuilt();
        result = RunResult::NotBuilt;
    } else {
        // A copy: the handler may change the map (a command adding another).
        const std::function<void()> handler = command->handler;
        // While it runs, what it shows or opens is known to be its own.
        const CommandId outer = std::exchange(m_running, id);
        // From here on command may be stale, as the handler can change the map; the lines below
        // use only id.
        handler();
        // Runs can nest: when the handler of 5007 runs 5010, m_running goes 5007, 5010, 5007 and
        // at last None. Setting None here would lose the outer command.
        m_running = outer;
        result = RunResult::Ran;
    }
    // Emitted for all four results. After a handler, runningCommand() already names the outer
    // command again, so listeners must take the id from the signal.
    Q_EMIT commandRun(id, result);
    return result;
}

bool CommandMap::permits(CommandId id) const
{
    // Must come before the lookup: no standard row has the id None, so find() would turn it into a
    // refusal.
    if (id == CommandId::None)
        return true;
    const Command* command = find(id);
    if (!command)
        return false;
    // The same rule as in RunRibbonCommand(); change both together, or a command could be offered
    // here and refused there.
    return !command->right || m_operators.can(*command->right);
}

QList<Command> standardCommands()
{
    const QString home = QStringLiteral("开始");
    const QString params = QStringLiteral("参数设置");
    const QString common = QStringLiteral("常用");
    const QString host = QStringLiteral("主机参数");
    const QString rates = QStringLiteral("费率参数");
    const QString system = QStringLiteral("系统参数");
    // The groups' numbers on the ribbon.
    constexpr int kCommonGroup = 137;
    constexpr int kHostGroup = 5022;
    constexpr int kRatesGroup = 121;
    constexpr int kSystemGroup = 0;
    // The tab and group fields point at the local strings above, so a Row must not leave this
    // function; the Command built from it holds its own QString.
    struct Row {
        CommandId id;
        const char* caption;
        const char* toolTip;
        const QString* tab;
        const QString* group;
        int groupId;
        std::optional<Right> right;
        const char* icon;
        int paramTable;
    };
    using R = Right;
    using C = CommandId;
    // The row order becomes the ribbon order. An empty right ({}) lets every operator run the
    // command, and the last column is 1 to 9 for the commands that show a parameter table, 0 for
    // the others.
    const Row rows[] = {
        { C::Login, "系统登录", "登录不同帐号管理系统", &home, &common, kCommonGroup, {}, "login", 0 },
        { C::TrafficWatch, "话务监视", nullptr, &home, &common, kCommonGroup, {}, "watch", 0 },
        { C::TicketManage, "话单管理", nullptr, &home, &common, kCommonGroup, R::TicketManage, "tickets", 0 },
        { C::QuickGrade, "快速等级", nullptr, &home, &common, kCommonGroup, R::QuickGrade, "grade", 0 },
        { C::QuickWakeUp, "快速叫醒", nullptr, &home, &common, kCommonGroup, R::QuickWakeUp, "wakeup", 0 },
        { C::WakeUpRecords, "叫醒记录", nullptr, &home, &common, kCommonGroup, R::WakeUpRecords,
            "wakeup-records", 0 },
        // The call alerts belong to the tickets: the right 话单管理 guards them.
        { C::CallAlerts, "话单告警", "呼叫告警记录：查看与确认", &home, &common, kCommonGroup,
            R::TicketManage, "alerts", 0 },
        { C::About, "关于我们", nullptr, &home, &common, kCommonGroup, {}, "about", 0 },
        { C::Exit, "退出系统", nullptr, &home, &common, kCommonGroup, {}, "exit", 0 },
        { C::SysPara, "综合参数", nullptr, &params, &host, kHostGroup, R::SysPara, "sys-para", 1 },
        { C::ExtPara, "分机参数", nullptr, &params, &host, kHostGroup, R::ExtPara, "ext-para", 2 },
        { C::AccountPara, "帐号参数", nullptr, &params, &host, kHostGroup, R::AccountPara, "account-para",
            3 },
        { C::TrunkPara, "中继参数", nullptr, &params, &host, kHostGroup, R::TrunkPara, "trunk-para", 4 },
        { C::PrefixPara, "字头参数", nullptr, &params, &host, kHostGroup, R::PrefixPara, "prefix-para", 5 },
        { C::NightService, "夜服时段", nullptr, &params, &host, kHostGroup, R::NightService, "night-service",
            6 },
        { C::Discount, "折价时段", nullptr, &params, &host, kHostGroup, R::Discount, "discount", 7 },
        { C::HostRate, "主机费率", nullptr, &params, &rates, kRatesGroup, R::HostRate, "host-rate", 8 },
        { C::TicketPrefix, "话单字头", nullptr, &params, &rates, kRatesGroup, R::TicketPrefix,
            "ticket-prefix", 9 },
        { C::CommSetup, "通讯设置", nullptr, &params, &system, kSystemGroup, R::CommSetup, "comm-setup", 0 },
        { C::VoiceDownload, "语音下传", nullptr, &params, &system, kSystemGroup, R::VoiceDownload,
            "voice-download", 0 },
        { C::OnlineUpgrade, "在线升级", nullptr, &params, &system, kSystemGroup, R::OnlineUpgrade,
            "online-upgrade", 0 },
        { C::BackupRestore, "备份恢复", nullptr, &params, &system, kSystemGroup, R::BackupRestore, "backup",
            0 },
        { C::Permissions, "权限设置", nullptr, &params, &system, kSystemGroup, R::PermissionManage,
            "permissions", 0 },
    };
    QList<Command> out;
    for (const Row& r : rows) {
        Command c;
        c.id = r.id;
        c.caption = QString::fromUtf8(r.caption);
        // Without a tool tip of its own a command's tip is its caption.
        c.toolTip = r.toolTip ? QString::fromUtf8(r.toolTip) : c.caption;
        c.tab = *r.tab;
        c.group = *r.group;
        c.groupId = r.groupId;
        c.right = r.right;
        c.icon = QString::fromLatin1(r.icon);
        c.paramTable = r.paramTable;
        out.append(std::move(c));
    }
    return out;
}

} // namespace quorvel
