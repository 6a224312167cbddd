#pragma once

#include "tickets/TicketQueryWorker.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

namespace quorvel {

// The check of bill.db's kept totals while the program runs: the table and
// a fresh count of Bill are read in one snapshot on a worker thread (which
// takes seconds at millions of tickets, beside the intake); what disagrees
// is then added in one short transaction of the program's own connection,
// which the triggers have kept up to date with every ticket stored since
// the snapshot (db/BillTotals.h). The session runs it once, a while after
// the start, so that it never delays the first window. The recount goes in
// short pieces: when the object goes (the program quits) it stops within
// one, and nothing is written.
class KeptTotalsCheck : public QObject {
    Q_OBJECT
public:
    KeptTotalsCheck(QSqlDatabase billDb, const QString& billPath, QObject* parent = nullptr);

    // Starts the check (once at a time); checked follows.
    void run();
    bool running() const { return m_job != 0; }

Q_SIGNALS:
    // groupsWrong: groups that disagreed (and were repaired); error when the
    // check or the repair failed (nothing changed then).
    void checked(int groupsWrong, const QString& error);

private:
    QSqlDatabase m_billDb;
    TicketQueryWorker m_worker;
    quint64 m_job = 0;
};

} // namespace quorvel
