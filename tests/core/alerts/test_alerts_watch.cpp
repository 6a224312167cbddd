// Alerts on stored tickets in a bill.db: a match is an Alert row, one
// ALERT log line and a notice in the status bar; the rules are read again
// when alerts.ini changes, and a bad rule is refused with a log line naming
// it while the others work. Alerts are listed newest first and
// acknowledged.
#include "LogLines.h"
#include "ManualClock.h"
#include "WaitFor.h"
#include "alerts/AlertList.h"
#include "alerts/AlertWatch.h"
#include "app/StatusPanes.h"
#include "db/Schema.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::test::LogLines;
using quorvel::test::waitFor;

namespace {

// Gives each test its own directory, bill.db, status panes and hand-driven clock. The tests build
// the AlertWatch themselves, because alerts.ini has to be written before the watch first reads it.
class AlertWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt keeps database connections in a table shared by the whole process, so a random name
        // keeps one test from taking over another's connection.
        m_name = QStringLiteral("alerts-") + QUuid::createUuid().toString(QUuid::Id128);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("bill.db")));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db::createSchema(db, db::DbFile::Bill));
    }
    void TearDown() override
    {
        // The handle is a temporary that is gone at the end of the statement. removeDatabase needs
        // that, as Qt warns about a connection still in use; the watch and queries of a test body
        // are gone by then too.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    // The false asks for the connection as it is, without opening it if it is closed.
    QSqlDatabase bill() const { return QSqlDatabase::database(m_name, false); }

    // Replaces the whole of alerts.ini. The file is closed when f goes out of scope, so the text
    // is fully written on return; UTF-8 carries the Chinese type names.
    void writeRules(const QString& text)
    {
        QFile f(m_dir.filePath(QStringLiteral("alerts.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    // Gives each stored alert as one text of ticket, rule, time raised and acknowledged flag, in
    // the order of insertion, such as "1 big 2024-03-07 08:00:00 0".
    QStringList alertRows() const
    {
        QSqlQuery q(bill());
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(
            q.exec(QStringLiteral("SELECT BillID, Rule, RaisedAt, Acknowledged FROM Alert ORDER BY ID")));
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toString());
        return out;
    }

    // The ID is passed in so that the BillID of an alert row shows which ticket raised it.
    static TicketRecord ticket(qint64 id, const QString& caller, int type, const QString& start, qint64 fen)
    {
        TicketRecord t;
        t.ID = id;
        t.Caller = caller;
        t.Recver = QStringLiteral("0044207946");
        t.Dest = QStringLiteral("英国");
        t.TShCls = type;
        t.StartTime = QDateTime::fromString(start, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        t.StartTime.setTimeSpec(Qt::UTC);
        t.TimeLen = 600;
        t.Total = Money::fromFen(fen);
        return t;
    }

    // Picks out the alert lines, because the same log category also carries warnings about refused
    // rules and failed writes.
    static QStringList alertLines(const LogLines& log)
    {
        QStringList out;
        for (const auto& l : log.lines()) {
            if (l.text.startsWith(QStringLiteral("ALERT ")))
                out << l.text;
        }
        return out;
    }

    QTemporaryDir m_dir;
    QString m_name;
    StatusPanes m_panes;
    // Alert times come from this clock and not from the ticket's start, so rows show 08:00:00
    // until a test moves it.
    ManualClock m_clock { QDateTime(QDate(2024, 3, 7), QTime(8, 0, 0)) };
};

// Follows tickets from hand-over to row, log line and status notice, then on through the store's
// list and acknowledgement.
TEST_F(AlertWatchTest, ANightCallAbroadOverTenYuanIsOneRowOneLogLineAndANotice)
{
    writeRules(QStringLiteral("[night-intl]\ntypes = 国际长途\nfrom = 22:00\nto = 06:00\nmin_charge = 10\n"
                              "[burst]\ncalls_per_hour = 5\n"));
    LogLines log("quorvel.alerts");
    AlertWatch watch(m_dir.path(), bill(), m_panes, m_clock);
    ASSERT_EQ(watch.rules().size(), 2u);
    // Each of the other three tickets misses one condition of night-intl: the window, the charge
    // or the type.
    watch.ticketStored(ticket(1, "8001", 0, "2024-03-06 23:10:00", 1250)); // the one
    watch.ticketStored(ticket(2, "8001", 0, "2024-03-06 21:00:00", 1250)); // by day
    watch.ticketStored(ticket(3, "8002", 0, "2024-03-07 01:00:00", 500));  // cheap
    watch.ticketStored(ticket(4, "8003", 1, "2024-03-06 23:30:00", 1500)); // at home
    // ticketStored just queues the ticket. Reading the rows before any waiting shows that nothing
    // was written during the call.
    EXPECT_TRUE(alertRows().isEmpty()) << "checked after the gathering, not while the ticket is handed over";
    ASSERT_TRUE(waitFor([&] { return !alertRows().isEmpty(); }));
    EXPECT_EQ(alertRows(), QStringList { QStringLiteral("1 night-intl 2024-03-07 08:00:00 0") });
    const QStringList lines = alertLines(log);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ALERT rule=night-intl ticket=1 caller=8001 ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("charge=12.50")));
    EXPECT_TRUE(m_panes.text(StatusPanes::Idle)
                    .startsWith(QStringLiteral("话单告警（未确认1条）：告警规则night-intl：主叫8001")))
        << m_panes.text(StatusPanes::Idle).toStdString();

    // The sixth call within the hour with calls_per_hour = 5: one row more.
    for (int i = 0; i < 7; ++i)
        watch.ticketStored(ticket(10 + i, "8005", 5,
            QStringLiteral("2024-03-07 09:%1:00").arg(i * 8, 2, 10, QLatin1Char('0')), 20));
    // Checks the queued tickets at once, so the rows can be read on the next line without waiting.
    watch.checkWaiting();
    ASSERT_EQ(alertRows().size(), 2);
    // The calls run from 09:00 in steps of eight minutes with IDs from 10. The sixth, at 09:40,
    // has ID 15; the seventh, at 09:48, adds no row.
    EXPECT_EQ(alertRows()[1], QStringLiteral("15 burst 2024-03-07 08:00:00 0"));

    // Listed newest first, filtered, acknowledged once.
    std::vector<AlertRow> rows;
    QString error;
    // With false the list holds acknowledged alerts too, with true just the open ones. The vector
    // is refilled by each call, not added to.
    ASSERT_TRUE(watch.store().list(false, 100, rows, error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rule, QStringLiteral("burst"));
    EXPECT_TRUE(rows[0].text.contains(QStringLiteral("一小时内第6次呼叫")));
    ASSERT_TRUE(watch.store().acknowledge({ rows[1].id }, QStringLiteral("管理员"), m_clock.now(), error));
    // A minute passes before the second acknowledgement, so an overwritten time would show as
    // 08:01:00.
    m_clock.advanceMs(60000);
    // Acknowledging a row again succeeds but changes nothing: the first name and time are the ones
    // checked below.
    ASSERT_TRUE(watch.store().acknowledge({ rows[1].id }, QStringLiteral("操作员"), m_clock.now(), error));
    ASSERT_TRUE(watch.store().list(true, 100, rows, error));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rule, QStringLiteral("burst"));
    ASSERT_TRUE(watch.store().list(false, 100, rows, error));
    EXPECT_TRUE(rows[1].acknowledged);
    EXPECT_EQ(rows[1].acknowledgedBy, QStringLiteral("管理员"));
    EXPECT_EQ(rows[1].acknowledgedAt, QStringLiteral("2024-03-07 08:00:00"));
}

TEST_F(AlertWatchTest, ABadRuleIsRefusedByNameAndAChangedFileIsReadAgain)
{
    writeRules(QStringLiteral("[typo]\nmin_charg = 1\n[big]\nmin_charge = 50\n"));
    // Made before the watch, whose constructor reads the rules and logs the refusal.
    LogLines log("quorvel.alerts");
    AlertWatch watch(m_dir.path(), bill(), m_panes, m_clock);
    ASSERT_EQ(watch.rules().size(), 1u);
    bool named = false;
    for (const auto& l : log.lines())
        named = named
            || (l.type == QtWarningMsg && l.text.contains(QStringLiteral("alert rule typo"))
                && l.text.contains(QStringLiteral("unknown key min_charg")));
    EXPECT_TRUE(named);
    watch.ticketStored(ticket(1, "8001", 5, "2024-03-07 09:00:00", 6000));
    // 100 fen is under the limit of 50 yuan, so of the two tickets just the first gives a row.
    watch.ticketStored(ticket(2, "8001", 5, "2024-03-07 09:01:00", 100));
    watch.checkWaiting();
    EXPECT_EQ(alertRows(), QStringList { QStringLiteral("1 big 2024-03-07 08:00:00 0") });

    // The file is replaced: its new rule applies from the next ticket on.
    const QString path = m_dir.filePath(QStringLiteral("alerts.ini"));
    QFile::remove(path);
    writeRules(QStringLiteral("[small]\nmin_charge = 0.5\nenabled = 1\n"));
    // Between removal and rewriting the rules may be read as empty, so emptiness is tested before
    // the first rule is looked at.
    ASSERT_TRUE(
        waitFor([&] { return !watch.rules().empty() && watch.rules()[0].name == QStringLiteral("small"); }));
    // Refusals belong to the latest reading; that of typo went with the old file.
    EXPECT_TRUE(watch.refused().empty());
    // At 1 yuan this ticket meets the new limit of 0.5 but not the old one of 50, so its row
    // proves which rule was used.
    watch.ticketStored(ticket(3, "8001", 5, "2024-03-07 09:02:00", 100));
    watch.checkWaiting();
    EXPECT_EQ(alertRows().size(), 2);
    EXPECT_TRUE(alertRows().last().startsWith(QStringLiteral("3 small ")));

    // Removed: nothing applies any more.
    QFile::remove(path);
    ASSERT_TRUE(waitFor([&] { return watch.rules().empty(); }));
}

// The log line must not depend on the database: when the insert fails, the alert is still in the
// log, along with the reason for the failure.
TEST_F(AlertWatchTest, ARefusedWriteIsLoggedAndTheAlertLineStillStands)
{
    writeRules(QStringLiteral("[big]\nmin_charge = 50\n"));
    AlertWatch watch(m_dir.path(), bill(), m_panes, m_clock);
    QSqlQuery q(bill());
    // The trigger makes each insert into Alert fail with a known text, which is then looked for in
    // the log.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON Alert BEGIN SELECT RAISE(ABORT, 'alerts refused'); END")));
    LogLines log("quorvel.alerts");
    watch.ticketStored(ticket(1, "8001", 5, "2024-03-07 09:00:00", 6000));
    watch.checkWaiting();
    EXPECT_TRUE(alertRows().isEmpty());
    ASSERT_EQ(alertLines(log).size(), 1);
    bool told = false;
    for (const auto& l : log.lines())
        told = told || l.text.contains(QStringLiteral("alerts refused"));
    EXPECT_TRUE(told);
}

// The window's list: newest first, the unacknowledged ones by default,
// acknowledged by selection or all at once in the operator's name.
TEST_F(AlertWatchTest, TheAlertListFiltersAndAcknowledgesInTheOperatorsName)
{
    writeRules(QStringLiteral("[big]\nmin_charge = 50\n"));
    AlertWatch watch(m_dir.path(), bill(), m_panes, m_clock);
    for (int i = 1; i <= 4; ++i)
        watch.ticketStored(ticket(i, "8001", 5, QStringLiteral("2024-03-07 09:0%1:00").arg(i), 6000));
    // Four tickets of 60 yuan give four alerts, with the latest ticket number in the newest one.
    watch.checkWaiting();
    AlertList list(watch.store(), m_clock);
    int changes = 0;
    QObject::connect(&list, &AlertList::changed, [&] { ++changes; });
    ASSERT_TRUE(list.refresh()) << list.error().toStdString();
    ASSERT_EQ(list.rows().size(), 4u);
    EXPECT_EQ(list.unacknowledgedCount(), 4);
    EXPECT_EQ(list.cells(0).at(2), QStringLiteral("4")) << "newest first";
    EXPECT_EQ(list.cells(0).at(4), QStringLiteral("未确认"));
    EXPECT_EQ(list.cells(0).size(), AlertList::headers().size());

    // The numbers are positions in the rows now shown, not alert IDs. The rows hold tickets 4, 3,
    // 2, 1, so 0 and 2 acknowledge tickets 4 and 2 and leave 3 and 1.
    ASSERT_TRUE(list.acknowledge({ 0, 2 }, QStringLiteral("管理员")));
    EXPECT_EQ(list.unacknowledgedCount(), 2);
    ASSERT_EQ(list.rows().size(), 2u);
    EXPECT_EQ(list.cells(0).at(2), QStringLiteral("3"));
    EXPECT_EQ(list.cells(1).at(2), QStringLiteral("1"));
    // Changing the filter reads the list again by itself; no refresh is called before the rows are
    // checked.
    list.setUnacknowledgedOnly(false);
    ASSERT_EQ(list.rows().size(), 4u);
    EXPECT_EQ(list.cells(0).at(4), QStringLiteral("管理员 2024-03-07 08:00:00"));
    list.setUnacknowledgedOnly(true);
    // An empty selection means every alert still open, here the two left over.
    ASSERT_TRUE(list.acknowledge({}, QStringLiteral("操作员")));
    EXPECT_TRUE(list.rows().empty());
    EXPECT_EQ(list.unacknowledgedCount(), 0);
    // A lower bound, so that a step may signal more than once without failing the test.
    EXPECT_GE(changes, 4);
}

} // namespace
