#pragma once

#include "tickets/TicketRecord.h"

#include <QString>

namespace quorvel {

// Length of an exchange ticket line ("CC65" + serial + fields) as the
// exchange sends it.
inline constexpr int kTicketLineLength = 88;

// The last character position the decoder reads (the rate, 77-80). A line
// that holds it holds every field; what follows it is not read, so a line of
// another length than kTicketLineLength still decodes.
inline constexpr int kTicketFieldsEnd = 80;

// Cuts the fields out of a whole ticket line of type 65 and converts them.
// The destination is not looked up here (see DestinationFinder). Throws
// ConversionError when the line does not decode: shorter than
// kTicketFieldsEnd, start time digits that do not form a calendar date and a
// time of day, hex fields that are not hex, a duration with minutes or
// seconds above 59, money with a fen byte above 99.
//
// The start time is the exchange's wall-clock reading, kept as it stands
// whatever this computer's time zone: a ticket from the hour that summer time
// skips, or two from the hour it repeats, keep the time the exchange reports.
TicketRecord DecodeTicket(const QString& line);

// Removes every "B" and "C" (the exchange's "*" and "#" keys) from a called
// number; an empty result becomes a single blank.
QString RemoteRecverBCStr(const QString& text);

// The serial of a ticket line (characters 5-6), empty when the line is too
// short to carry one.
QString ticketSerial(const QString& line);

// Whether a serial is one the exchange gives its tickets: two hex digits. A
// line with any other serial is noise (a broken line), never a ticket.
bool isTicketSerial(const QString& serial);

// What tells two ticket lines of one serial apart: characters 7-80, every
// field the decoder reads and what lies between them. A repeat carries the
// same; a new ticket that reuses the serial (256 tickets later) carries
// another start time, caller or duration. What follows character 80 is not
// read, so it does not count (a repeat whose tail differs is still a repeat).
QString ticketContent(const QString& line);

} // namespace quorvel
