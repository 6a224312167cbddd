/*
 * Flattens the typed key tables into one list, built on first use, which both look-ups search from
 * the start. The pointers they return lead into that constant static list, so they stay valid
 * until it is destroyed at program exit.
 */
#include "app/SettingSlots.h"

namespace quorvel {

const std::vector<SettingSlot>& settingSlots()
{
    static const std::vector<SettingSlot> slots = [] {
        std::vector<SettingSlot> out;
        for (const LongKey& k : key::kLongKeys)
            out.push_back({ k.kind, k.slot, QString::number(k.fallback), k.name, k.holds });
        for (const StringKey& k : key::kStringKeys)
            out.push_back({ k.kind, k.slot, QString::fromUtf8(k.fallback), k.name, k.holds });
        return out;
    }();
    return slots;
}

const SettingSlot* findSettingSlot(SettingKind kind, int number)
{
    // Kind and number must both match: record 1 is LinkType among the Long slots but LinkHost
    // among the String ones.
    for (const SettingSlot& s : settingSlots()) {
        if (s.kind == kind && s.number == number)
            return &s;
    }
    return nullptr;
}

const SettingSlot* findSettingSlot(const QString& name)
{
    for (const SettingSlot& s : settingSlots()) {
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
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
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // about an unhandled kind.
    return QString();
}

} // namespace quorvel
