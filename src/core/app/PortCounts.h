#pragma once

namespace quorvel {

// The four counts taken from the system parameters at start-up
// (LoadSysParaCounts) and kept current by the exchange's reports.
struct PortCounts {
    int AccountCount = 0;
    int ExtPortCount = 0;
    int TrunkCount = 0;
    int ExtCodeLength = 0;
};

} // namespace quorvel
