#pragma once

#include "alerts/AlertChecker.h"
#include "alerts/AlertStore.h"
#include "tickets/TicketRecord.h"

#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <vector>

namespace quorvel {

Q_DECLARE_LOGGING_CATEGORY(lcAlerts)

class Clock;
class StatusPanes;

// Call alerts: every stored ticket is checked against the rules of
// alerts.ini in the data directory. The intake hands a ticket over once
// its transaction has committed and its acknowledgement is queued; the
// tickets wait here for kGatherMs and are then checked together, their
// alerts written into Alert in one transaction of their own, so neither the
// check nor that write ever stands between a ticket and its
// acknowledgement. Each alert is a log line "ALERT rule=NAME ticket=ID ..."
// and a notice in the status bar's idle pane (never a message box).
//
// The rules are read at start and again when the file changes (written,
// replaced, created or removed); a rule that does not read is refused with a
// log line naming it, and the others apply.
class AlertWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kGatherMs = 100;
    // Tickets waiting to be checked at most; beyond it the oldest wait is
    // checked at once.
    static constexpr int kWaitingMax = 1000;

    AlertWatch(const QString& dataDir, QSqlDatabase billDb, StatusPanes& panes, const Clock& clock,
        QObject* parent = nullptr);

    // A ticket stored (TicketIntake::ticketStored).
    void ticketStored(const TicketRecord& ticket);
    // Checks the tickets waiting now (runs by itself kGatherMs after the
    // first one, and at destruction).
    void checkWaiting();
    // Reads alerts.ini again (runs by itself when the file changes).
    void reloadRules();

    const std::vector<AlertRule>& rules() const { return m_checker.rules(); }
    const std::vector<RefusedRule>& refused() const { return m_refused; }
    QString rulesPath() const;
    AlertStore& store() { return m_store; }

    ~AlertWatch() override;

Q_SIGNALS:
    // Alerts were written into Alert (their IDs).
    void alertsRaised(const std::vector<qint64>& ids);

private:
    void watchFile();

    QString m_dataDir;
    StatusPanes& m_panes;
    const Clock& m_clock;
    AlertStore m_store;
    AlertChecker m_checker;
    std::vector<RefusedRule> m_refused;
    std::vector<TicketRecord> m_waiting;
    QTimer m_gather;
    QTimer m_reload;
    QFileSystemWatcher m_watcher;
    bool m_writeFailing = false;
};

} // namespace quorvel
