#pragma once

#include <QHash>
#include <QString>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

// One entry of the repeat filter's window, as RecentTicket in bill.db holds
// it.
struct RecentTicket {
    QString serial;
    // Characters 7-80 of the ticket line (ticketContent); nothing for the last
    // serial of a ticket database from before the window, which is told by
    // its serial alone.
    std::optional<QString> content;
    qint64 billId = 0; // the Bill row stored from it (0: not known)
};

// Tells a repeat of a stored ticket from a new one. The exchange repeats a
// ticket, the same line under the same serial, until it gets the
// acknowledgement, and any other line may come between a ticket and its
// repeat (noise, a line kept in BadTicket, other tickets). So the filter
// holds the serial and content of the last kWindow tickets stored, and a
// line whose serial and content equal one of them is a repeat. The exchange
// gives serials in turn (two hex digits, 256 values): the window spans four
// rounds of them. A new ticket that reuses a serial carries another content
// (its start time, caller, duration) and is stored.
//
// Only stored tickets enter; a line kept in BadTicket or noise never does,
// and so never hides or displaces a ticket's repeat. A serial-only entry
// (content unknown) matches any line of its serial; it is forgotten as soon
// as the next ticket is stored, as a repeat could only have come before it.
class RepeatFilter {
public:
    static constexpr int kWindow = 1024;

    // The window's entries, oldest first (the newest kWindow are kept).
    void reset(const std::vector<RecentTicket>& entries);

    // Whether the line (serial and content) repeats a stored ticket; its
    // Bill row into billId when known.
    bool isRepeat(const QString& serial, const QString& content, qint64* billId = nullptr) const;
    // A ticket stored under serial, with its content and Bill row. Forgets the
    // serial-only entries and, beyond kWindow, the oldest entry.
    void remember(const QString& serial, const QString& content, qint64 billId);
    // Whether a serial-only entry is held (the ticket store then removes it
    // from RecentTicket with the next ticket).
    bool holdsSerialOnly() const { return !m_serialOnly.isEmpty(); }
    int size() const { return int(m_order.size()); }

private:
    using Key = std::pair<QString, QString>; // serial, content
    void add(const Key& key, qint64 billId);

    std::deque<std::pair<Key, qint64>> m_order; // oldest first, with its Bill row
    QHash<Key, qint64> m_index;                 // Bill row of each entry
    QHash<QString, qint64> m_serialOnly;
};

} // namespace quorvel
