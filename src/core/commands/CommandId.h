#pragma once

#include <QDebug>
#include <QMetaType>

namespace quorvel {

// The number of a ribbon command. The numbers are the ribbon's own (a button
// is found by its number); everywhere else a command is named, never
// numbered. A new command adds its name here.
enum class CommandId : int {
    None = 0,             // shown by no command (the traffic watch at start)
    SysPara = 5000,       // 综合参数
    ExtPara = 5001,       // 分机参数
    AccountPara = 5002,   // 帐号参数
    TrunkPara = 5003,     // 中继参数
    PrefixPara = 5004,    // 字头参数
    NightService = 5005,  // 夜服时段
    Discount = 5006,      // 折价时段
    TrafficWatch = 5007,  // 话务监视
    HostRate = 5008,      // 主机费率
    TicketPrefix = 5009,  // 话单字头
    CommSetup = 5010,     // 通讯设置
    Login = 5011,         // 系统登录
    TicketManage = 5012,  // 话单管理
    WakeUpRecords = 5013, // 叫醒记录
    QuickGrade = 5014,    // 快速等级
    QuickWakeUp = 5015,   // 快速叫醒
    About = 5016,         // 关于我们
    Exit = 5017,          // 退出系统
    Permissions = 5018,   // 权限设置
    VoiceDownload = 5019, // 语音下传
    OnlineUpgrade = 5020, // 在线升级
    BackupRestore = 5021, // 备份恢复
    CallAlerts = 5023,    // 话单告警 (5022 is the number of a ribbon group)
};

// The command's number (the ribbon's button id, the number in the log).
constexpr int commandNumber(CommandId id)
{
    return static_cast<int>(id);
}
// The command of a ribbon button's number; a number no command has stays
// that number (the map then does not know it).
constexpr CommandId commandFromNumber(int number)
{
    return static_cast<CommandId>(number);
}

// Logged as its number: "ribbon command 5005 refused".
inline QDebug operator<<(QDebug debug, CommandId id)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << commandNumber(id);
    return debug;
}

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::CommandId)
