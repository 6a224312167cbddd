#pragma once

#include <functional>

namespace quorvel {

class ExtCodes;
class Settings;
struct PortCounts;

// What the parameter tables depend on besides their database and the link:
// the counts of the system parameters (ExtPortCount, AccountCount,
// TrunkCount, ExtCodeLength), the number of every extension port
// (ExtCodeByPort), the settings slots, and a hook that tells ticket
// classification that Dest changed. A table gets it when it is made
// (ParamTableRegistry::standard); any piece may be missing in a test, and a
// table that needs a missing piece does without it (and logs).
struct ParamTableContext {
    PortCounts* counts = nullptr;
    const ExtCodes* extCodes = nullptr;
    Settings* settings = nullptr;
    // DestinationFinder::destChanged of the ticket intake.
    std::function<void()> destChanged;
    // SyncSwitchClock: the exchange's clock set from the PC's.
    std::function<void()> syncSwitchClock;
    // Writes ExtCodeByPort (ExtCodeTable::setCode): the extension table
    // calls it for every CsCode it stores, so extCodes stays equal to
    // InsideExt.
    std::function<void(int port, const QString& code)> setExtCode;
};

} // namespace quorvel
