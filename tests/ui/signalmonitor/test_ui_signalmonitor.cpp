// The signal monitor: the list's row limits, pause, clear, copying a cell
// into the send box and sending it, and the window kept where it was left.
#include "SessionFixture.h"
#include "commands/CommandId.h"
#include "link/SwitchLink.h"
#include "ui/MainWindow.h"
#include "ui/ribbon/Ribbon.h"
#include "ui/signalmonitor/SignalMonitorModel.h"
#include "ui/signalmonitor/SignalMonitorWindow.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using quorvel::ui::SignalMonitorModel;

namespace {

// Fills the model with lines "L1".."Ln" (newest, "Ln", on top), as
// received lines so that no limit below 5000 applies.
void fill(SignalMonitorModel& m, int lines)
{
    for (int i = 1; i <= lines; ++i)
        m.addReceived(QStringLiteral("00:00:00 000"), QStringLiteral("L%1").arg(i));
}

QString cell(const SignalMonitorModel& m, int listRow, int column)
{
    return m.index(listRow - 1, column).data().toString();
}

} // namespace

TEST(SignalMonitorModel, RowLimitsAfterEachLine)
{
    struct Case {
        const char* what;
        int rowsBefore; // list rows, the header counted
        bool sent;
        int rowsAfter;
        int removedListRow; // 0: none removed
    };
    const Case cases[] = {
        { "received line at 5000 rows", 5000, false, 5000, 5000 },
        { "received line at 4999 rows", 4999, false, 5000, 0 },
        { "sent line at 1200 rows", 1200, true, 1200, 1000 },
        { "sent line at 1000 rows", 1000, true, 1000, 1000 },
        { "sent line at 999 rows", 999, true, 1000, 0 },
        { "received line at 1200 rows", 1200, false, 1201, 0 },
    };
    for (const Case& c : cases) {
        SignalMonitorModel m;
        fill(m, c.rowsBefore - 1);
        ASSERT_EQ(m.listRowCount(), c.rowsBefore) << c.what;
        // Before the new line, list row r holds line "L(rowsBefore - r)"; the
        // row removed is counted after the new line went in on top.
        const QString doomed
            = c.removedListRow ? QStringLiteral("L%1").arg(c.rowsBefore - (c.removedListRow - 1)) : QString();
        if (c.sent)
            m.addSent(QStringLiteral("12:00:00 123"), QStringLiteral("CC0907"));
        else
            m.addReceived(QStringLiteral("12:00:00 123"), QStringLiteral("CC0909"));
        EXPECT_EQ(m.listRowCount(), c.rowsAfter) << c.what;
        // The new line is at the top, in its own column only.
        EXPECT_EQ(cell(m, 1, SignalMonitorModel::TimeStampColumn), QStringLiteral("12:00:00 123")) << c.what;
        EXPECT_EQ(cell(m, 1, c.sent ? SignalMonitorModel::SentColumn : SignalMonitorModel::ReceivedColumn),
            QLatin1String(c.sent ? "CC0907" : "CC0909"))
            << c.what;
        EXPECT_TRUE(cell(m, 1, c.sent ? SignalMonitorModel::ReceivedColumn : SignalMonitorModel::SentColumn)
                        .isEmpty());
        if (c.removedListRow) {
            bool found = false;
            for (int r = 2; r < m.listRowCount() && !found; ++r)
                found = cell(m, r, SignalMonitorModel::ReceivedColumn) == doomed;
            EXPECT_FALSE(found) << c.what << ": " << doomed.toStdString() << " should be gone";
            // The oldest line, at the bottom, stays when a middle row goes.
            if (c.removedListRow < c.rowsBefore) {
                EXPECT_EQ(
                    cell(m, m.listRowCount() - 1, SignalMonitorModel::ReceivedColumn), QStringLiteral("L1"))
                    << c.what;
            }
        }
    }
    // Qt's model checker over inserts at the top, removals in the middle and
    // a clear.
    SignalMonitorModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fill(m, 1100);
    m.addSent(QStringLiteral("t"), QStringLiteral("CC0907"));
    m.clear();
    EXPECT_EQ(m.listRowCount(), 1);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("时间戳"));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("接收数据"));
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("发送数据"));
}

namespace {

class SignalMonitorWindowTest : public SessionWindowTest {
protected:
    SignalMonitorWindowTest()
        : SessionWindowTest(QStringLiteral("monitor-pw"))
    { }
    void TearDown() override
    {
        window.reset();
        session.reset();
    }
    ui::SignalMonitorWindow* openByF11()
    {
        // F11 from whichever control has the focus: here a ribbon button.
        QApplication::setActiveWindow(window.get());
        QWidget* focus = window->ribbon()->button(commandNumber(CommandId::TicketManage));
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F11);
        return window->signalMonitor();
    }
    void receive(const QString& line) { session->link().ComDataHandling(line); }
};

} // namespace

TEST_F(SignalMonitorWindowTest, F11OpensOneMonitorThatListsLinesUntilPaused)
{
    receive(QStringLiteral("CC0909")); // closed: nothing is kept anywhere
    EXPECT_FALSE(session->MonitorOn());
    ui::SignalMonitorWindow* m = openByF11();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isVisible());
    EXPECT_TRUE(m->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(m->windowTitle(), QStringLiteral("信令监控"));
    EXPECT_TRUE(session->MonitorOn());
    EXPECT_EQ(m->model()->listRowCount(), 1);
    EXPECT_EQ(openByF11(), m); // a second F11 leaves one window

    receive(QStringLiteral("CC0909"));
    receive(QStringLiteral("?garbage"));
    ASSERT_EQ(m->model()->listRowCount(), 3);
    EXPECT_EQ(cell(*m->model(), 1, SignalMonitorModel::ReceivedColumn), QStringLiteral("?garbage"));

    QTest::mouseClick(m->pauseBox(), Qt::LeftButton);
    EXPECT_TRUE(m->pauseBox()->isChecked());
    EXPECT_FALSE(session->MonitorOn());
    receive(QStringLiteral("CC0909"));
    EXPECT_EQ(m->model()->listRowCount(), 3); // paused: nothing added, nothing lost
    QTest::mouseClick(m->pauseBox(), Qt::LeftButton);
    receive(QStringLiteral("CC0910"));
    EXPECT_EQ(m->model()->listRowCount(), 4);

    QTest::mouseClick(m->clearButton(), Qt::LeftButton);
    EXPECT_EQ(m->model()->listRowCount(), 1);
}

TEST_F(SignalMonitorWindowTest, ADoubleClickedLineIsSentUnchanged)
{
    ui::SignalMonitorWindow* m = openByF11();
    ASSERT_NE(m, nullptr);
    receive(QStringLiteral("CC2203000105"));
    QTableView* list = m->list();
    const QModelIndex index = m->model()->index(0, SignalMonitorModel::ReceivedColumn);
    const QRect r = list->visualRect(index);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(m->sendBox()->text(), QStringLiteral("CC2203000105"));
    session->link().clearSendQueue();
    m->sendBox()->setText(QStringLiteral("  ") + m->sendBox()->text() + QStringLiteral(" "));
    QTest::mouseClick(m->sendButton(), Qt::LeftButton);
    EXPECT_EQ(session->link().sendQueueContents(), QStringLiteral("CC2203000105\r"));
}

TEST_F(SignalMonitorWindowTest, ReopeningComesBackWhereItWasLeftWithAnEmptyList)
{
    ui::SignalMonitorWindow* m = openByF11();
    ASSERT_NE(m, nullptr);
    receive(QStringLiteral("CC0909"));
    QTest::mouseClick(m->pauseBox(), Qt::LeftButton);
    m->move(200, 150);
    const QPoint left = m->pos();
    m->close();
    EXPECT_FALSE(session->MonitorOn());
    // Kept in twips, 15 to a pixel.
    EXPECT_EQ(session->settings().read(key::MonitorLeft), left.x() * 15);
    EXPECT_EQ(session->settings().read(key::MonitorTop), left.y() * 15);
    receive(QStringLiteral("CC0909"));

    // A new window (as after a restart) reads the same slots.
    window.reset();
    window = std::make_unique<ui::MainWindow>(*session, ui);
    window->show();
    m = openByF11();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pos(), left);
    EXPECT_EQ(m->model()->listRowCount(), 1);
    EXPECT_FALSE(m->pauseBox()->isChecked());
    EXPECT_TRUE(session->MonitorOn());
}

// The received and the sent lines share the width; a place kept from a
// larger screen is pulled onto this one, at the window's own size.
TEST_F(SignalMonitorWindowTest, ReceivedAndSentShareTheWidthAndTheWindowOpensOnTheScreen)
{
    session->settings().write(key::MonitorLeft, 5000 * 15);
    session->settings().write(key::MonitorTop, 4000 * 15);
    ui::SignalMonitorWindow* m = openByF11();
    ASSERT_NE(m, nullptr);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(room.contains(m->pos())) << m->pos().x() << "," << m->pos().y();
    EXPECT_LE(m->width(), room.width());
    EXPECT_LE(m->height(), room.height());

    for (int width : { 700, 1000 }) {
        m->resize(width, 400);
        QApplication::processEvents();
        QTableView* list = m->list();
        const int received = list->columnWidth(SignalMonitorModel::ReceivedColumn);
        const int sent = list->columnWidth(SignalMonitorModel::SentColumn);
        EXPECT_LE(std::abs(received - sent), 1) << width << ": " << received << " vs " << sent;
        EXPECT_GT(received, width / 3) << width;
    }
}
