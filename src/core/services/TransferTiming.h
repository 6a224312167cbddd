#pragma once

namespace quorvel {

// The bounds of a transfer's waits, in seconds. No wait of a transfer is
// without one: an exchange that stops answering ends the transfer with a
// message instead of holding the window for ever.
struct TransferTiming {
    double eraseWaitSec = 120;  // the erase of the voice area (1 MB of flash)
    double readyWaitSec = 30;   // the exchange ready for the blocks
    double blockWriteSec = 30;  // one voice block leaving the link
    double writtenWaitSec = 60; // the exchange's "written" after the last block
    double queueDrainSec = 10;  // the send queue writing what others queued before raw mode
    double upgradeStartSec = 1; // after "CC0200", before the first frame
    double frameWriteSec = 10;  // one firmware frame leaving the link
    double ackWaitSec = 3;      // a frame's acknowledgement, counted from its write
    int frameWrites = 6;        // writes of one frame before the upgrade fails
};

} // namespace quorvel
