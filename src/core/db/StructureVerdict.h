#pragma once

#include "db/Schema.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace quorvel::db {

// What the program makes of the structure of one open database file before
// it writes anything into it: the checks of the start, in one place, so that
// a file put in place by a restore is judged exactly as the start judges it.
struct StructureVerdict {
    enum class Kind {
        Current,    // of kSchemaVersion, every table and column there
        Older,      // of an older version, complete for it: to be upgraded
        NoVersion,  // Switch.db without a usable version mark: older than any upgrade
        Newer,      // of a later program's version: never touched
        Damaged,    // lacks tables or columns its version has
        Unreadable, // its version or structure cannot be read
    };
    Kind kind = Kind::Unreadable;
    int version = 0;     // Current, Older, Newer, Damaged
    QStringList missing; // Damaged: "TicketState", "Bill.Total", in schema order
    QString error;       // Unreadable: the engine's reason

    // Current or Older: the program opens it (an older one after its upgrade).
    bool usable() const { return kind == Kind::Current || kind == Kind::Older; }
};

// Reads the version mark of file (Variant row 3 of Switch.db, the header's
// user_version of bill.db) and, unless it is newer, checks that every table
// and column of that version is there. Reads only.
StructureVerdict checkStructure(QSqlDatabase db, DbFile file);

} // namespace quorvel::db
