#pragma once

namespace quorvel {

class ParamTableHost;

// The dialogs of the port tables (group call, roaming, deposit) send their
// command at once and never leave it waiting in the queue: while the link is
// down the operator is told and nothing is queued. True when the link is up.
bool dialogLinkUpOrTell(ParamTableHost& host);

} // namespace quorvel
