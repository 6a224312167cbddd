#pragma once

#include "tickets/TicketRecord.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <optional>

namespace quorvel {

// Classifies a called number by the longest matching prefix in Dest (of the
// parameter database): one prepared statement, reused for every ticket, that
// looks the ten prefixes up by the key csPre (no scan of Dest). Dest is read afresh on
// every call, so edits of the table apply to the next ticket.
class DestinationFinder {
public:
    static constexpr int kMaxPrefixLength = 10;

    explicit DestinationFinder(QSqlDatabase switchDb);

    // The destination of number: the row whose csPre equals the longest of
    // its first 10, 9, ... 1 characters, or ("市话默认", 5) when none does.
    // nullopt when the look-up itself fails (lastError() says why).
    std::optional<Destination> FindDestination(const QString& number);

    QString lastError() const { return m_lastError; }

    static Destination defaultDestination() { return { QStringLiteral("市话默认"), 5 }; }

private:
    bool prepare();

    QSqlDatabase m_db;
    QSqlQuery m_lookup;
    bool m_prepared = false;
    QString m_lastError;
};

} // namespace quorvel
