// The main window's closing question and what closing saves, over a real
// session on a fresh data directory.
#include "ui/MainWindow.h"
#include "SessionFixture.h"
#include "app/Settings.h"
#include "link/SwitchLink.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// One ticket line of 88 characters, serial A1.
const QString kTicket = ticketLine(QStringLiteral("A1"));

// Runs each test on a fresh window and session from the base fixture, whose ui records the
// questions and answers them from a queue. The tests close the window with or without the
// question, then read the settings back from the data directory to see what was saved.
class MainWindowTest : public SessionWindowTest {
protected:
    MainWindowTest()
        : SessionWindowTest(QStringLiteral("ui-test-pw"))
    { }
};

} // namespace

TEST_F(MainWindowTest, CancellingTheExitQuestionLeavesEverythingAsItWas)
{
    ASSERT_EQ(kTicket.size(), 88);
    // Puts a line in the queue, so that the comparison after the cancelled close is not between
    // two empty queues.
    session->link().SendCommand(QStringLiteral("CC0907"));
    const QString queued = session->link().sendQueueContents();

    // The question is asked and answered inside close(), so the answer has to be waiting
    // beforehand.
    ui.answers.enqueue(MsgAnswer::Cancel);
    window->close();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("确定退出系统吗？"));
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::OkCancel);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(session->link().sendQueueContents(), queued);
}

TEST_F(MainWindowTest, ClosingWithOkSavesTheLastTicketSerial)
{
    session->link().ComDataHandling(kTicket);
    ASSERT_EQ(session->LastTicketSerial(), QStringLiteral("A1"));
    // Overwrites the stored serial after the ticket has been handled. Finding A1 again at the end
    // then proves that closing wrote it, and not the ticket's arrival.
    Settings(data).write(key::LastTicketSerial, QStringLiteral("00"));

    ui.answers.enqueue(MsgAnswer::Ok);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Settings(data).read(key::LastTicketSerial), QStringLiteral("A1"));
}

TEST_F(MainWindowTest, TerminationClosesWithoutTheQuestionAndStillSaves)
{
    session->link().ComDataHandling(kTicket);
    Settings(data).write(key::LastTicketSerial, QStringLiteral("00"));
    window->closeWithoutAsking();
    // No answer was queued for this close, and no message of any kind may appear.
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Settings(data).read(key::LastTicketSerial), QStringLiteral("A1"));
}

TEST_F(MainWindowTest, StatusBarShowsTheFivePanesAndFollowsTheLink)
{
    EXPECT_EQ(
        window->statusPane(StatusPanes::Operator)->text(), session->panes().text(StatusPanes::Operator));
    EXPECT_EQ(window->statusPane(StatusPanes::Forwarding)->text(), QStringLiteral("转发话单关闭"));
    EXPECT_EQ(window->statusPane(StatusPanes::Idle)->text(), QStringLiteral("就绪"));
    EXPECT_EQ(window->statusPane(StatusPanes::LinkPort)->text(), QStringLiteral("使用网络连接：127.0.0.1:9"));
    // Nobody answers on port 9: the first link tick says the exchange is silent.
    EXPECT_TRUE(waitFor([&] {
        // The text changes only once the link has ticked, so it is waited for.
        return window->statusPane(StatusPanes::LinkState)->text() == QStringLiteral("交换机通讯中断");
    }));
}
