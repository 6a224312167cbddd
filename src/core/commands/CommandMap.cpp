#include "commands/CommandMap.h"

#include "app/Log.h"
#include "app/UiServices.h"
#include "operators/Operators.h"

#include <utility>

namespace quorvel {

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

bool CommandMap::setHandler(int id, std::function<void()> handler)
{
    for (Command& c : m_commands) {
        if (c.id == id) {
            c.handler = std::move(handler);
            return true;
        }
    }
    return false;
}

bool CommandMap::remove(int id)
{
    for (int i = 0; i < m_commands.size(); ++i) {
        if (m_commands[i].id == id) {
            m_commands.removeAt(i);
            Q_EMIT changed();
            return true;
        }
    }
    return false;
}

const Command* CommandMap::find(int id) const
{
    for (const Command& c : m_commands) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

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

CommandMap::RunResult CommandMap::RunRibbonCommand(int id)
{
    // For every command, before any right is tested: the edit box goes and
    // the exchange is told to keep its changed settings.
    if (m_before)
        m_before();
    if (m_send)
        m_send(QString::fromLatin1(kSaveCommand));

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
        const int outer = std::exchange(m_running, id);
        handler();
        m_running = outer;
        result = RunResult::Ran;
    }
    Q_EMIT commandRun(id, result);
    return result;
}

bool CommandMap::permits(int id) const
{
    if (id == 0)
        return true;
    const Command* command = find(id);
    if (!command)
        return false;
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
    struct Row {
        int id;
        const char* caption;
        const char* toolTip;
        const QString* tab;
        const QString* group;
        int groupId;
        std::optional<Right> right;
        const char* icon;
    };
    using R = Right;
    const Row rows[] = {
        { 5011, "系统登录", "登录不同帐号管理系统", &home, &common, 137, {}, "login" },
        { 5007, "话务监视", nullptr, &home, &common, 137, {}, "watch" },
        { 5012, "话单管理", nullptr, &home, &common, 137, R::TicketManage, "tickets" },
        { 5014, "快速等级", nullptr, &home, &common, 137, R::QuickGrade, "grade" },
        { 5015, "快速叫醒", nullptr, &home, &common, 137, R::QuickWakeUp, "wakeup" },
        { 5013, "叫醒记录", nullptr, &home, &common, 137, R::WakeUpRecords, "wakeup-records" },
        { 5016, "关于我们", nullptr, &home, &common, 137, {}, "about" },
        { 5017, "退出系统", nullptr, &home, &common, 137, {}, "exit" },
        { 5000, "综合参数", nullptr, &params, &host, 5022, R::SysPara, "sys-para" },
        { 5001, "分机参数", nullptr, &params, &host, 5022, R::ExtPara, "ext-para" },
        { 5002, "帐号参数", nullptr, &params, &host, 5022, R::AccountPara, "account-para" },
        { 5003, "中继参数", nullptr, &params, &host, 5022, R::TrunkPara, "trunk-para" },
        { 5004, "字头参数", nullptr, &params, &host, 5022, R::PrefixPara, "prefix-para" },
        { 5005, "夜服时段", nullptr, &params, &host, 5022, R::NightService, "night-service" },
        { 5006, "折价时段", nullptr, &params, &host, 5022, R::Discount, "discount" },
        { 5008, "主机费率", nullptr, &params, &rates, 121, R::HostRate, "host-rate" },
        { 5009, "话单字头", nullptr, &params, &rates, 121, R::TicketPrefix, "ticket-prefix" },
        { 5010, "通讯设置", nullptr, &params, &system, 0, R::CommSetup, "comm-setup" },
        { 5019, "语音下传", nullptr, &params, &system, 0, R::VoiceDownload, "voice-download" },
        { 5020, "在线升级", nullptr, &params, &system, 0, R::OnlineUpgrade, "online-upgrade" },
        { 5021, "备份恢复", nullptr, &params, &system, 0, R::BackupRestore, "backup" },
        { 5018, "权限设置", nullptr, &params, &system, 0, R::PermissionManage, "permissions" },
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
        out.append(std::move(c));
    }
    return out;
}

} // namespace quorvel
