#pragma once

#include <QString>

namespace quorvel::sim {

// The exchange's status reports.
class StatusLines {
public:
    // Port events of the "91" line.
    enum Event {
        ExtIdle = 0,          // extension P1 idle
        ExtOffHook = 1,       // extension P1 off-hook
        ExtRinging = 3,       // extension P2 ringing
        InternalCall = 4,     // P1 talks to P2
        TrunkSeizedOut = 12,  // trunk P2 seized
        OutgoingCall = 13,    // extension P1 on trunk P2, dialled digits
        TrunkIdle = 20,       // trunk P1 idle
        TrunkSeizedIn = 22,   // trunk P1 seized
        IncomingRinging = 23, // trunk P1 rings extension P2, caller digits
        IncomingAnswered = 24 // trunk P1 answered by extension P2
    };
    static constexpr int kNone = 0xFF;

    // "CC91" + "00" + event (2 decimal) + "00" + P1 (hex byte) + "00" + P2 (hex
    // byte) + "0000" + 14 number digits ('*' as B, '#' as C, F-filled): 34
    // characters. An unused port field is FF.
    static QString portStatus(int event, int p1, int p2, const QString& digits = QString());
    // "CC92" + lamp (hex byte) + "01" on / "00" off.
    static QString channelStatus(int lamp, bool on);
};

} // namespace quorvel::sim
