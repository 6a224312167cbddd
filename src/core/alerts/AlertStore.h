#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <vector>

namespace quorvel {

// One row of the table Alert of bill.db.
struct AlertRow {
    qint64 id = 0;
    qint64 billId = 0;
    QString rule;
    QString raisedAt; // "yyyy-MM-dd hh:mm:ss", the PC's time
    QString text;
    bool acknowledged = false;
    QString acknowledgedAt;
    QString acknowledgedBy;
};

// The table Alert: new alerts written in one transaction, the list newest
// first, and acknowledging. Every alert written and every acknowledgement
// also goes into the outbox of the central ticket store, in the same
// transaction.
class AlertStore {
public:
    explicit AlertStore(QSqlDatabase billDb)
        : m_db(std::move(billDb))
    { }

    struct NewAlert {
        qint64 billId = 0;
        QString rule;
        QString text;
    };
    // Writes the alerts in one transaction; their IDs into ids. False with
    // error set (nothing written) when the database refuses.
    bool add(const std::vector<NewAlert>& alerts, const QDateTime& raisedAt, std::vector<qint64>& ids,
        QString& error);

    // Up to limit alerts, newest first; only those not acknowledged with
    // unacknowledgedOnly.
    bool list(bool unacknowledgedOnly, int limit, std::vector<AlertRow>& rows, QString& error) const;
    // The number of alerts not acknowledged.
    bool unacknowledged(qint64& count, QString& error) const;
    // Marks the alerts acknowledged by the operator, at the time given; ones
    // acknowledged already keep their first acknowledgement.
    bool acknowledge(const std::vector<qint64>& ids, const QString& by, const QDateTime& at, QString& error);

private:
    QSqlDatabase m_db;
};

} // namespace quorvel
