/*
 * Gathers stored tickets for a short time, checks them together against the rules and makes the
 * resulting alerts known. A ticket goes from ticketStored into m_waiting; checkWaiting runs the
 * checker over the batch, writes the alerts through the store, logs them, sets the status pane and
 * emits alertsRaised. Beside this, the file watcher starts a timer that leads to reloadRules,
 * which replaces the checker's rules only when they differ. Tickets are checked against the rules
 * in force when the batch runs, not when they arrived.
 */
#include "alerts/AlertWatch.h"

#include "app/Clock.h"
#include "app/Conversions.h"
#include "app/StatusPanes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvel {

Q_LOGGING_CATEGORY(lcAlerts, "quorvel.alerts")

namespace {

// A change of the file is read once it has settled (an editor writes it in
// several steps).
constexpr int kReloadMs = 200;
// The idle pane's texts that outrank an alert's notice.
const QString kStoreFailedPrefix = QStringLiteral("话单保存失败：");

} // namespace

AlertWatch::AlertWatch(
    const QString& dataDir, QSqlDatabase billDb, StatusPanes& panes, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_dataDir(dataDir)
    , m_panes(panes)
    , m_clock(clock)
    , m_store(std::move(billDb))
{
    m_gather.setSingleShot(true);
    connect(&m_gather, &QTimer::timeout, this, &AlertWatch::checkWaiting);
    m_reload.setSingleShot(true);
    connect(&m_reload, &QTimer::timeout, this, &AlertWatch::reloadRules);
    // Starting a running timer restarts it, so a series of changes leads to one reload, kReloadMs
    // after the last of them.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_reload.start(kReloadMs); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_reload.start(kReloadMs); });
    // Read here so that the rules apply before the first ticket comes.
    reloadRules();
}

AlertWatch::~AlertWatch()
{
    // Tickets still gathering are checked while the members are alive. The panes and the clock are
    // held by reference and used here, so they must outlive this object.
    checkWaiting();
}

QString AlertWatch::rulesPath() const
{
    return QDir(m_dataDir).filePath(QString::fromLatin1(kAlertRulesFileName));
}

// Called at each reload because QFileSystemWatcher drops a file that was removed or replaced, and
// the path has to be added again. The contains() tests keep a path from being added twice.
void AlertWatch::watchFile()
{
    // The folder tells of a file created, replaced or removed; the file of
    // its changes in place.
    if (!m_watcher.directories().contains(m_dataDir) && QFileInfo(m_dataDir).isDir())
        m_watcher.addPath(m_dataDir);
    const QString path = rulesPath();
    if (QFileInfo::exists(path) && !m_watcher.files().contains(path))
        m_watcher.addPath(path);
}

void AlertWatch::reloadRules()
{
    watchFile();
    const QString path = rulesPath();
    // Stays empty when the file does not exist, which gives no rules: removing the file ends the
    // alerts, while a file that cannot be opened leaves the earlier rules in force.
    QString text;
    if (QFileInfo::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            qCWarning(lcAlerts).noquote()
                << "cannot read" << path << ":" << f.errorString() << "- the rules read before stay";
            return;
        }
        text = QString::fromUtf8(f.readAll());
    }
    AlertRuleSet set = parseAlertRules(text);
    // Unchanged rules keep their callers' counts.
    bool same = set.rules.size() == m_checker.rules().size();
    // Compared position by position, so a changed order counts as a change. The size test above
    // keeps the index valid in both lists.
    for (size_t i = 0; same && i < set.rules.size(); ++i) {
        const AlertRule& a = set.rules[i];
        const AlertRule& b = m_checker.rules()[i];
        same = a.name == b.name && a.enabled == b.enabled && a.types == b.types && a.anyType == b.anyType
            && a.fromMinute == b.fromMinute && a.toMinute == b.toMinute && a.minSeconds == b.minSeconds
            && a.minCharge == b.minCharge && a.dailyCharge == b.dailyCharge
            && a.callsPerHour == b.callsPerHour && a.callers == b.callers && a.prefixes == b.prefixes;
    }
    for (const RefusedRule& r : set.refused)
        qCWarning(lcAlerts).noquote()
            << "alert rule" << (r.name.isEmpty() ? QStringLiteral("(none)") : r.name) << "in" << path
            << "refused:" << r.reason;
    int enabled = 0;
    for (const AlertRule& r : set.rules)
        enabled += r.enabled ? 1 : 0;
    qCInfo(lcAlerts).noquote() << enabled << "alert rule(s) apply," << set.rules.size() - size_t(enabled)
                               << "disabled," << set.refused.size() << "refused";
    // Taken over even when the rules are the same, since the refused sections may have changed
    // alone.
    m_refused = std::move(set.refused);
    if (!same)
        m_checker.setRules(std::move(set.rules));
}

void AlertWatch::ticketStored(const TicketRecord& ticket)
{
    // Without rules the ticket is dropped, and rules read later do not reach back to it. Disabled
    // rules still count here.
    if (m_checker.rules().empty())
        return;
    m_waiting.push_back(ticket);
    // A full batch is checked within this call. Otherwise the timer is started only when idle, so
    // a steady flow of tickets cannot put the check off: the first one waits about kGatherMs.
    if (m_waiting.size() >= size_t(kWaitingMax))
        checkWaiting();
    else if (!m_gather.isActive())
        m_gather.start(kGatherMs);
}

void AlertWatch::checkWaiting()
{
    // The batch is taken now, so a timer still running from ticketStored has nothing left to do.
    m_gather.stop();
    if (m_waiting.empty())
        return;
    std::vector<AlertStore::NewAlert> alerts;
    std::vector<QString> lines;
    for (const TicketRecord& t : m_waiting) {
        for (AlertHit& h : m_checker.check(t)) {
            lines.push_back(
                QStringLiteral("ALERT rule=%1 ticket=%2 caller=%3 recver=%4 start=%5 seconds=%6 charge=%7%8")
                    .arg(h.rule)
                    .arg(t.ID)
                    .arg(t.Caller, t.Recver, t.StartTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
                    .arg(t.TimeLen)
                    .arg(FormatMoney(t.Total),
                        h.why.isEmpty() ? QString() : QString(QLatin1Char(' ') + h.why)));
            alerts.push_back({ t.ID, h.rule, h.text });
        }
    }
    // Emptied before the write and whatever its outcome, so a failed write does not have the same
    // tickets checked again.
    m_waiting.clear();
    if (alerts.empty())
        return;
    std::vector<qint64> ids;
    QString error;
    if (!m_store.add(alerts, m_clock.now(), ids, error)) {
        // The ticket is stored and acknowledged whatever happens here; the
        // alert is not lost from sight: its log line stands.
        if (!m_writeFailing)
            qCWarning(lcAlerts).noquote() << "alerts not written into Alert:" << error;
        // Keeps a lasting failure to one warning; the next write that succeeds allows a new one.
        m_writeFailing = true;
    } else {
        m_writeFailing = false;
    }
    for (const QString& line : lines)
        qCWarning(lcAlerts).noquote() << line;
    qint64 open = 0;
    QString ignored;
    // Counted after the write, so the number includes this batch. The notice shows the text of the
    // batch's last alert only.
    m_store.unacknowledged(open, ignored);
    if (!m_panes.text(StatusPanes::Idle).startsWith(kStoreFailedPrefix))
        m_panes.setText(
            StatusPanes::Idle, QStringLiteral("话单告警（未确认%1条）：").arg(open) + alerts.back().text);
    // The store leaves ids empty when the write failed, so the signal tells of written alerts
    // only.
    if (!ids.empty())
        Q_EMIT alertsRaised(ids);
}

} // namespace quorvel
