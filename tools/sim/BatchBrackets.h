#pragma once

#include <QString>

namespace quorvel::sim {

// Whether the exchange is inside a batch: the program opens one with
// "CC0600" and "CC911000" and closes it with "CC911001" and "CC0601". The
// exchange is inside while either bracket is open; a closing line without
// its opening one changes nothing but is counted. `state` on standard input
// prints describe().
class BatchBrackets {
public:
    // Takes a bracket line; false for a line that is none.
    bool take(const QString& line);
    bool inside() const { return m_maintenance || m_bulk; }
    // "state batch inside CC0600 CC911000 opened 2 closed 1 unmatched 0",
    // or "state batch outside opened 2 closed 2 unmatched 0": the state, the
    // brackets open, and how many batches were opened and closed so far.
    QString describe() const;

private:
    bool m_maintenance = false; // CC0600 .. CC0601
    bool m_bulk = false;        // CC911000 .. CC911001
    int m_opened = 0;
    int m_closed = 0;
    int m_unmatched = 0;
};

} // namespace quorvel::sim
