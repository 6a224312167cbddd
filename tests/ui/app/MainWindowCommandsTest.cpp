// The main window's ribbon and command map over a real session on a fresh
// data directory: what the ribbon shows, what every command does first, the
// rights, the panes, the login dialog, the exit question, the progress
// window and the Chinese texts.
#include "SessionFixture.h"
#include "WaitFor.h"
#include "commands/CommandMap.h"
#include "link/LinkJob.h"
#include "link/SwitchLink.h"
#include "params/ParamEditor.h"
#include "ui/ChineseLocale.h"
#include "ui/MainWindow.h"
#include "ui/PaneHost.h"
#include "ui/WidgetUiServices.h"
#include "ui/operators/LoginDialog.h"
#include "ui/ribbon/Ribbon.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Drives the window by clicking ribbon buttons and reads the outcome from the session: the send
// queue, the current parameter table, the panes and the messages recorded by the fixture's ui.
// Each command clicked puts CC0907 in the queue ahead of its own work, so a test clears the queue
// first and then expects one such line per click. A command that opens a modal dialog does not
// return from click() until the dialog closes, so whatever handles the dialog, or answers a
// question, is set up before the click. The password here is both the one the fixture is built
// with and the one the super user logs in with.
const QString kSuperPw = QStringLiteral("ui-test-pw");

// Runs fn on the modal dialog of type T once it is open (polled on the
// event loop for at most 20 s; nothing runs when it never opens).
template <typename T> void whenModalOpens(std::function<void(T*)> fn)
{
    // The timer has no parent and deletes itself in both outcomes. The counter is shared because
    // the callback outlives this call; for the same reason whatever fn captures by reference must
    // live until the dialog has been handled.
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, fn] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before fn runs, so that an event loop turned inside fn cannot start it a
            // second time. The deletion is deferred because this lambda, and the fn it holds,
            // belong to the timer's connection and are still running.
            timer->stop();
            timer->deleteLater();
            fn(d);
        } else if (++*tries > 1000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    // One look every 20 ms, given up at the 1001st without a dialog, makes the limit of about 20
    // s.
    timer->start(20);
}

// The link goes to a port nobody listens on: the program runs without a
// link and every queued line stays in the queue.
class MainWindowCommandsTest : public SessionWindowTest {
protected:
    MainWindowCommandsTest()
        : SessionWindowTest(kSuperPw)
    { }
    // Clicks the command's ribbon button, on its tab.
    void click(CommandId id)
    {
        ui::Ribbon* ribbon = window->ribbon();
        QToolButton* b = button(id);
        // A fatal assertion leaves only this helper; the test that called it goes on.
        ASSERT_NE(b, nullptr) << commandNumber(id);
        // The button's tab has to be in front before the click, since a button on the other tab is
        // not shown.
        ribbon->setCurrentTab(ribbon->tabOf(commandNumber(id)));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Looks the button up by number at each call, so a test also finds it after the ribbon has
    // been rebuilt.
    QToolButton* button(CommandId id) const { return window->ribbon()->button(commandNumber(id)); }
    // Logs in directly on the session, without the login dialog; the window's operator pane and
    // the rights follow all the same.
    void loginAsSuperUser()
    {
        ASSERT_EQ(
            session->operators().login(session->databases().switchDb(), QStringLiteral("超级用户"), kSuperPw),
            Operators::LoginResult::LoggedIn);
    }
    QString queue() const { return session->link().sendQueueContents(); }
    QString operatorPane() const { return window->statusPane(StatusPanes::Operator)->text(); }
};

} // namespace

TEST_F(MainWindowCommandsTest, TheRibbonShowsBothTabsAndEveryCommandWithItsIconAndCaption)
{
    ui::Ribbon* ribbon = window->ribbon();
    ASSERT_EQ(ribbon->tabCount(), 2);
    EXPECT_EQ(ribbon->tabText(0), QStringLiteral("开始"));
    EXPECT_EQ(ribbon->tabText(1), QStringLiteral("参数设置"));
    EXPECT_EQ(ribbon->currentTab(), 0);
    const QList<Command> expected = standardCommands();
    ASSERT_EQ(ribbon->buttonIds().size(), 23);
    // The ribbon keeps the order of standardCommands(), so command i must be button i.
    for (int i = 0; i < expected.size(); ++i) {
        const Command& c = expected[i];
        EXPECT_EQ(ribbon->buttonIds()[i], commandNumber(c.id));
        QToolButton* b = button(c.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), c.caption);
        EXPECT_EQ(b->toolTip(), c.toolTip);
        EXPECT_FALSE(b->icon().isNull()) << commandNumber(c.id);
        // An icon that is read only when first drawn can be non-null before its file has been
        // touched; drawing it at 32 pixels shows that the file is there.
        EXPECT_FALSE(b->icon().pixmap(32, 32).isNull()) << commandNumber(c.id);
        EXPECT_EQ(ribbon->groupOf(commandNumber(c.id)), c.group);
        EXPECT_EQ(ribbon->tabOf(commandNumber(c.id)), c.tab == QStringLiteral("开始") ? 0 : 1);
    }
    EXPECT_EQ(button(CommandId::Login)->toolTip(), QStringLiteral("登录不同帐号管理系统"));
    EXPECT_EQ(window->panes().currentPaneId(), QStringLiteral("grpWatch"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvel程控电话交换机管理系统"));
}

TEST_F(MainWindowCommandsTest, ARefusedCommandStillQueuesTheSaveCommand)
{
    // The default login 操作员 has no right to the system parameters.
    ASSERT_FALSE(session->operators().can(Right::SysPara));
    // Drops whatever was queued before, so that the exact comparison below covers this click
    // alone.
    session->link().clearSendQueue();
    click(CommandId::SysPara);
    // The save command is in the queue although the command was refused, so it is queued without
    // regard to the operator's rights.
    EXPECT_EQ(queue(), QStringLiteral("CC0907\r"));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, CommandMap::rightsWarning());
    EXPECT_EQ(session->paramTables().CurrentParaTable(), 0);
    EXPECT_EQ(window->panes().currentPaneId(), QStringLiteral("grpWatch"));
}

TEST_F(MainWindowCommandsTest, TheTrafficWatchAfterAParameterTableKeepsTheCurrentTable)
{
    loginAsSuperUser();
    // A table whose module is not built yet only shows "就绪".
    const std::pair<CommandId, int> tables[] { { CommandId::AccountPara, 3 }, { CommandId::TrunkPara, 4 },
        { CommandId::PrefixPara, 5 }, { CommandId::HostRate, 8 }, { CommandId::TicketPrefix, 9 } };
    // Looks for the first of these tables that the editor does not have, clicks its command and
    // stops. If table 3 exists, for example, the search goes on to TrunkPara with 4; if all five
    // exist, nothing is clicked here.
    for (const auto& [table, number] : tables) {
        if (session->paramEditor()->table(number))
            continue;
        click(table);
        // A table that cannot be shown does not become the current one, so the number stays at its
        // starting value of 0.
        EXPECT_EQ(session->paramTables().CurrentParaTable(), 0);
        EXPECT_EQ(window->statusPane(StatusPanes::Idle)->text(), QStringLiteral("就绪"));
        EXPECT_EQ(window->panes().currentPaneId(), QStringLiteral("grpWatch"));
        break;
    }

    click(CommandId::ExtPara);
    EXPECT_EQ(session->paramTables().CurrentParaTable(), 2);

    // The period tables show in the parameter pane, under their captions.
    auto* para = qobject_cast<QGroupBox*>(window->panes().pane(QString::fromLatin1(ui::PaneHost::kPara)));
    ASSERT_NE(para, nullptr);
    session->link().clearSendQueue();
    click(CommandId::NightService);
    EXPECT_EQ(session->paramTables().CurrentParaTable(), 6);
    EXPECT_EQ(window->panes().currentPaneId(), QStringLiteral("grpPara"));
    EXPECT_EQ(para->title(), QStringLiteral("自动夜服时间参数"));
    click(CommandId::Discount);
    EXPECT_EQ(session->paramTables().CurrentParaTable(), 7);
    EXPECT_EQ(para->title(), QStringLiteral("折价时段参数"));

    click(CommandId::TrafficWatch);
    EXPECT_EQ(window->panes().currentPaneId(), QStringLiteral("grpWatch"));
    EXPECT_TRUE(window->panes().pane(QStringLiteral("grpWatch"))->isVisible());
    EXPECT_FALSE(para->isVisible());
    // The watch replaces the pane only: table 7, chosen by the Discount click, is still the
    // current one.
    EXPECT_EQ(session->paramTables().CurrentParaTable(), 7);
    // One line for each of the three clicks since the queue was cleared (NightService, Discount,
    // TrafficWatch). Showing a table therefore queues nothing of its own.
    EXPECT_EQ(queue(), QStringLiteral("CC0907\rCC0907\rCC0907\r"));
}

// The parameter commands take their tables from the editor's registry: a
// table there shows under its own caption, a table not built yet only shows
// "就绪", and every table of the registry has its command.
TEST_F(MainWindowCommandsTest, EachParameterCommandShowsItsRegistryTableUnderTheTablesCaption)
{
    loginAsSuperUser();
    const ParamEditor* editor = session->paramEditor();
    ASSERT_NE(editor, nullptr);
    auto* para = qobject_cast<QGroupBox*>(window->panes().pane(QString::fromLatin1(ui::PaneHost::kPara)));
    ASSERT_NE(para, nullptr);
    QList<int> reached;
    for (const Command& c : standardCommands()) {
        // A table number of 0 marks a command that shows no parameter table.
        if (c.paramTable == 0)
            continue;
        SCOPED_TRACE(testing::Message() << "command " << commandNumber(c.id));
        const int before = session->paramTables().CurrentParaTable();
        // The pane, the idle text and the title are reset before each click, so that nothing left
        // by the previous command can satisfy the checks of either branch below.
        window->panes().showPane(QString::fromLatin1(ui::PaneHost::kWatch));
        session->panes().setText(StatusPanes::Idle, QString());
        para->setTitle(QString());
        click(c.id);
        if (const ParamTable* table = editor->table(c.paramTable)) {
            EXPECT_EQ(session->paramTables().CurrentParaTable(), c.paramTable);
            EXPECT_EQ(window->panes().currentPaneId(), QStringLiteral("grpPara"));
            EXPECT_EQ(para->title(), table->caption());
            reached << c.paramTable;
        } else {
            EXPECT_EQ(window->statusPane(StatusPanes::Idle)->text(), QStringLiteral("就绪"));
            EXPECT_EQ(session->paramTables().CurrentParaTable(), before);
            EXPECT_EQ(window->panes().currentPaneId(), QStringLiteral("grpWatch"));
            EXPECT_EQ(para->title(), QString());
        }
    }
    const std::vector<int> numbers = editor->tables().numbers();
    // The lists are compared in order, so this fails for a table no command reaches, for one
    // reached twice, and when the commands and the registry list their tables in a different
    // order.
    EXPECT_EQ(reached, QList<int>(numbers.begin(), numbers.end()));
}

// The main window keeps no copy of the registry: it names no table's caption
// and knows its commands by name, never by their ribbon numbers.
TEST_F(MainWindowCommandsTest, TheMainWindowNamesNoTableCaptionAndNoCommandNumber)
{
    // The four files are searched as plain text, so a caption or a number inside a comment counts
    // as well.
    QString source;
    for (const char* f :
        { "src/ui/MainWindow.cpp", "src/ui/MainWindow.h", "src/ui/PaneHost.cpp", "src/ui/PaneHost.h" }) {
        QFile file(QStringLiteral(QUORVEL_SOURCE_DIR "/") + QString::fromLatin1(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f;
        source += QString::fromUtf8(file.readAll());
    }
    const ParamTableRegistry& tables = session->paramEditor()->tables();
    // Without any table the loop below would pass without checking anything.
    ASSERT_FALSE(tables.numbers().empty());
    for (int n : tables.numbers())
        EXPECT_FALSE(source.contains(tables.table(n)->caption())) << tables.table(n)->caption().toStdString();
    // Matches the whole numbers 5000 to 5029: 5012 is found, while 50120 and 15012 are not,
    // because of the word boundaries.
    const QRegularExpressionMatch number
        = QRegularExpression(QStringLiteral("\\b50[0-2][0-9]\\b")).match(source);
    EXPECT_FALSE(number.hasMatch()) << number.captured().toStdString();
}

TEST_F(MainWindowCommandsTest, CancellingTheLoginLeavesTheOperatorPaneUnchanged)
{
    const QString before = operatorPane();
    ASSERT_EQ(before, QStringLiteral("登录帐号：操作员"));
    bool opened = false;
    // Runs inside the dialog's own event loop, while the click on Login further down is still
    // waiting. Three attempts are made on one dialog: a wrong password, an unknown account, then
    // Cancel.
    whenModalOpens<ui::LoginDialog>([&](ui::LoginDialog* d) {
        opened = true;
        // A wrong password keeps the dialog open.
        d->operatorBox()->setCurrentText(QStringLiteral("超级用户"));
        d->passwordBox()->setText(QStringLiteral("not-it"));
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        d->operatorBox()->setCurrentText(QStringLiteral("超级用户x"));
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    });
    click(CommandId::Login);
    EXPECT_TRUE(opened);
    // One message for each refused attempt, in the order they were made; cancelling adds none.
    EXPECT_EQ(
        ui.texts(), QStringList({ QStringLiteral("密码错误！"), QStringLiteral("不存在的帐号，请检查！") }));
    EXPECT_EQ(operatorPane(), before);
    EXPECT_EQ(session->operators().current().name, QStringLiteral("操作员"));
    EXPECT_FALSE(session->operators().can(Right::SysPara));

    whenModalOpens<ui::LoginDialog>([&](ui::LoginDialog* d) {
        // The accounts in slot order, the first one chosen.
        ASSERT_EQ(d->operatorBox()->count(), 3);
        EXPECT_EQ(d->operatorBox()->itemText(0), QStringLiteral("超级用户"));
        EXPECT_EQ(d->passwordBox()->echoMode(), QLineEdit::Password);
        // Only the password is typed: the super user is the first account and is already selected.
        d->passwordBox()->setText(kSuperPw);
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    });
    click(CommandId::Login);
    EXPECT_EQ(operatorPane(), QStringLiteral("登录帐号：超级用户"));
    EXPECT_TRUE(session->operators().can(Right::PermissionManage));
}

TEST_F(MainWindowCommandsTest, DecliningTheExitQuestionChangesNothing)
{
    loginAsSuperUser();
    auto* para = new QGroupBox;
    // Puts a plain group box in as the parameter pane, so the pane's contents play no part in this
    // test.
    window->panes().registerPane(QString::fromLatin1(ui::PaneHost::kPara), para);
    click(CommandId::TrunkPara);
    // The state is noted after TrunkPara has run, so its own effects are not taken for those of
    // the exit command.
    const QString queued = queue();
    const QString pane = window->panes().currentPaneId();
    const int table = session->paramTables().CurrentParaTable();
    ui.messages.clear();
    ui.answers.enqueue(MsgAnswer::Cancel);
    click(CommandId::Exit);
    ASSERT_EQ(ui.texts(), QStringList({ QStringLiteral("确定退出系统吗？") }));
    EXPECT_TRUE(window->isVisible());
    // Only the save command every command queues first has been added.
    EXPECT_EQ(queue(), queued + QStringLiteral("CC0907\r"));
    EXPECT_EQ(window->panes().currentPaneId(), pane);
    EXPECT_EQ(session->paramTables().CurrentParaTable(), table);
    EXPECT_EQ(operatorPane(), QStringLiteral("登录帐号：超级用户"));
}

TEST_F(MainWindowCommandsTest, ACommandAddedToTheTableAppearsInTheRibbon)
{
    int runs = 0;
    Command extra;
    const CommandId reset = commandFromNumber(6001);
    extra.id = reset;
    extra.caption = QStringLiteral("交换机复位");
    extra.toolTip = QStringLiteral("复位交换机");
    extra.tab = QStringLiteral("参数设置");
    extra.group = QStringLiteral("维护");
    extra.icon = QStringLiteral("sys-para");
    extra.handler = [&] { ++runs; };
    // The second tab is brought to the front before the command is added, to see whether the
    // rebuild falls back to the first.
    window->ribbon()->setCurrentTab(1);
    window->commands().add(extra);

    QToolButton* b = button(reset);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QStringLiteral("交换机复位"));
    EXPECT_EQ(window->ribbon()->groupOf(commandNumber(reset)), QStringLiteral("维护"));
    // The 23 standard commands and this one.
    EXPECT_EQ(window->ribbon()->buttonIds().size(), 24);
    EXPECT_EQ(window->ribbon()->currentTab(), 1); // a rebuild keeps the tab
    session->link().clearSendQueue();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // The handler only counts, so the save command comes from the way commands are run and applies
    // to added ones too.
    EXPECT_EQ(queue(), QStringLiteral("CC0907\r"));
    // A command whose icon is missing still works.
    extra.id = commandFromNumber(6002);
    extra.icon = QStringLiteral("no-such-icon-anywhere");
    window->commands().add(extra);
    QTest::mouseClick(button(extra.id), Qt::LeftButton);
    EXPECT_EQ(runs, 2);
}

TEST_F(MainWindowCommandsTest, TheRibbonIsReachableByKeyboard)
{
    QApplication::setActiveWindow(window.get());
    // Keyboard focus needs an active window, and activation comes from the window system some time
    // after the request.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    button(CommandId::Login)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window->ribbon()->currentTab(), 1);
    // The focus widget is asked for again, because the change of tab may have moved the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(window->ribbon()->currentTab(), 0);
    // Return on a focused button runs its command.
    QToolButton* b = button(CommandId::TrafficWatch);
    b->setFocus();
    session->link().clearSendQueue();
    QTest::keyClick(b, Qt::Key_Return);
    // Polled, because the command need not have run by the time keyClick returns.
    EXPECT_TRUE(waitFor([&] { return queue() == QStringLiteral("CC0907\r"); }));
}

TEST_F(MainWindowCommandsTest, BackupEndsTheProgramAtOnceWhenTheToolStarted)
{
    loginAsSuperUser();
    QStringList started;
    // Stands in for the real launch: nothing is started, and returning true reports that the tool
    // is running. The program's path is recorded first and its arguments after it.
    window->setBackupStarter([&](const QString& program, const QStringList& args) {
        started << program << args;
        return true;
    });
    bool closed = false;
    QObject::connect(window.get(), &ui::MainWindow::closed, [&] { closed = true; });
    ui.answers.enqueue(MsgAnswer::Yes); // "go on?" of the backup command
    click(CommandId::BackupRestore);
    // The path and exactly one argument, which is 18 characters long.
    ASSERT_EQ(started.size(), 2);
    EXPECT_TRUE(started[0].endsWith(QStringLiteral("Quorvelbak")));
    EXPECT_EQ(started[1].size(), 18);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(window->isVisible());
    // The backup command's own question may be among the messages; only the exit question must not
    // be.
    for (const auto& m : ui.messages)
        EXPECT_NE(m.text, QStringLiteral("确定退出系统吗？"));
}

TEST_F(MainWindowCommandsTest, TheProgressWindowBelongsToTheMainWindowAndClosingItCancelsTheJob)
{
    // Real widgets are needed here, so this test uses its own services on the main window in place
    // of the recording ui of the fixture.
    ui::WidgetUiServices widgets(window.get());
    widgets.setProgressClosedHook([this] { session->link().jobs().cancel(); });
    std::optional<JobReport> report;
    QObject::connect(&session->link().jobs(), &JobRunner::finished, [&](const JobReport& r) { report = r; });
    LinkJob job(QStringLiteral("批量替换"));
    // The pause comes before the send, so the job is still waiting when it is cancelled and CC0600
    // has not been queued.
    job.pause(60).send(QStringLiteral("CC0600"));
    // An empty result means that the job was started.
    ASSERT_FALSE(session->link().jobs().start(std::move(job)).has_value());
    widgets.showProgress(2);
    QWidget* progress = widgets.progressWindow();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->parentWidget(), window.get());
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("发送进度（关闭本窗口可中断传输过程）"));
    EXPECT_TRUE(widgets.progressVisible());

    // No event loop runs between this call and the checks, so the hook, the cancelling and the
    // finished signal all have to happen within close().
    progress->close();
    EXPECT_FALSE(widgets.progressVisible());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->end, JobEnd::Cancelled);
    EXPECT_FALSE(session->link().jobs().busy());
    EXPECT_FALSE(queue().contains(QStringLiteral("CC0600")));

    // The main window closing takes the progress window with it: no
    // window is left to keep the program running.
    widgets.showProgress(1);
    // The same window is shown again after being closed, so the pointer taken above still serves.
    ASSERT_TRUE(progress->isVisible());
    window->closeWithoutAsking();
    EXPECT_FALSE(progress->isVisible());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

TEST_F(MainWindowCommandsTest, TextsAreChineseAndDatesReadYearMonthDayFirst)
{
    ASSERT_TRUE(ui::installChineseLocale(*qApp)) << "qt6-translations-l10n is not installed";
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
    // Built after the locale is installed, since a message box takes the texts of its standard
    // buttons when it creates them.
    QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("x"),
        QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));

    // The clock shows the current time, so only its form can be checked; the fixed date below
    // checks the digits, with the hour padded to 07.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    EXPECT_TRUE(stamp.match(window->clockPane()->text()).hasMatch())
        << window->clockPane()->text().toStdString();
    EXPECT_EQ(ui::displayDateTime(QDateTime(QDate(2026, 12, 31), QTime(7, 25, 50))),
        QStringLiteral("2026-12-31 07:25:50"));
}

// The start makes the traffic watch only; the ticket and parameter panes
// are made the first time they are shown (or asked for), once.
TEST_F(MainWindowCommandsTest, PanesOtherThanTheWatchAreMadeWhenFirstShown)
{
    ui::PaneHost& panes = window->panes();
    const QString ticket = QString::fromLatin1(ui::PaneHost::kTicket);
    const QString para = QString::fromLatin1(ui::PaneHost::kPara);
    EXPECT_TRUE(panes.isMade(QString::fromLatin1(ui::PaneHost::kWatch)));
    EXPECT_FALSE(panes.isMade(ticket));
    EXPECT_FALSE(panes.isMade(para));
    // The host knows the pane before it is made. Asking pane() for it here would make it, so the
    // checks use hasPane and isMade.
    EXPECT_TRUE(panes.hasPane(ticket));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("msgTicket")), nullptr);

    loginAsSuperUser();
    // A change of operator closes nothing that was never made.
    EXPECT_FALSE(panes.isMade(ticket));
    click(CommandId::TicketManage);
    ASSERT_TRUE(panes.isMade(ticket));
    EXPECT_EQ(panes.currentPaneId(), ticket);
    QWidget* first = panes.pane(ticket);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("msgTicket")), nullptr);
    click(CommandId::TrafficWatch);
    click(CommandId::TicketManage);
    // The same pointer, and a single msgTicket below, show that the second visit reused the pane.
    EXPECT_EQ(panes.pane(ticket), first);
    EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("msgTicket")).size(), 1);
    EXPECT_FALSE(panes.isMade(para));
}
