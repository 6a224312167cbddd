#pragma once

#include "app/Money.h"

#include <QDateTime>
#include <QString>

namespace quorvel {

// The destination of a called number: the place name stored in the ticket
// and its ticket type code (index of TicketTypeNames, 0-9).
struct Destination {
    QString name;
    int type = 5;

    friend bool operator==(const Destination&, const Destination&) = default;
};

// One call ticket as cut out of an exchange line of type 65, with the values
// that go into the Bill row. Field names are the Bill columns.
struct TicketRecord {
    QString serial;       // characters 5-6, the acknowledgement key
    QString content;      // characters 7-80: with the serial, what tells a repeat (ticketContent)
    QString calledNumber; // called number with "B"/"C" still in it: the key of the destination
    QString Caller;
    QString Acc;    // empty when the ticket carries no account (stored as NULL)
    QString Recver; // called number without the "*" and "#" keys
    QString Dest;   // filled by classification
    int TShCls = 5; // filled by classification
    // The exchange's wall-clock reading, held as UTC so that it stands as
    // reported (no summer-time gap or repeat of this computer's zone applies);
    // read it with date() and time() or toString(), never toLocalTime().
    QDateTime StartTime;
    qint32 TimeLen = 0; // seconds
    QString Inf;        // TimeLen as HH:MM:SS
    Money Feeratio;
    Money Total;
    qint64 ID = 0; // known once the row is stored

    void classify(const Destination& d)
    {
        Dest = d.name;
        TShCls = d.type;
    }
};

} // namespace quorvel
