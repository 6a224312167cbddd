#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace quorvel::sim {

class BatchBrackets;
class TableStore;
class Transfers;

// What a line handler may do: answer on the link, read and change the
// configuration, take an acknowledgement, set the exchange's clock, throw
// away the tickets it holds, run a transfer.
class SimContext {
public:
    virtual ~SimContext() = default;

    // One answer to the line being handled.
    virtual void reply(const QString& line) = 0;
    virtual bool echoOn() const = 0;
    // Whether every echo is followed at once by a status line (a busy
    // exchange reporting port changes while it answers commands).
    virtual bool echoTailOn() const { return false; }
    virtual TableStore& tables() = 0;
    virtual void ticketAcknowledged(const QString& serial) = 0;
    virtual void setExchangeDate(const QDate& date) = 0;
    virtual void setExchangeTime(const QTime& time) = 0;
    // Every ticket the exchange still holds is thrown away, the one on the
    // wire too.
    virtual void clearTickets() { }
    // The voice download and firmware upgrade; nullptr without a link.
    virtual Transfers* transfers() { return nullptr; }
    // Whether the exchange is inside the program's batch brackets; nullptr
    // when nothing keeps it.
    virtual BatchBrackets* batchBrackets() { return nullptr; }
};

} // namespace quorvel::sim
