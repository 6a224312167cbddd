#pragma once

// An exchange without a link for the handler tests: every answer is
// recorded, the tables start as a fresh exchange's.
#include "BatchBrackets.h"
#include "CommandRouter.h"
#include "SimContext.h"
#include "TableStore.h"

#include <QStringList>

namespace quorvel::sim::test {

class TestExchange : public SimContext {
public:
    void reply(const QString& line) override { replies << line; }
    bool echoOn() const override { return echo; }
    TableStore& tables() override { return store; }
    void ticketAcknowledged(const QString& serial) override { acks << serial; }
    void setExchangeDate(const QDate& d) override { date = d; }
    void setExchangeTime(const QTime& t) override { time = t; }
    void clearTickets() override { ++ticketsCleared; }
    BatchBrackets* batchBrackets() override { return &brackets; }

    // The answers to one line.
    QStringList handle(const QString& line)
    {
        replies.clear();
        if (LineHandler h = router.find(line))
            h(*this, line);
        return replies;
    }
    // Lines sent one after another; their answers must be their echoes.
    bool echoes(const QStringList& lines)
    {
        for (const QString& l : lines) {
            if (handle(l) != QStringList { l })
                return false;
        }
        return true;
    }

    CommandRouter router = CommandRouter::standard();
    TableStore store = TableStore::freshExchange();
    QStringList replies;
    QStringList acks;
    QDate date;
    QTime time;
    int ticketsCleared = 0;
    bool echo = true;
    BatchBrackets brackets;
};

} // namespace quorvel::sim::test
