#pragma once

#include <QString>

namespace quorvel::sim {

class SimContext;
class TableStore;

// A set command: the exchange carries it out on its tables (the TableKind of
// its message type says how) and sends the identical line back. With echoing
// off it does neither; a line its kind refuses (and a type without a kind)
// is neither carried out nor answered, with a log line saying why.
void applySetCommand(SimContext& context, const QString& line);

// The echo alone, for a set command whose effect lies outside the tables
// (the clock lines).
void echoSetCommand(SimContext& context, const QString& line);

// Carries out a set command on store without answering; false with the
// reason when it is refused.
bool carryOutSetCommand(TableStore& store, const QString& line, QString* why);

} // namespace quorvel::sim
