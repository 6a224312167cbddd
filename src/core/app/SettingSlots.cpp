#include "SettingSlots.h"

namespace quorvel {

const std::vector<SettingSlot>& settingSlots()
{
    static const std::vector<SettingSlot> slots = {
        { SettingKind::Long, slot::LinkType, "link type (0 serial, non-zero TCP)" },
        { SettingKind::Long, slot::LinkSerialPort, "serial port of the link (1-16)" },
        { SettingKind::Long, slot::LinkTcpPort, "TCP port of the link" },
        { SettingKind::Long, slot::MonitorLeft, "signal monitor's left edge (twips)" },
        { SettingKind::Long, slot::MonitorTop, "signal monitor's top edge (twips)" },
        { SettingKind::Long, slot::AccountCount, "number of accounts" },
        { SettingKind::Long, slot::ExtPortCount, "number of extension ports" },
        { SettingKind::Long, slot::TrunkCount, "number of trunks" },
        { SettingKind::Long, slot::ForwardSerialPort, "serial port of ticket forwarding" },
        { SettingKind::Long, slot::ForwardChannel, "ticket forwarding (0 none, 1 serial, 2 network)" },
        { SettingKind::Long, slot::ForwardTcpPort, "TCP port of ticket forwarding" },
        { SettingKind::Long, slot::ForwardContent, "what is forwarded (0, 1, 2)" },
        { SettingKind::String, slot::LinkHost, "host of the TCP link" },
        { SettingKind::String, slot::LastTicketSerial, "serial of the last ticket taken" },
        { SettingKind::String, slot::SysParaMenuCaption, "caption of the last system parameter menu" },
        { SettingKind::String, slot::ForwardSerialSettings, "serial settings of ticket forwarding" },
        { SettingKind::String, slot::ForwardHost, "host of ticket forwarding" },
    };
    return slots;
}

const SettingSlot* findSettingSlot(SettingKind kind, int number)
{
    for (const SettingSlot& s : settingSlots()) {
        if (s.kind == kind && s.number == number)
            return &s;
    }
    return nullptr;
}

QString settingKindName(SettingKind kind)
{
    switch (kind) {
    case SettingKind::Boolean:
        return QStringLiteral("boolean");
    case SettingKind::Long:
        return QStringLiteral("long");
    case SettingKind::Currency:
        return QStringLiteral("currency");
    case SettingKind::String:
        return QStringLiteral("string");
    case SettingKind::HuaStr:
        return QStringLiteral("huastr");
    case SettingKind::LastTicket:
        return QStringLiteral("lastticket");
    }
    return QString();
}

} // namespace quorvel
