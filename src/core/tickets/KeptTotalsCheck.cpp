#include "tickets/KeptTotalsCheck.h"

#include "app/Log.h"
#include "db/BillTotals.h"

Q_DECLARE_METATYPE(quorvel::db::TotalsCheck)

namespace quorvel {

KeptTotalsCheck::KeptTotalsCheck(QSqlDatabase billDb, const QString& billPath, QObject* parent)
    : QObject(parent)
    , m_billDb(billDb)
    , m_worker(billPath, 1)
{
    connect(&m_worker, &TicketQueryWorker::finished, this, &KeptTotalsCheck::onFinished);
}

void KeptTotalsCheck::run()
{
    if (m_job != 0)
        return;
    m_job = m_worker.start([](const ScanContext& ctx, QString& error) {
        const auto found = db::findBillTotalsDifference(ctx.db, error);
        return found ? QVariant::fromValue(*found) : QVariant();
    });
}

void KeptTotalsCheck::onFinished(quint64 job, const QVariant& result, const QString& error, bool cancelled)
{
    if (job != m_job)
        return;
    m_job = 0;
    if (cancelled)
        return;
    QString why = error;
    int wrong = 0;
    if (why.isEmpty()) {
        const auto found = result.value<db::TotalsCheck>();
        wrong = found.groupsWrong;
        if (!db::repairBillTotals(m_billDb, found, why))
            wrong = 0;
    }
    if (!why.isEmpty())
        qCWarning(lcDb).noquote() << "cannot check the kept ticket totals:" << why;
    Q_EMIT checked(wrong, why);
}

} // namespace quorvel
