// Table 2 in the parameter pane offscreen: the attribute cell's pop-up menu
// and the forms of the dialogs its cells and toolbar open, driven like a
// person drives them; every form fits a 1024x768 screen.
#include "../../core/params/ExtTestSupport.h"
#include "WaitFor.h"
#include "ui/params/ExtForms.h"
#include "ui/params/ParameterPane.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using quorvel::ui::ParameterPane;

namespace {

struct ExtPane : testing::Test {
    ExtPane()
        : pane(new ParameterPane(r.rig->editor, {}, &window))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane);
        window.resize(1000, 600);
        window.show();
        ui::registerExtForms(r.dialogs, &window);
        pane->showTable(ExtTable::kNumber);
    }
    ~ExtPane() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                delete w;
    }
    // Enter on a cell of a port.
    void enter(int port, int col)
    {
        ASSERT_TRUE(r.grid().setCurrent(port + 1, col));
        pane->grid()->setFocus();
        QTest::keyClick(pane->grid(), Qt::Key_Return);
    }
    QDialog* dialog(const char* name)
    {
        QDialog* found = nullptr;
        waitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(name) && w->isVisible())
                    found = qobject_cast<QDialog*>(w);
            return found != nullptr;
        });
        return found;
    }
    static void click(QDialog* d, const char* button)
    {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->objectName() == QLatin1String(button) || b->text() == QString::fromUtf8(button)) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << button;
    }
    static bool fits(QWidget* w) { return w->width() <= 1024 && w->height() <= 768; }

    ExtRig r;
    QWidget window;
    ParameterPane* pane;
};

} // namespace

TEST_F(ExtPane, TheAttributeCellShowsItsMenuAndTheEntryTakenIsSent)
{
    enter(0, 7);
    ASSERT_TRUE(waitFor([&] { return pane->popupMenu() && pane->popupMenu()->isVisible(); }));
    QStringList entries;
    for (QAction* a : pane->popupMenu()->actions())
        entries << a->text();
    EXPECT_EQ(entries, (QStringList { "特权分机", "普通分机", "跨组禁止", "本组禁止", "关闭" }));
    pane->popupMenu()->actions().at(2)->trigger();
    EXPECT_EQ(r.queued(), QStringList { "CC2205000002" });
    r.feed("CC2205000002");
    EXPECT_EQ(r.grid().text(1, 7), "跨组禁止");
}

TEST_F(ExtPane, TheTalkLimitFormsSendALimitAndShowTheEcho)
{
    enter(5, 16);
    QDialog* limits = dialog("frmTalkLimit");
    ASSERT_TRUE(limits);
    EXPECT_TRUE(fits(limits));
    auto* grid = limits->findChild<QTableWidget*>(QStringLiteral("MSFlexGrid1"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->item(0, 2)->text(), "0");
    Q_EMIT grid->cellDoubleClicked(0, 2);
    QDialog* one = dialog("frmLimitTime");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->windowTitle(), "国内通话限制时间设置");
    auto* input = one->findChild<QLineEdit*>(QStringLiteral("txtLimitTime"));
    input->setText(QStringLiteral("30"));
    click(one, "cmdOK");
    EXPECT_EQ(r.queued(), QStringList { "CC22140200051E" });
    EXPECT_TRUE(waitFor([&] { return !one->isVisible(); }));
    r.feed("CC22140200051E");
    EXPECT_EQ(grid->item(0, 2)->text(), "30") << "the open form follows the exchange";
    click(limits, "cmdClose");
    EXPECT_TRUE(waitFor([&] { return !limits->isVisible(); }));
}

TEST_F(ExtPane, TheWakeHotLineAndDepositFormsSendWhatTheirModelsBuild)
{
    enter(5, 21);
    QDialog* wake = dialog("AskWakeTime");
    ASSERT_TRUE(wake);
    EXPECT_TRUE(fits(wake));
    click(wake, "cmdCancel");
    EXPECT_TRUE(r.queued().isEmpty()) << "Cancel sends nothing";
    enter(5, 21);
    wake = dialog("AskWakeTime");
    wake->findChild<QLineEdit*>(QStringLiteral("txtInput"))->setText(QStringLiteral("112354"));
    click(wake, "cmdOK");
    EXPECT_EQ(r.queued(), QStringList { "CC221800050B1736" });

    enter(6, 25);
    QDialog* hot = dialog("frmHotTypeSetup");
    ASSERT_TRUE(hot);
    EXPECT_TRUE(fits(hot));
    hot->findChild<QRadioButton*>(QStringLiteral("optOutside"))->setChecked(true);
    click(hot, "cmdOK");
    EXPECT_EQ(r.queued().last(), "CC22220006B000");

    enter(7, 47);
    QDialog* deposit = dialog("frmDepositRemain");
    ASSERT_TRUE(deposit);
    EXPECT_TRUE(fits(deposit));
    EXPECT_EQ(deposit->findChild<QLineEdit*>(QStringLiteral("txtMoney"))->text(), "0.00");
    deposit->findChild<QRadioButton*>(QStringLiteral("optAdd"))->setChecked(true);
    deposit->findChild<QLineEdit*>(QStringLiteral("txtMoney"))->setText(QStringLiteral("1000"));
    click(deposit, "cmdOK");
    EXPECT_EQ(r.messages().last(), "参数只能在0到999之间");
    EXPECT_TRUE(deposit->isVisible()) << "a refused amount keeps the form";
    deposit->findChild<QLineEdit*>(QStringLiteral("txtMoney"))->setText(QStringLiteral("20"));
    click(deposit, "cmdOK");
    EXPECT_EQ(r.queued().last(), "CC2246000700001400");
    EXPECT_EQ(r.grid().currentRow(), 9) << "the next extension";
}

TEST_F(ExtPane, TheNumberGeneratorFormWritesTheCodes)
{
    r.rig->editor.toolbarClick(4); // 批建号码
    QDialog* g = dialog("frmBatchNumber");
    ASSERT_TRUE(g);
    EXPECT_TRUE(fits(g));
    EXPECT_EQ(g->findChild<QLineEdit*>(QStringLiteral("txtEndAddr"))->text(), "15");
    g->findChild<QLineEdit*>(QStringLiteral("txtEndAddr"))->setText(QStringLiteral("2"));
    g->findChild<QLineEdit*>(QStringLiteral("txtBeginNumber"))->setText(QStringLiteral(" 6000"));
    g->findChild<QLineEdit*>(QStringLiteral("txtEndNumber"))->setText(QStringLiteral("6999"));
    click(g, "cmdOK");
    EXPECT_EQ(r.value(2, "CsCode"), "6002");
    EXPECT_EQ(r.grid().text(3, 1), "6002");
    EXPECT_TRUE(waitFor([&] { return !g->isVisible(); }));
}
