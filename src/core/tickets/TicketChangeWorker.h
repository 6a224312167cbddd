#pragma once

#include "tickets/TicketFilter.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QThreadPool>
#include <atomic>

namespace quorvel {

// Runs the ticket pane's settlement and deletion on a thread of its own,
// with a write connection to bill.db of its own, so the window never waits
// for them. The tickets the condition selects among those stored when the
// change starts (up to the highest ID then) are changed by ID in pieces,
// each one short transaction with its outbox rows in a long turn of the
// file's WriteTurns: a ticket arriving meanwhile is stored after one piece
// at the most and is never changed by it. A piece is made as wide as
// takes about kPieceTargetMs, from what the pieces before it took: a small
// piece costs far more a row (each commit writes again every index page it
// touched), so a piece is as long as a ticket's store can wait well inside
// the session's busy timeout and the exchange's two seconds to repeat it.
//
// The pieces already committed stay when a later one fails (the error
// says so); running the same change again finishes it, since settling a
// settled ticket or deleting a deleted one changes nothing.
class TicketChangeWorker : public QObject {
    Q_OBJECT
public:
    enum class Change { Settle, Delete };
    static constexpr int kPieceTargetMs = 150;

    explicit TicketChangeWorker(QString billPath, QObject* parent = nullptr);
    ~TicketChangeWorker() override; // stops after the piece that runs

    // Starts the change of what c selects; false when one is running.
    bool start(Change change, const TicketCondition& c);
    bool busy() const { return m_busy; }

Q_SIGNALS:
    // IDs done of the range to go through.
    void progress(qint64 done, qint64 total);
    // The rows changed; error is empty when the whole change was made.
    void finished(qint64 changed, const QString& error);

private:
    // On the worker's thread: the change over its own connection db.
    void run(Change change, const TicketCondition& c);
    qint64 changeInPieces(QSqlDatabase db, Change change, const TicketCondition& c, QString& error);

    QString m_billPath;
    QThreadPool m_pool;
    bool m_busy = false;
    std::atomic<bool> m_stopping { false };
};

} // namespace quorvel
