#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <string_view>
#include <vector>

namespace quorvel {

// The six value kinds of the saved-state slot files, each its own file of
// 128-byte records in the data directory.
enum class SettingKind { Boolean = 0, Long = 1, Currency = 2, String = 3, HuaStr = 4, LastTicket = 5 };

// What a slot of a kind holds in the program, and how the key table writes
// down its fallback. Only the kinds the program has slots of are here: a key
// of another kind does not compile until its kind is added.
template <SettingKind K> struct SlotValue;
template <> struct SlotValue<SettingKind::Long> {
    using Type = qint32;
    using Fallback = qint32;
};
template <> struct SlotValue<SettingKind::String> {
    using Type = QString;
    using Fallback = const char*; // UTF-8
};

// One saved-state slot: the type of the key is its kind, so a key of one kind
// is never read from or written into the file of another (Settings::read and
// Settings::write take each kind's key and value type only).
template <SettingKind K> struct SlotKey {
    static constexpr SettingKind kind = K;
    int slot; // 1-based record of the kind's file
    // What the program takes where the slot holds no usable value. A slot
    // never written reads as 0 or the empty text; the reader decides what is
    // usable.
    typename SlotValue<K>::Fallback fallback;
    const char* name;  // as the settings tool and log lines name it
    const char* holds; // for the settings tool's help and its report of a change
};
using LongKey = SlotKey<SettingKind::Long>;
using StringKey = SlotKey<SettingKind::String>;

// The slots in use. Existing data directories hold them at these records;
// the settings tool refuses any other slot.
namespace key {
// Long.sie
inline constexpr LongKey LinkType { 1, 0, "LinkType", "link type (0 serial, non-zero TCP)" };
inline constexpr LongKey LinkSerialPort { 2, 1, "LinkSerialPort", "serial port of the link (1-16)" };
inline constexpr LongKey LinkTcpPort { 3, 0, "LinkTcpPort", "TCP port of the link" };
inline constexpr LongKey MonitorLeft { 4, 0, "MonitorLeft", "signal monitor's left edge (twips)" };
inline constexpr LongKey MonitorTop { 5, 0, "MonitorTop", "signal monitor's top edge (twips)" };
inline constexpr LongKey AccountCount { 6, 0, "AccountCount", "number of accounts" };
inline constexpr LongKey ExtPortCount { 7, 0, "ExtPortCount", "number of extension ports" };
inline constexpr LongKey TrunkCount { 8, 0, "TrunkCount", "number of trunks" };
inline constexpr LongKey ForwardSerialPort { 9, 2, "ForwardSerialPort", "serial port of ticket forwarding" };
inline constexpr LongKey ForwardChannel { 10, 0, "ForwardChannel",
    "ticket forwarding (0 none, 1 serial, 2 network)" };
inline constexpr LongKey ForwardTcpPort { 11, 0, "ForwardTcpPort", "TCP port of ticket forwarding" };
inline constexpr LongKey ForwardContent { 12, 0, "ForwardContent", "what is forwarded (0, 1, 2)" };
// String.sie
inline constexpr StringKey LinkHost { 1, "", "LinkHost", "host of the TCP link" };
inline constexpr StringKey LastTicketSerial { 2, "", "LastTicketSerial", "serial of the last ticket taken" };
inline constexpr StringKey SysParaMenuCaption { 3, "", "SysParaMenuCaption",
    "caption of the last system parameter menu" };
inline constexpr StringKey ForwardSerialSettings { 4, "2400,N,8,1", "ForwardSerialSettings",
    "serial settings of ticket forwarding" };
inline constexpr StringKey ForwardHost { 5, "", "ForwardHost", "host of ticket forwarding" };

// Every key of each kind, in slot order.
inline constexpr std::array kLongKeys { LinkType, LinkSerialPort, LinkTcpPort, MonitorLeft, MonitorTop,
    AccountCount, ExtPortCount, TrunkCount, ForwardSerialPort, ForwardChannel, ForwardTcpPort,
    ForwardContent };
inline constexpr std::array kStringKeys { LinkHost, LastTicketSerial, SysParaMenuCaption,
    ForwardSerialSettings, ForwardHost };
} // namespace key

namespace detail {
// No two keys of a kind share a record, and every record is 1-255.
template <typename Keys> constexpr bool slotsDistinct(const Keys& keys)
{
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].slot < 1 || keys[i].slot > 255)
            return false;
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            if (keys[i].slot == keys[j].slot)
                return false;
        }
    }
    return true;
}
// No two keys share a name, whatever their kinds.
constexpr bool namesDistinct()
{
    std::array<std::string_view, key::kLongKeys.size() + key::kStringKeys.size()> names {};
    std::size_t n = 0;
    for (const LongKey& k : key::kLongKeys)
        names[n++] = k.name;
    for (const StringKey& k : key::kStringKeys)
        names[n++] = k.name;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (names[i] == names[j])
                return false;
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::slotsDistinct(key::kLongKeys), "two Long keys share a record");
static_assert(detail::slotsDistinct(key::kStringKeys), "two String keys share a record");
static_assert(detail::namesDistinct(), "two keys share a name");

// A slot of the table as the settings tool sees it, whatever its kind.
struct SettingSlot {
    SettingKind kind;
    int number;
    QString fallback; // the key's fallback as text
    const char* name;
    const char* holds;
};

// Every key of the table, Long ones first, each kind in slot order.
const std::vector<SettingSlot>& settingSlots();

// The slot, or nullptr when the system does not use that slot of that kind.
const SettingSlot* findSettingSlot(SettingKind kind, int number);
// The slot of that name (any case), or nullptr.
const SettingSlot* findSettingSlot(const QString& name);

// "boolean" ... "lastticket", as the settings tool spells the kinds.
QString settingKindName(SettingKind kind);

} // namespace quorvel
