/*
 * Answers prefix look-ups from a tree in memory and reads Dest again only when that tree is marked
 * stale. A change check or a write notice merely sets the mark; the next look-up does the rebuild,
 * so several changes in between cost one table read. The nodes lie in one vector and refer to each
 * other by index, with node 0 as the root.
 */
#include "tickets/DestinationFinder.h"

#include "app/Log.h"

#include <QSqlError>
#include <QVariant>

namespace quorvel {

DestinationFinder::DestinationFinder(QSqlDatabase switchDb)
    : m_db(std::move(switchDb))
    , m_version(m_db)
{ }

bool DestinationFinder::changedElsewhere()
{
    // data_version moves when another connection (this program's or
    // another's) commits to the file, schema_version when any connection
    // (this one too) changes a table's structure (Dest dropped or renamed).
    // Both are cheap and touch no table.
    if (m_version.lastQuery().isEmpty()) {
        m_version.setForwardOnly(true);
        if (!m_version.prepare(QStringLiteral("SELECT d.data_version, s.schema_version FROM "
                                              "pragma_data_version d, pragma_schema_version s"))) {
            // A fresh query has no last query text, so the next call tries to prepare again.
            m_version = QSqlQuery(m_db);
            return true;
        }
    }
    std::optional<qint64> version;
    // The structure counter goes into the high 32 bits and the data counter into the low ones, so
    // a step of either changes the value: schema 3 with data 7 gives 12884901895.
    if (m_version.exec() && m_version.next())
        version = (m_version.value(1).toLongLong() << 32) ^ m_version.value(0).toLongLong();
    m_version.finish();
    if (!version)
        return true;
    // Without a stored version, as before the first build or after a failed one, the answer is
    // "changed".
    const bool changed = !m_builtAtVersion || *m_builtAtVersion != *version;
    m_builtAtVersion = version;
    return changed;
}

int DestinationFinder::child(int node, char16_t c) const
{
    for (const auto& [ch, index] : m_nodes[size_t(node)].children)
        if (ch == c)
            return index;
    return -1;
}

bool DestinationFinder::rebuild()
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT csPre, csDest, csType FROM Dest"))) {
        m_lastError = q.lastError().text();
        return false;
    }
    // The new tree grows in locals and replaces the members only after the loop, so a query that
    // fails leaves the old tree whole.
    std::vector<Node> nodes(1);
    std::vector<Destination> dests;
    while (q.next()) {
        const QString pre = q.value(0).toString();
        // Only the first ten characters of a number are ever tried.
        if (pre.isEmpty() || pre.size() > kMaxPrefixLength)
            continue;
        int node = 0;
        for (const QChar c : pre) {
            int next = -1;
            for (const auto& [ch, index] : nodes[size_t(node)].children)
                if (ch == c.unicode())
                    next = index;
            if (next < 0) {
                next = int(nodes.size());
                // The link is an index and not a pointer, because the emplace_back below may move
                // every node.
                nodes[size_t(node)].children.emplace_back(c.unicode(), next);
                nodes.emplace_back();
            }
            node = next;
        }
        if (nodes[size_t(node)].dest >= 0)
            continue; // the first row read wins
        nodes[size_t(node)].dest = int(dests.size());
        dests.push_back(Destination { q.value(1).toString(), q.value(2).toInt() });
    }
    m_nodes = std::move(nodes);
    m_dests = std::move(dests);
    m_stale = false;
    qCDebug(lcTickets) << "destination table read:" << m_dests.size() << "prefixes";
    return true;
}

void DestinationFinder::checkForChanges()
{
    if (changedElsewhere())
        m_stale = true;
}

std::optional<Destination> DestinationFinder::FindDestination(const QString& number)
{
    // The version is taken before the table is read. A commit from another connection between the
    // two then differs from the stored version, and the next check rebuilds; the other order would
    // record it as already seen.
    if (m_stale && !m_builtAtVersion)
        changedElsewhere(); // the version the tree is built at
    if (m_stale && !rebuild()) {
        // m_stale is still set here, so the next look-up reads the version anew and then retries
        // the table.
        m_builtAtVersion.reset(); // try again next time
        return std::nullopt;
    }
    const int longest = qMin<int>(number.size(), kMaxPrefixLength);
    int node = 0;
    int found = -1;
    for (int i = 0; i < longest; ++i) {
        node = child(node, number.at(i).unicode());
        if (node < 0)
            break;
        // The walk goes on after a hit, since a longer prefix wins: with 0 and 010 in the tree,
        // 01012 first finds 0, then 010, and stops at the fourth character.
        if (m_nodes[size_t(node)].dest >= 0)
            found = m_nodes[size_t(node)].dest;
    }
    return found >= 0 ? m_dests[size_t(found)] : defaultDestination();
}

} // namespace quorvel
