// 话单告警 over a real session: the alerts the session raised, newest first
// and unacknowledged by default; acknowledging the selected one in the
// logged-in operator's name; a new alert appearing while it is open; a size
// that fits 1024x768.
#include "ui/alerts/AlertsDialog.h"
#include "SessionFixture.h"
#include "WaitFor.h"
#include "alerts/AlertList.h"
#include "alerts/AlertWatch.h"
#include "operators/Operators.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Takes the alerts dialog through one session from ticket to acknowledgement, comparing its table
// with the Alert rows in the bill database. Tickets handed to the session's alert watch become
// alerts under a single charge rule, and the dialog shows them through an AlertList on the same
// store. The steps build on each other: the rule must be loaded before the first ticket, and the
// operator logged in before the first acknowledgement.
const QString kSuperPw = QStringLiteral("alerts-ui-pw");

class AlertsDialogTest : public SessionWindowTest {
protected:
    AlertsDialogTest()
        : SessionWindowTest(kSuperPw)
    { }

    // Stores a ticket and has it checked at once, so the alert is there when the call returns. The
    // id must differ between calls, as the test finds its alerts by it.
    void raise(qint64 id, const QString& caller, qint64 fen)
    {
        TicketRecord t;
        t.ID = id;
        t.Caller = caller;
        t.Recver = QStringLiteral("0044207946");
        t.TShCls = 0;
        // The same for each ticket, so the start time cannot be what puts the newest alert on top.
        t.StartTime = QDateTime(QDate(2024, 3, 6), QTime(23, 0, 0), Qt::UTC);
        t.TimeLen = 600;
        t.Total = Money::fromFen(fen);
        session->alerts()->ticketStored(t);
        session->alerts()->checkWaiting();
    }
};

} // namespace

TEST_F(AlertsDialogTest, ListsAcknowledgesAndFollowsNewAlerts)
{
    {
        // The inner block closes the file, and so writes it out, before the rules are read again.
        QFile f(QDir(data).filePath(QStringLiteral("alerts.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[big]\nmin_charge = 10\n");
    }
    session->alerts()->reloadRules();
    ASSERT_EQ(session->alerts()->rules().size(), 1u);
    // 1500 fen is 15.00, above the rule's 10, as are the later charges.
    raise(1, QStringLiteral("8001"), 1500);
    raise(2, QStringLiteral("8002"), 2500);
    ASSERT_EQ(
        session->operators().login(session->databases().switchDb(), QStringLiteral("超级用户"), kSuperPw),
        Operators::LoginResult::LoggedIn);

    // Declared before the dialog that uses it, so it is destroyed after the dialog.
    AlertList list(session->alerts()->store(), session->clock());
    ui::AlertsDialog dialog(*session, list, window.get());
    dialog.show();
    QTableWidget* table = dialog.table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("2"));
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("未确认"));
    EXPECT_LE(dialog.frameGeometry().width(), 1024);
    EXPECT_LE(dialog.frameGeometry().height(), 768);

    // Row 1 is the older alert, ticket 1; ticket 2 must remain after the click.
    table->selectRow(1);
    auto* ack = dialog.findChild<QPushButton*>(QStringLiteral("cmdAckSelected"));
    ASSERT_NE(ack, nullptr);
    QTest::mouseClick(ack, Qt::LeftButton);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("2"));
    // Reads the database directly, as the table no longer shows this alert.
    QSqlQuery q(session->databases().billDb());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT AcknowledgedBy FROM Alert WHERE BillID = 1")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("超级用户"));

    // A new alert shows while the window is open.
    raise(3, QStringLiteral("8003"), 3500);
    // Tickets 3 and 2 are the two rows; the wait allows the table to catch up through the event
    // loop.
    ASSERT_TRUE(waitFor([&] { return table->rowCount() == 2; }));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("3"));

    // 显示已确认 brings the acknowledged one back.
    dialog.findChild<QCheckBox*>()->setChecked(true);
    ASSERT_EQ(table->rowCount(), 3);
    // Only the name and the space after it are compared; the rest of the text is left open.
    EXPECT_TRUE(table->item(2, 4)->text().startsWith(QStringLiteral("超级用户 ")));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cmdAckAll")), Qt::LeftButton);
    // Counts over the whole table, so tickets 2 and 3 must both be acknowledged by now.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Alert WHERE Acknowledged = 0")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}
