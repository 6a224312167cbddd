#pragma once

#include "Settings.h"

#include <QString>
#include <vector>

namespace quorvel {

// A saved-state slot the system uses, with what it holds (for the settings
// tool's help and its report of a change).
struct SettingSlot {
    SettingKind kind;
    int number;
    const char* holds;
};

// Every slot of the slot namespace in Settings.h, in kind and number order.
const std::vector<SettingSlot>& settingSlots();

// The slot, or nullptr when the system does not use that slot of that kind.
const SettingSlot* findSettingSlot(SettingKind kind, int number);

// "boolean" ... "lastticket", as the settings tool spells the kinds.
QString settingKindName(SettingKind kind);

} // namespace quorvel
