/*
 * Recounts the kept ticket totals on a worker, then repairs what differs through the program's own
 * connection. m_job ties the two halves together: it is 0 when idle and otherwise the job whose
 * result is awaited. A cancelled check ends without the checked signal, while a failed one emits
 * it with the reason.
 */
#include "tickets/KeptTotalsCheck.h"

#include "app/Log.h"
#include "db/BillTotals.h"

#include <optional>

namespace quorvel {

KeptTotalsCheck::KeptTotalsCheck(QSqlDatabase billDb, const QString& billPath, QObject* parent)
    : QObject(parent)
    , m_billDb(billDb)
    , m_worker(billPath, 1)
{ }

void KeptTotalsCheck::run()
{
    if (m_job != 0)
        return;
    m_job = m_worker.start(
        // The recount stops between its pieces when the job is cancelled,
        // as it is when the program quits and the worker goes.
        [](const ScanContext& ctx, QString& error) {
            return db::findBillTotalsDifference(ctx.db, error, [&ctx] { return ctx.cancelled(); });
        },
        [this](
            quint64 job, const std::optional<db::TotalsCheck>& found, const QString& error, bool cancelled) {
            if (job != m_job)
                return;
            // Cleared before the signal goes out, so a slot connected to it can start another
            // check.
            m_job = 0;
            if (cancelled)
                return;
            QString why = error;
            int wrong = 0;
            if (why.isEmpty() && found) {
                wrong = found->groupsWrong;
                // The count reported is of groups repaired, so a failed repair reports 0.
                if (!db::repairBillTotals(m_billDb, *found, why))
                    wrong = 0;
            }
            if (!why.isEmpty())
                qCWarning(lcDb).noquote() << "cannot check the kept ticket totals:" << why;
            Q_EMIT checked(wrong, why);
        });
}

} // namespace quorvel
