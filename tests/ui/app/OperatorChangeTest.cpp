// A change of operator over a real session and window: a pane, a window or
// a link job of a command the new operator may not run closes, and no
// control of a closed pane acts any more, whether clicked, triggered from
// code or queued before the change; what the operator may still run stays.
#include "SessionFixture.h"
#include "WaitFor.h"
#include "commands/CommandMap.h"
#include "link/SwitchLink.h"
#include "operators/OperatorAccounts.h"
#include "params/ParamEditor.h"
#include "ui/MainWindow.h"
#include "ui/PaneHost.h"
#include "ui/operators/LoginDialog.h"
#include "ui/operators/PermissionDialog.h"
#include "ui/params/ParameterPane.h"
#include "ui/ribbon/Ribbon.h"
#include "ui/tickets/TicketPane.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kSuperPw = QStringLiteral("rights-test-pw");
const QString kClerk = QStringLiteral("话单员");
const QString kClerkPw = QStringLiteral("clerk-pw");
const QString kWatch = QString::fromLatin1(ui::PaneHost::kWatch);
const QString kPara = QString::fromLatin1(ui::PaneHost::kPara);
const QString kTicket = QString::fromLatin1(ui::PaneHost::kTicket);

// Runs fn on the modal dialog of type T once it is open (polled on the
// event loop for at most 20 s; nothing runs when it never opens).
template <typename T> void whenModalOpens(std::function<void(T*)> fn)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, fn] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(d);
        } else if (++*tries > 1000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

class OperatorChangeTest : public SessionWindowTest {
protected:
    OperatorChangeTest()
        : SessionWindowTest(kSuperPw)
    { }

    void SetUp() override
    {
        SessionWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        OperatorAccounts accounts(session->databases().switchDb());
        const std::optional<int> slot = accounts.firstFreeSlot();
        ASSERT_TRUE(slot.has_value());
        ASSERT_TRUE(accounts.addAccount(*slot, kClerk, kClerkPw));
        m_clerkSlot = *slot;
        grantClerk({ Right::TicketManage });
    }

    // The clerk's rights become exactly these (taking effect at the next
    // login).
    void grantClerk(const QList<Right>& granted)
    {
        QList<QPair<QString, bool>> rows;
        for (int r = 0; r < kRightCount; ++r)
            rows.append({ rightName(Right(r)), granted.contains(Right(r)) });
        ASSERT_TRUE(OperatorAccounts(session->databases().switchDb()).saveRights(m_clerkSlot, rows));
    }
    void login(const QString& name, const QString& password)
    {
        ASSERT_EQ(session->operators().login(session->databases().switchDb(), name, password),
            Operators::LoginResult::LoggedIn)
            << name.toStdString();
    }
    void loginAsSuperUser() { login(QStringLiteral("超级用户"), kSuperPw); }
    void loginAsClerk() { login(kClerk, kClerkPw); }
    // Clicks the command's ribbon button, on its tab.
    void click(CommandId id)
    {
        ui::Ribbon* ribbon = window->ribbon();
        QToolButton* b = button(id);
        ASSERT_NE(b, nullptr) << commandNumber(id);
        ribbon->setCurrentTab(ribbon->tabOf(commandNumber(id)));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QToolButton* button(CommandId id) const { return window->ribbon()->button(commandNumber(id)); }
    ui::ParameterPane* paraPane() const
    {
        return qobject_cast<ui::ParameterPane*>(window->panes().pane(kPara));
    }
    QAction* toolbarAction(const QString& caption) const
    {
        for (QAction* a : paraPane()->toolbar()->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    }
    QString queue() const { return session->link().sendQueueContents(); }

    int m_clerkSlot = -1;
};

TEST_F(OperatorChangeTest, ALoginWithoutTheTablesRightClosesThePaneAndNoControlOfItSendsAnything)
{
    loginAsSuperUser();
    click(CommandId::NightService);
    ui::ParameterPane* para = paraPane();
    ASSERT_NE(para, nullptr);
    ASSERT_EQ(window->panes().currentPaneId(), kPara);
    ASSERT_EQ(para->title(), QStringLiteral("自动夜服时间参数"));
    QAction* fetch = toolbarAction(QStringLiteral("提取参数"));
    ASSERT_NE(fetch, nullptr);
    auto* fetchButton = qobject_cast<QToolButton*>(para->toolbar()->widgetForAction(fetch));
    ASSERT_NE(fetchButton, nullptr);

    // The super user's 提取参数 asks the exchange; the job waits for its
    // answers on a link that never comes up.
    session->link().clearSendQueue();
    QTest::mouseClick(fetchButton, Qt::LeftButton);
    ASSERT_EQ(queue(), QStringLiteral("CC18FF\r"));
    ASSERT_TRUE(session->link().jobs().busy());

    // An edit open in the grid, and a click queued before the login.
    // (The fetch marks the cells it waits for, and a marked cell takes no
    // edit: the mark of the first one is taken off first.)
    ParamEditor* editor = session->paramEditor();
    editor->clearMark(editor->grid().fixedRows(), 2);
    editor->grid().setCurrent(editor->grid().fixedRows(), 2);
    QTest::keyClick(para->grid(), Qt::Key_Return);
    ASSERT_TRUE(para->editBox()->isVisible());
    para->editBox()->setText(QStringLiteral("0700"));

    // The clerk, with ticket management only, logs in through the dialog.
    bool loggedIn = false;
    whenModalOpens<ui::LoginDialog>([&](ui::LoginDialog* d) {
        d->operatorBox()->setCurrentText(kClerk);
        d->passwordBox()->setText(kClerkPw);
        QMetaObject::invokeMethod(fetch, &QAction::trigger, Qt::QueuedConnection);
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        loggedIn = !d->isVisible();
    });
    click(CommandId::Login);
    ASSERT_TRUE(loggedIn);
    ASSERT_EQ(session->operators().current().name, kClerk);

    // The pane is gone, the traffic watch is shown; the fetch under way was
    // cancelled and its request taken back.
    EXPECT_EQ(window->panes().currentPaneId(), kWatch);
    EXPECT_TRUE(window->panes().pane(kWatch)->isVisible());
    EXPECT_FALSE(para->isVisible());
    EXPECT_FALSE(para->isEnabled());
    EXPECT_TRUE(window->panes().isClosed(kPara));
    EXPECT_FALSE(para->editBox()->isVisible());
    EXPECT_FALSE(session->link().jobs().busy());
    EXPECT_FALSE(queue().contains(QStringLiteral("CC18FF"))) << queue().toStdString();

    // Nothing of the pane reaches the exchange any more: a click, a trigger
    // from code, the queued click, the signal itself, Enter in the edit box,
    // Enter on the grid.
    session->link().clearSendQueue();
    EXPECT_FALSE(fetch->isEnabled());
    EXPECT_FALSE(fetchButton->isEnabled());
    QTest::mouseClick(fetchButton, Qt::LeftButton);
    fetch->trigger();
    QCoreApplication::processEvents();
    Q_EMIT fetch->triggered(false);
    QTest::keyClick(para->editBox(), Qt::Key_Return);
    QTest::keyClick(para->grid(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(queue(), QString());
    EXPECT_FALSE(session->link().jobs().busy());
    EXPECT_EQ(editor->pendingCount(), 0) << "the cancelled fetch gave its cells back; no edit was marked";

    // The super user again: the pane stays closed until its command shows
    // it, and then works as before.
    loginAsSuperUser();
    EXPECT_EQ(window->panes().currentPaneId(), kWatch);
    Q_EMIT fetch->triggered(false);
    EXPECT_EQ(queue(), QString());
    click(CommandId::NightService);
    ASSERT_EQ(window->panes().currentPaneId(), kPara);
    EXPECT_TRUE(para->isEnabled());
    QAction* again = toolbarAction(QStringLiteral("提取参数"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isEnabled());
    session->link().clearSendQueue();
    again->trigger();
    EXPECT_EQ(queue(), QStringLiteral("CC18FF\r"));
}

TEST_F(OperatorChangeTest, EachPaneClosesWhenTheNewOperatorLacksItsCommandsRightAndStaysOtherwise)
{
    const struct {
        CommandId command;
        QString pane;
        QList<Right> clerkRights;
        bool kept;
        QString fetchRequest; // what 提取参数 of the table asks
    } cases[] = {
        { CommandId::NightService, kPara, { Right::TicketManage }, false, QStringLiteral("CC18FF\r") },
        { CommandId::NightService, kPara, { Right::NightService }, true, QStringLiteral("CC18FF\r") },
        // The table shown decides: 折价时段 needs its own right.
        { CommandId::Discount, kPara, { Right::NightService }, false, QStringLiteral("CC76FF\r") },
        { CommandId::Discount, kPara, { Right::Discount }, true, QStringLiteral("CC76FF\r") },
        { CommandId::TicketManage, kTicket, { Right::NightService, Right::Discount }, false, {} },
        { CommandId::TicketManage, kTicket, { Right::TicketManage }, true, {} },
        { CommandId::TrafficWatch, kWatch, {}, true, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << commandNumber(c.command) << ", kept " << c.kept);
        grantClerk(c.clerkRights);
        loginAsSuperUser();
        click(c.command);
        ASSERT_EQ(window->panes().currentPaneId(), c.pane);
        QWidget* pane = window->panes().pane(c.pane);
        loginAsClerk();

        EXPECT_EQ(window->panes().currentPaneId(), c.kept ? c.pane : kWatch);
        EXPECT_EQ(pane->isVisible(), c.kept);
        EXPECT_EQ(pane->isEnabled(), c.kept);
        EXPECT_EQ(window->panes().mayAct(c.pane), c.kept);
        // A kept pane keeps working.
        if (c.pane == kPara) {
            QAction* fetch = toolbarAction(QStringLiteral("提取参数"));
            ASSERT_NE(fetch, nullptr);
            EXPECT_EQ(fetch->isEnabled(), c.kept);
            session->link().jobs().cancel();
            session->link().clearSendQueue();
            Q_EMIT fetch->triggered(false);
            EXPECT_EQ(queue(), c.kept ? c.fetchRequest : QString());
            session->link().jobs().cancel();
        } else if (c.pane == kTicket) {
            auto* tickets = qobject_cast<ui::TicketPane*>(pane);
            ASSERT_NE(tickets, nullptr);
            // 结算话单 asks its question first (and is answered no): once
            // for the click, once for the signal sent from code.
            QPushButton* settle = tickets->button(QStringLiteral("btnSettleTicket"));
            ASSERT_NE(settle, nullptr);
            EXPECT_EQ(settle->isEnabled(), c.kept);
            ui.messages.clear();
            ui.answers.enqueue(MsgAnswer::Cancel);
            ui.answers.enqueue(MsgAnswer::Cancel);
            settle->click();
            Q_EMIT settle->clicked(false);
            EXPECT_EQ(ui.messages.size(), c.kept ? 2 : 0);
            ui.answers.clear();
        }
    }
}

TEST_F(OperatorChangeTest, AWindowOfACommandTheOperatorMayNoLongerRunCloses)
{
    // A window of a command that needs a right, one of a command open to
    // everyone, and the signal monitor, which belongs to no command.
    QPointer<QDialog> guarded;
    QPointer<QDialog> open;
    auto addCommand = [&](CommandId id, std::optional<Right> right, QPointer<QDialog>& made) {
        Command c;
        c.id = id;
        c.caption = QStringLiteral("窗口%1").arg(commandNumber(id));
        c.tab = QStringLiteral("参数设置");
        c.group = QStringLiteral("维护");
        c.right = right;
        c.handler = [this, &made] {
            made = new QDialog(window.get());
            made->setAttribute(Qt::WA_DeleteOnClose);
            made->show();
        };
        window->commands().add(c);
    };
    const CommandId guardedCommand = commandFromNumber(6001);
    const CommandId openCommand = commandFromNumber(6002);
    addCommand(guardedCommand, Right::NightService, guarded);
    addCommand(openCommand, std::nullopt, open);
    loginAsSuperUser();
    click(guardedCommand);
    click(openCommand);
    window->openSignalMonitor();
    ASSERT_TRUE(guarded && guarded->isVisible());
    ASSERT_TRUE(open && open->isVisible());
    ASSERT_TRUE(window->signalMonitor()->isVisible());

    loginAsClerk();
    EXPECT_TRUE(guarded.isNull() || !guarded->isVisible());
    EXPECT_TRUE(open && open->isVisible());
    EXPECT_TRUE(window->signalMonitor()->isVisible());
    open->close();
    window->signalMonitor()->close();

    // A modal dialog closes as well: its exec returns.
    loginAsSuperUser();
    bool closedByLogin = false;
    whenModalOpens<ui::PermissionDialog>([&](ui::PermissionDialog* d) {
        loginAsClerk();
        closedByLogin = !d->isVisible();
        if (d->isVisible())
            d->reject();
    });
    click(CommandId::Permissions);
    EXPECT_TRUE(closedByLogin);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
