#pragma once

#include <QString>

namespace quorvel::sim {

class TableStore;

// The exchange's wake-up calls. A call to a port rings its extension at the
// wake-up time stored for it (extension item 18: hour, minute and count, a
// hex byte each) and reports the outcome:
//
//   "CC81" + outcome (2 decimal digits: 01 answered, 02 not answered) + "00"
//   + port (2 hex digits) + hour and minute (4 hex digits) + calls still to
//   come (2 hex digits)
//
// Every call takes one from the count (255, "FF", is without limit); when
// none are left the service is off (the stored wake-up becomes "FFFF00").
class WakeCalls {
public:
    // The report of one call to the port; the count is taken from the
    // store unless callsLeft (0-255) says otherwise. Empty with the reason
    // in *why for a port out of range.
    static QString call(TableStore& tables, int port, int outcome, int callsLeft, QString* why);
};

} // namespace quorvel::sim
