// Front-desk screens are 1024x768: the main window holds each pane at that
// size with its status bar inside it, before and after a ticket query, on
// both tabs of the ticket pane and with its progress row showing. A pane
// whose content grows (a long summary line, the summary grids) must not push
// the window past the screen.
#include "SessionFixture.h"
#include "TicketPaneTestSupport.h"
#include "WaitFor.h"
#include "commands/CommandId.h"
#include "db/DataBaseRelated.h"
#include "grid/FlexGrid.h"
#include "operators/Operators.h"
#include "ui/MainWindow.h"
#include "ui/PaneHost.h"
#include "ui/tickets/TicketPane.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kSuperPw = QStringLiteral("small-screen-pw");
const QSize kScreen(1024, 768);

class SmallScreenTest : public SessionWindowTest {
protected:
    SmallScreenTest()
        : SessionWindowTest(kSuperPw)
    { }
    void SetUp() override
    {
        SessionWindowTest::SetUp();
        ASSERT_EQ(
            session->operators().login(session->databases().switchDb(), QStringLiteral("超级用户"), kSuperPw),
            Operators::LoginResult::LoggedIn);
        window->resize(kScreen);
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // On a failure: the widgets that ask for much room, to find the one that grew.
    static void dump(QWidget* w, int depth)
    {
        if (depth > 7 || !w->isVisible())
            return;
        const QSize m = w->minimumSizeHint().expandedTo(w->minimumSize());
        if (m.width() > 300 || m.height() > 250)
            std::fprintf(stderr, "  %*s%s %s asks for %dx%d\n", depth * 2, "", w->metaObject()->className(),
                qPrintable(w->objectName()), m.width(), m.height());
        for (QObject* c : w->children())
            if (auto* cw = qobject_cast<QWidget*>(c); cw && !cw->isWindow())
                dump(cw, depth + 1);
    }
    // The window kept its size and its status bar lies inside it, whole.
    ::testing::AssertionResult fits(const char* where)
    {
        settle();
        const QSize size = window->size();
        const QRect bar = window->statusBar()->geometry();
        if (size.width() > kScreen.width() || size.height() > kScreen.height())
            dump(window.get(), 0);
        if (size.width() > kScreen.width() || size.height() > kScreen.height())
            return ::testing::AssertionFailure()
                << where << ": the window grew to " << size.width() << "x" << size.height()
                << " (its content asks for at least " << window->minimumSizeHint().width() << "x"
                << window->minimumSizeHint().height() << ")";
        if (!window->statusBar()->isVisible() || !QRect(QPoint(0, 0), size).contains(bar))
            return ::testing::AssertionFailure() << where << ": the status bar is not inside the window";
        // The watch pane and the ticket pane fit whole: nothing to scroll.
        const QString id = window->panes().currentPaneId();
        if (id == QString::fromLatin1(ui::PaneHost::kWatch)
            || id == QString::fromLatin1(ui::PaneHost::kTicket)) {
            auto* page = qobject_cast<QAbstractScrollArea*>(window->panes().currentWidget());
            QWidget* shown = window->panes().pane(id);
            if (page && shown->minimumSizeHint().height() > page->viewport()->height())
                return ::testing::AssertionFailure()
                    << where << ": the pane needs " << shown->minimumSizeHint().height()
                    << " pixels down, the window gives it " << page->viewport()->height();
        }
        // The pane on screen fits across: nothing to scroll sideways.
        QWidget* pane = window->panes().pane(window->panes().currentPaneId());
        auto* area = qobject_cast<QAbstractScrollArea*>(window->panes().currentWidget());
        if (pane && area && pane->minimumSizeHint().width() > area->viewport()->width())
            return ::testing::AssertionFailure()
                << where << ": the pane needs " << pane->minimumSizeHint().width()
                << " pixels across, the window gives it " << area->viewport()->width();
        return ::testing::AssertionSuccess();
    }
    ui::TicketPane* ticketPane() const
    {
        return qobject_cast<ui::TicketPane*>(
            window->panes().pane(QString::fromLatin1(ui::PaneHost::kTicket)));
    }
};

} // namespace

TEST_F(SmallScreenTest, EveryPaneFitsTheScreenBeforeAndAfterATicketQuery)
{
    // Tickets of many callers, with totals long enough to widen any line
    // that shows them.
    for (int i = 0; i < 120; ++i)
        addBill(session->databases().billDb(),
            { QStringLiteral("%1").arg(80000000 + i * 7919), QStringLiteral("0123456789012345678"), 5 + i % 5,
                QStringLiteral("2024-03-%1 08:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')), 86399,
                999999999999 });

    EXPECT_TRUE(fits("the traffic watch at start"));
    window->RunRibbonCommand(CommandId::SysPara);
    EXPECT_TRUE(fits("the system parameters"));
    window->RunRibbonCommand(CommandId::TicketManage);
    ASSERT_EQ(window->panes().currentPaneId(), QString::fromLatin1(ui::PaneHost::kTicket));
    EXPECT_TRUE(fits("the ticket pane before a query"));

    ui::TicketPane* pane = ticketPane();
    ASSERT_NE(pane, nullptr);
    pane->setShowsPreview(false);
    pane->findChild<QRadioButton*>(QStringLiteral("optNoLimit"))->setChecked(true);
    pane->findChild<QRadioButton*>(QStringLiteral("optAllFeetab"))->setChecked(true);

    // While the query runs its progress row shows; the window holds that too.
    QSignalSpy done(pane, &ui::TicketPane::workFinished);
    QTest::mouseClick(pane->button(QStringLiteral("btnQueryTicket")), Qt::LeftButton);
    EXPECT_TRUE(fits("the ticket pane while its query runs"));
    ASSERT_TRUE(waitFor([&] { return done.count() > 0 && !pane->working(); }, 60000));
    EXPECT_TRUE(
        pane->findChild<QLabel*>(QStringLiteral("lblSummary"))->text().contains(QStringLiteral("120")));
    EXPECT_TRUE(fits("the ticket pane after a query"));

    // The summaries: three grids and the charts.
    auto* tabs = pane->findChild<QTabWidget*>(QStringLiteral("TabTicket"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(waitFor([&] { return pane->typeGrid(0)->rows() > 1 && !pane->working(); }, 60000));
    EXPECT_TRUE(fits("the ticket summaries"));
    for (const char* name : { "btnPrintSummary", "btnTicketSummaryExportExcelFile" }) {
        QPushButton* b = pane->button(QString::fromLatin1(name));
        const QRect inWindow(b->mapTo(window.get(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(inWindow)) << name << " is cut";
    }

    // Every other pane afterwards, as the operator goes back to them.
    window->RunRibbonCommand(CommandId::TrafficWatch);
    EXPECT_TRUE(fits("the traffic watch after the query"));
    window->RunRibbonCommand(CommandId::SysPara);
    EXPECT_TRUE(fits("the system parameters after the query"));

    // And every pane the window holds, whichever command shows it.
    ui::PaneHost& panes = window->panes();
    for (int i = 0; i < panes.count(); ++i) {
        panes.setCurrentIndex(i);
        const std::string name = "pane " + panes.currentPaneId().toStdString();
        EXPECT_TRUE(fits(name.c_str()));
    }
}
