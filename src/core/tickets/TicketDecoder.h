#pragma once

#include "tickets/TicketRecord.h"

#include <QString>

namespace quorvel {

// Length of an exchange ticket line ("CC65" + serial + fields).
inline constexpr int kTicketLineLength = 88;

// Cuts the fields out of a whole ticket line of type 65 and converts them.
// The destination is not looked up here (see DestinationFinder). Throws
// ConversionError when the line does not decode: wrong length, start time
// digits that do not form a date and time, hex fields that are not hex.
TicketRecord DecodeTicket(const QString& line);

// Removes every "B" and "C" (the exchange's "*" and "#" keys) from a called
// number; an empty result becomes a single blank.
QString RemoteRecverBCStr(const QString& text);

// The serial of a ticket line (characters 5-6), empty when the line is too
// short to carry one.
QString TicketSerial(const QString& line);

} // namespace quorvel
