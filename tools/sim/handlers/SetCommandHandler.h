#pragma once

#include <QString>

namespace quorvel::sim {

class SimContext;

// A set command: the exchange applies it to its tables and sends the identical
// line back (unless echoing is switched off, when it does neither).
void applySetCommand(SimContext& context, const QString& line);

} // namespace quorvel::sim
