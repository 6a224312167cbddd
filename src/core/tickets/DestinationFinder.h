#pragma once

#include "tickets/TicketRecord.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <optional>
#include <vector>

namespace quorvel {

// Classifies a called number by the longest matching prefix in Dest (of the
// parameter database). The table is held in memory as a prefix tree, so a
// look-up walks at most ten characters and asks the database nothing.
//
// The tree is rebuilt before the next look-up whenever Dest may have
// changed: when the module that writes Dest through this connection says so
// (destChanged()), and when checkForChanges() finds that another connection
// or program has written the database since the tree was built (PRAGMA
// data_version) or that a table's structure changed (PRAGMA schema_version:
// Dest dropped or renamed is a failed look-up, as it always was). The ticket
// intake checks once per ticket, so an edit of Dest applies to the next
// ticket. The check asks the database (a few microseconds); the look-up
// itself does not.
//
// When several rows carry the same csPre (a table without its key), the first
// row read (rowid order) is the one found.
class DestinationFinder {
public:
    static constexpr int kMaxPrefixLength = 10;

    explicit DestinationFinder(QSqlDatabase switchDb);

    // The destination of number: the row whose csPre equals the longest of
    // its first 10, 9, ... 1 characters, or ("市话默认", 5) when none does.
    // nullopt when the table cannot be read (lastError() says why).
    std::optional<Destination> FindDestination(const QString& number);

    // Dest was written through this connection: rebuild before the next look-up.
    void destChanged() { m_stale = true; }
    // Asks the database whether anything changed since the tree was built;
    // if so, the next look-up rebuilds it.
    void checkForChanges();

    QString lastError() const { return m_lastError; }
    // Rows in the tree (prefixes of up to ten characters, each once).
    int prefixCount() const { return int(m_dests.size()); }

    static Destination defaultDestination() { return { QStringLiteral("市话默认"), 5 }; }

private:
    struct Node {
        std::vector<std::pair<char16_t, int>> children; // character -> node index
        int dest = -1;                                  // index into m_dests
    };

    // Whether another writer (or a change of structure) has changed the
    // database since the tree was built.
    bool changedElsewhere();
    bool rebuild();
    int child(int node, char16_t c) const;

    QSqlDatabase m_db;
    QSqlQuery m_version;
    std::vector<Node> m_nodes;
    std::vector<Destination> m_dests;
    std::optional<qint64> m_builtAtVersion;
    bool m_stale = true;
    QString m_lastError;
};

} // namespace quorvel
