#pragma once

#include <QString>
#include <optional>

namespace quorvel {

// The 18 rights an operator can hold, in the order of the rights dialog.
// Each guards the ribbon command with the same caption.
enum class Right {
    TicketManage,    // 话单管理
    QuickGrade,      // 快速等级
    QuickWakeUp,     // 快速叫醒
    WakeUpRecords,   // 叫醒记录
    SysPara,         // 综合参数
    ExtPara,         // 分机参数
    AccountPara,     // 帐号参数
    TrunkPara,       // 中继参数
    PrefixPara,      // 字头参数
    NightService,    // 夜服时段
    Discount,        // 折价时段
    HostRate,        // 主机费率
    TicketPrefix,    // 话单字头
    CommSetup,       // 通讯设置
    VoiceDownload,   // 语音下传
    OnlineUpgrade,   // 在线升级
    BackupRestore,   // 备份恢复
    PermissionManage // 权限设置
};

inline constexpr int kRightCount = 18;

// The RightName of UserRight that stands for the right.
QString rightName(Right right);
// The right a RightName stands for; nothing for a name that guards nothing.
std::optional<Right> rightByName(const QString& name);

} // namespace quorvel
