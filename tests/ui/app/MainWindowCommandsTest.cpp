// The main window's ribbon and command map over a real session on a fresh
// data directory: what the ribbon shows, what every command does first, the
// rights, the panes, the login dialog, the exit question, the progress
// window and the Chinese texts.
#include "SessionFixture.h"
#include "WaitFor.h"
#include "commands/CommandMap.h"
#include "link/LinkJob.h"
#include "link/SwitchLink.h"
#include "ui/ChineseLocale.h"
#include "ui/MainWindow.h"
#include "ui/PaneHost.h"
#include "ui/WidgetUiServices.h"
#include "ui/operators/LoginDialog.h"
#include "ui/ribbon/Ribbon.h"

#include <QApplication>
#include <QComboBox>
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

const QString kSuperPw = QStringLiteral("ui-test-pw");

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

// The link goes to a port nobody listens on: the program runs without a
// link and every queued line stays in the queue.
class MainWindowCommandsTest : public SessionWindowTest {
protected:
    MainWindowCommandsTest()
        : SessionWindowTest(kSuperPw)
    { }
    void click(int id)
    {
        ui::Ribbon* ribbon = window->ribbon();
        QToolButton* b = ribbon->button(id);
        ASSERT_NE(b, nullptr) << id;
        ribbon->setCurrentTab(ribbon->tabOf(id));
        QTest::mouseClick(b, Qt::LeftButton);
    }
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
    ASSERT_EQ(ribbon->buttonIds().size(), 22);
    for (int i = 0; i < expected.size(); ++i) {
        const Command& c = expected[i];
        EXPECT_EQ(ribbon->buttonIds()[i], c.id);
        QToolButton* b = ribbon->button(c.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), c.caption);
        EXPECT_EQ(b->toolTip(), c.toolTip);
        EXPECT_FALSE(b->icon().isNull()) << c.id;
        EXPECT_FALSE(b->icon().pixmap(32, 32).isNull()) << c.id;
        EXPECT_EQ(ribbon->groupOf(c.id), c.group);
        EXPECT_EQ(ribbon->tabOf(c.id), c.tab == QStringLiteral("开始") ? 0 : 1);
    }
    EXPECT_EQ(ribbon->button(5011)->toolTip(), QStringLiteral("登录不同帐号管理系统"));
    EXPECT_EQ(window->panes().currentPaneId(), QStringLiteral("grpWatch"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvel程控电话交换机管理系统"));
}

TEST_F(MainWindowCommandsTest, ARefusedCommandStillQueuesTheSaveCommand)
{
    // The default login 操作员 has no right to the system parameters.
    ASSERT_FALSE(session->operators().can(Right::SysPara));
    session->link().clearSendQueue();
    click(5000);
    EXPECT_EQ(queue(), QStringLiteral("CC0907\r"));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, CommandMap::rightsWarning());
    EXPECT_EQ(session->paramTables().CurrentParaTable(), 0);
    EXPECT_EQ(window->panes().currentPaneId(), QStringLiteral("grpWatch"));
}

TEST_F(MainWindowCommandsTest, Command5007AfterAParameterTableKeepsTheCurrentTable)
{
    loginAsSuperUser();
    // A table whose module is not built yet only shows "就绪".
    click(5001);
    EXPECT_EQ(session->paramTables().CurrentParaTable(), 0);
    EXPECT_EQ(window->statusPane(StatusPanes::Idle)->text(), QStringLiteral("就绪"));
    EXPECT_EQ(window->panes().currentPaneId(), QStringLiteral("grpWatch"));

    // The period tables show in the parameter pane, under their captions.
    auto* para = qobject_cast<QGroupBox*>(window->panes().pane(QString::fromLatin1(ui::PaneHost::kPara)));
    ASSERT_NE(para, nullptr);
    session->link().clearSendQueue();
    click(5005);
    EXPECT_EQ(session->paramTables().CurrentParaTable(), 6);
    EXPECT_EQ(window->panes().currentPaneId(), QStringLiteral("grpPara"));
    EXPECT_EQ(para->title(), QStringLiteral("自动夜服时间参数"));
    click(5006);
    EXPECT_EQ(session->paramTables().CurrentParaTable(), 7);
    EXPECT_EQ(para->title(), QStringLiteral("折价时段参数"));

    click(5007);
    EXPECT_EQ(window->panes().currentPaneId(), QStringLiteral("grpWatch"));
    EXPECT_TRUE(window->panes().pane(QStringLiteral("grpWatch"))->isVisible());
    EXPECT_FALSE(para->isVisible());
    EXPECT_EQ(session->paramTables().CurrentParaTable(), 7);
    EXPECT_EQ(queue(), QStringLiteral("CC0907\rCC0907\rCC0907\r"));
}

TEST_F(MainWindowCommandsTest, CancellingTheLoginLeavesTheOperatorPaneUnchanged)
{
    const QString before = operatorPane();
    ASSERT_EQ(before, QStringLiteral("登录帐号：操作员"));
    bool opened = false;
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
    click(5011);
    EXPECT_TRUE(opened);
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
        d->passwordBox()->setText(kSuperPw);
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    });
    click(5011);
    EXPECT_EQ(operatorPane(), QStringLiteral("登录帐号：超级用户"));
    EXPECT_TRUE(session->operators().can(Right::PermissionManage));
}

TEST_F(MainWindowCommandsTest, DecliningTheExitQuestionChangesNothing)
{
    loginAsSuperUser();
    auto* para = new QGroupBox;
    window->panes().registerPane(QString::fromLatin1(ui::PaneHost::kPara), para);
    click(5003);
    const QString queued = queue();
    const QString pane = window->panes().currentPaneId();
    const int table = session->paramTables().CurrentParaTable();
    ui.messages.clear();
    ui.answers.enqueue(MsgAnswer::Cancel);
    click(5017);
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
    extra.id = 6001;
    extra.caption = QStringLiteral("交换机复位");
    extra.toolTip = QStringLiteral("复位交换机");
    extra.tab = QStringLiteral("参数设置");
    extra.group = QStringLiteral("维护");
    extra.icon = QStringLiteral("sys-para");
    extra.handler = [&] { ++runs; };
    window->ribbon()->setCurrentTab(1);
    window->commands().add(extra);

    QToolButton* b = window->ribbon()->button(6001);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QStringLiteral("交换机复位"));
    EXPECT_EQ(window->ribbon()->groupOf(6001), QStringLiteral("维护"));
    EXPECT_EQ(window->ribbon()->buttonIds().size(), 23);
    EXPECT_EQ(window->ribbon()->currentTab(), 1); // a rebuild keeps the tab
    session->link().clearSendQueue();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue(), QStringLiteral("CC0907\r"));
    // A command whose icon is missing still works.
    extra.id = 6002;
    extra.icon = QStringLiteral("no-such-icon-anywhere");
    window->commands().add(extra);
    QTest::mouseClick(window->ribbon()->button(6002), Qt::LeftButton);
    EXPECT_EQ(runs, 2);
}

TEST_F(MainWindowCommandsTest, TheRibbonIsReachableByKeyboard)
{
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->ribbon()->button(5011)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window->ribbon()->currentTab(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(window->ribbon()->currentTab(), 0);
    // Return on a focused button runs its command.
    QToolButton* b = window->ribbon()->button(5007);
    b->setFocus();
    session->link().clearSendQueue();
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return queue() == QStringLiteral("CC0907\r"); }));
}

TEST_F(MainWindowCommandsTest, BackupEndsTheProgramAtOnceWhenTheToolStarted)
{
    loginAsSuperUser();
    QStringList started;
    window->setBackupStarter([&](const QString& program, const QStringList& args) {
        started << program << args;
        return true;
    });
    bool closed = false;
    QObject::connect(window.get(), &ui::MainWindow::closed, [&] { closed = true; });
    ui.answers.enqueue(MsgAnswer::Yes); // "go on?" of the backup command
    click(5021);
    ASSERT_EQ(started.size(), 2);
    EXPECT_TRUE(started[0].endsWith(QStringLiteral("Quorvelbak")));
    EXPECT_EQ(started[1].size(), 18);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(window->isVisible());
    for (const auto& m : ui.messages)
        EXPECT_NE(m.text, QStringLiteral("确定退出系统吗？"));
}

TEST_F(MainWindowCommandsTest, TheProgressWindowBelongsToTheMainWindowAndClosingItCancelsTheJob)
{
    ui::WidgetUiServices widgets(window.get());
    widgets.setProgressClosedHook([this] { session->link().jobs().cancel(); });
    std::optional<JobReport> report;
    QObject::connect(&session->link().jobs(), &JobRunner::finished, [&](const JobReport& r) { report = r; });
    LinkJob job(QStringLiteral("批量替换"));
    job.pause(60).send(QStringLiteral("CC0600"));
    ASSERT_FALSE(session->link().jobs().start(std::move(job)).has_value());
    widgets.showProgress(2);
    QWidget* progress = widgets.progressWindow();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->parentWidget(), window.get());
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("发送进度（关闭本窗口可中断传输过程）"));
    EXPECT_TRUE(widgets.progressVisible());

    progress->close();
    EXPECT_FALSE(widgets.progressVisible());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->end, JobEnd::Cancelled);
    EXPECT_FALSE(session->link().jobs().busy());
    EXPECT_FALSE(queue().contains(QStringLiteral("CC0600")));

    // The main window closing takes the progress window with it: no
    // window is left to keep the program running.
    widgets.showProgress(1);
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
    QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("x"),
        QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));

    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    EXPECT_TRUE(stamp.match(window->clockPane()->text()).hasMatch())
        << window->clockPane()->text().toStdString();
    EXPECT_EQ(ui::displayDateTime(QDateTime(QDate(2026, 12, 31), QTime(7, 25, 50))),
        QStringLiteral("2026-12-31 07:25:50"));
}
