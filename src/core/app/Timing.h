#pragma once

namespace quorvel {

// Every interval of the system in one place. The defaults are the exchange's;
// tests may shorten them.
struct Timing {
    int sendTickMs = 50;
    int receiveTickMs = 50;
    int linkTickFastMs = 1000;  // while the exchange is silent
    int linkTickSlowMs = 10000; // while it answers
    int silenceLimitSec = 31;   // a silence of 31 s still counts as alive
    int reconnectEveryTicks = 3;
    double echoRoundSec = 0.1;   // WaitForEcho polls in rounds of this length
    double echoSilenceSec = 0.9; // a round counts as silent after this long
    int echoSilentRounds = 10;   // WaitForEcho gives up after more rounds than this
    double confirmRetryPauseSec = 0.2;
    int confirmAttempts = 4;
    int maxLineLength = 256; // framing gives up past this many characters without CR
    // No line of the exchange is this long (the longest is well under it): a
    // longer one is dropped even when its CR came with it.
    int maxFramedLineLength = 300;
    // The receive tick frames every complete line that has arrived, but at
    // most this many, and stops early once this much time has gone, so a
    // flood never holds the window; the rest waits for the next tick.
    int receiveLinesPerTick = 2000;
    int receiveTickBudgetMs = 20;
    // Received characters waiting to be framed are kept up to this many;
    // beyond it the oldest are dropped (the exchange repeats every ticket
    // until it is acknowledged, so nothing is lost by that).
    int receiveBufferMax = 256 * 1024;
    // bill.db's kept ticket totals are recounted this long after the start
    // (below 0: never).
    int keptTotalsCheckDelaySec = 120;
};

} // namespace quorvel
