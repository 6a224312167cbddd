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
    int maxLineLength = 256; // framing gives up past this many characters
};

} // namespace quorvel
