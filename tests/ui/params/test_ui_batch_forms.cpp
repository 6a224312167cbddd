// The batch dialogs of tables 2-4 offscreen, opened by button 1 of the
// parameter pane's toolbar: their object names, the value boxes shown only
// when one value goes to every port, the ganged and disabled boxes, the grid
// greyed while a form is open, and the choice 确定 hands to the engine (a
// recorder here). Every form fits a 1024x768 screen.
#include "../../core/params/ExtTestSupport.h"
#include "../../core/params/PortTableRig.h"
#include "WaitFor.h"
#include "params/PortBatchDialog.h"
#include "ui/params/BatchForms.h"
#include "ui/params/ParameterPane.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using quorvel::ui::ParameterPane;

namespace {

// The pane over an editor, the real forms behind a factory that records
// what the engine is given.
struct BatchPane {
    BatchPane(ParamEditor& editor, DialogServices& dialogs, int table)
        : pane(new ParameterPane(editor, {}, &window))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane);
        window.resize(1024, 768);
        window.show();
        ui::registerBatchForms(forms, &window);
        for (const char* name : { "frmExtBatchPara", "frmTrkBatchPara", "frmAccountBatchPara" })
            dialogs.registerForm(QString::fromLatin1(name), [this](std::shared_ptr<DialogModel> m) {
                model = std::dynamic_pointer_cast<PortBatchDialog>(m);
                if (model)
                    model->setEngine(
                        [this](ParamTableHost&, const PortBatchChoice& c) -> std::optional<QString> {
                            ran.push_back(c);
                            return std::nullopt;
                        });
                forms.open(m);
            });
        pane->showTable(table);
    }
    ~BatchPane()
    {
        // A form takes its value boxes' pop-up lists with it: pointers first.
        QList<QPointer<QDialog>> forms;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w))
                forms << d;
        for (const QPointer<QDialog>& d : forms)
            delete d.data();
    }
    // Button 1 of the toolbar, as the operator clicks it.
    QDialog* openByButton(const char* form)
    {
        QAction* batch = pane->toolbar()->actions().at(0);
        EXPECT_EQ(batch->text(), "批量处理");
        batch->trigger();
        QDialog* found = nullptr;
        waitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(form) && w->isVisible())
                    found = qobject_cast<QDialog*>(w);
            return found != nullptr;
        });
        return found;
    }
    template <typename T> static T* child(QWidget* w, const QString& name) { return w->findChild<T*>(name); }
    static QCheckBox* check(QWidget* d, int i)
    {
        return child<QCheckBox>(d, QStringLiteral("chkItem_%1").arg(i));
    }
    static QWidget* valueBox(QWidget* d, int i)
    {
        return child<QWidget>(d, QStringLiteral("cboContent_%1").arg(i));
    }
    static void click(QWidget* d, const char* name)
    {
        auto* b = child<QPushButton>(d, QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        b->click();
    }
    static bool fits(QWidget* w) { return w->width() <= 1024 && w->height() <= 768; }
    bool closed(QDialog* d) const
    {
        return waitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w == d && w->isVisible())
                    return false;
            return true;
        });
    }

    DialogServices forms;
    QWidget window;
    ParameterPane* pane;
    std::shared_ptr<PortBatchDialog> model;
    std::vector<PortBatchChoice> ran;
};

} // namespace

TEST(BatchForms, TheExtensionFormShowsItsModelAndHandsTheChoiceOver)
{
    ExtRig r;
    BatchPane p(r.rig->editor, r.dialogs, ExtTable::kNumber);
    QDialog* d = p.openByButton("frmExtBatchPara");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "分机参数批处理");
    EXPECT_TRUE(d->isModal());
    EXPECT_TRUE(p.fits(d)) << d->width() << "x" << d->height();
    EXPECT_FALSE(p.pane->grid()->isEnabled()) << "the grid is greyed while the form is open";
    for (const char* name : { "optRead", "optReplace", "optUnified" })
        EXPECT_TRUE(p.child<QRadioButton>(d, QString::fromLatin1(name))) << name;
    EXPECT_TRUE(p.child<QRadioButton>(d, "optRead")->isChecked());
    for (const char* name : { "cmdOK", "cmdCancel", "cmdSelectAll", "cmdCancelAll" })
        EXPECT_TRUE(p.child<QPushButton>(d, QString::fromLatin1(name))) << name;
    EXPECT_TRUE(p.child<QPushButton>(d, "cmdOK")->isDefault());
    EXPECT_EQ(p.child<QLineEdit>(d, "txtStart")->text(), "0");
    EXPECT_EQ(p.child<QLineEdit>(d, "txtEnd")->text(), "15");
    QStringList frames;
    for (QGroupBox* g : d->findChildren<QGroupBox*>())
        frames << g->title();
    EXPECT_EQ(frames, (QStringList { "批处理方式", "范围限定（分机物理地址0-255）", "项目选择" }));
    for (int i = 0; i < 53; ++i) {
        ASSERT_TRUE(p.check(d, i)) << i;
        ASSERT_TRUE(p.valueBox(d, i)) << i;
        EXPECT_FALSE(p.valueBox(d, i)->isVisible()) << "value boxes only in Unified: " << i;
    }
    EXPECT_EQ(p.check(d, 2)->text(), "等级A");
    EXPECT_EQ(p.check(d, 2)->property("tag").toString(), "03");
    EXPECT_FALSE(p.check(d, 41)->isEnabled()) << "累计押金";

    // Every box lies inside the screen: four columns of fourteen.
    for (int i : { 0, 13, 14, 52 }) {
        const QRect box(p.valueBox(d, i)->mapTo(d, QPoint(0, 0)), p.valueBox(d, i)->size());
        EXPECT_TRUE(d->rect().contains(box)) << i;
    }

    p.check(d, 18)->click();
    EXPECT_TRUE(p.check(d, 19)->isChecked()) << "叫醒时间 ticks 叫醒次数";
    p.check(d, 19)->click();
    EXPECT_FALSE(p.check(d, 18)->isChecked());

    p.child<QRadioButton>(d, "optUnified")->click();
    EXPECT_TRUE(p.valueBox(d, 0)->isVisible());
    EXPECT_TRUE(p.check(d, 41)->isEnabled());
    p.check(d, 41)->click();
    p.child<QRadioButton>(d, "optRead")->click();
    EXPECT_FALSE(p.check(d, 41)->isChecked()) << "读取交换机数据 clears 累计押金";
    EXPECT_FALSE(p.check(d, 41)->isEnabled());
    EXPECT_FALSE(p.valueBox(d, 0)->isVisible());

    // A hot line that is no number keeps the form; 取消 then runs nothing.
    p.child<QRadioButton>(d, "optUnified")->click();
    p.check(d, 22)->click();
    auto* hot = qobject_cast<QComboBox*>(p.valueBox(d, 22));
    ASSERT_TRUE(hot && hot->isEditable());
    EXPECT_EQ(hot->currentText(), "清除设置");
    hot->setCurrentText(QStringLiteral("abc"));
    p.click(d, "cmdOK");
    EXPECT_EQ(r.messages(), QStringList { "热线方式设置错误，请检查！" });
    EXPECT_TRUE(d->isVisible());
    p.click(d, "cmdCancel");
    EXPECT_TRUE(p.closed(d));
    EXPECT_TRUE(p.ran.empty());
    EXPECT_TRUE(p.pane->grid()->isEnabled());

    // 确定 with the range beyond the ports in service and two items read.
    d = p.openByButton("frmExtBatchPara");
    ASSERT_TRUE(d);
    p.child<QLineEdit>(d, "txtEnd")->setText(QStringLiteral("255"));
    p.check(d, 6)->click();
    p.check(d, 2)->click();
    p.click(d, "cmdOK");
    EXPECT_TRUE(p.closed(d));
    ASSERT_EQ(p.ran.size(), 1u);
    EXPECT_EQ(p.ran[0].sMode, "Read");
    EXPECT_EQ(p.ran[0].colContent, (QStringList { "03", "07" }));
    EXPECT_EQ(p.ran[0].nStart, 0);
    EXPECT_EQ(p.ran[0].nEnd, 15);
    EXPECT_TRUE(p.pane->grid()->isEnabled());

    // One value for every port of the range.
    d = p.openByButton("frmExtBatchPara");
    ASSERT_TRUE(d);
    p.child<QRadioButton>(d, "optUnified")->click();
    p.child<QLineEdit>(d, "txtStart")->setText(QStringLiteral("10"));
    p.child<QLineEdit>(d, "txtEnd")->setText(QStringLiteral("12"));
    p.check(d, 0)->click();
    qobject_cast<QLineEdit*>(p.valueBox(d, 0))->setText(QStringLiteral("9000"));
    p.check(d, 4)->click();
    qobject_cast<QComboBox*>(p.valueBox(d, 4))->setCurrentText(QStringLiteral("本组禁止"));
    p.click(d, "cmdSelectAll");
    EXPECT_TRUE(p.check(d, 52)->isChecked());
    p.click(d, "cmdCancelAll");
    EXPECT_FALSE(p.check(d, 0)->isChecked());
    p.check(d, 0)->click();
    p.check(d, 4)->click();
    p.click(d, "cmdOK");
    EXPECT_TRUE(p.closed(d));
    ASSERT_EQ(p.ran.size(), 2u);
    EXPECT_EQ(p.ran[1].sMode, "Unified");
    EXPECT_EQ(p.ran[1].colContent, (QStringList { "009000", "0503" }));
    EXPECT_EQ(p.ran[1].nStart, 10);
    EXPECT_EQ(p.ran[1].nEnd, 12);
}

TEST(BatchForms, TheTrunkAndAccountFormsFollowTheirModels)
{
    {
        PortTablesRig s(TrkTable::kNumber);
        DialogServices dialogs;
        s.rig.editor.setDialogs(&dialogs);
        BatchPane p(s.rig.editor, dialogs, TrkTable::kNumber);
        QDialog* d = p.openByButton("frmTrkBatchPara");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "中继参数批处理");
        EXPECT_TRUE(p.fits(d));
        EXPECT_FALSE(p.pane->grid()->isEnabled());
        EXPECT_EQ(p.child<QLineEdit>(d, "txtStart")->text(), "1");
        EXPECT_EQ(p.child<QLineEdit>(d, "txtEnd")->text(), "8");
        EXPECT_TRUE(p.child<QPushButton>(d, "cmdSelectAll"));
        EXPECT_TRUE(p.check(d, 25)->isEnabled()) << "连选主号 while reading";
        p.child<QRadioButton>(d, "optReplace")->click();
        EXPECT_FALSE(p.check(d, 25)->isEnabled());
        p.child<QRadioButton>(d, "optUnified")->click();
        EXPECT_FALSE(p.check(d, 25)->isEnabled());
        EXPECT_FALSE(p.valueBox(d, 25)->isEnabled());
        p.check(d, 13)->click();
        auto* day = qobject_cast<QComboBox*>(p.valueBox(d, 13));
        ASSERT_TRUE(day && day->isEditable());
        EXPECT_EQ(day->count(), 64);
        day->setCurrentText(QStringLiteral("8012"));
        p.click(d, "cmdOK");
        EXPECT_TRUE(p.closed(d));
        ASSERT_EQ(p.ran.size(), 1u);
        EXPECT_EQ(p.ran[0].colContent, QStringList { "110012" });
        EXPECT_EQ(p.ran[0].nStart, 0);
        EXPECT_EQ(p.ran[0].nEnd, 7);
        EXPECT_TRUE(p.pane->grid()->isEnabled());
    }
    {
        PortTablesRig s(AccTable::kNumber);
        DialogServices dialogs;
        s.rig.editor.setDialogs(&dialogs);
        BatchPane p(s.rig.editor, dialogs, AccTable::kNumber);
        QDialog* d = p.openByButton("frmAccountBatchPara");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "帐号参数批处理");
        EXPECT_TRUE(p.fits(d));
        EXPECT_FALSE(p.child<QPushButton>(d, "cmdSelectAll")) << "the account form has none";
        EXPECT_EQ(p.child<QLineEdit>(d, "txtEnd")->text(), "16");
        EXPECT_FALSE(p.check(d, 6)->isEnabled()) << "累计押金 only in Unified";
        p.child<QRadioButton>(d, "optUnified")->click();
        p.check(d, 6)->click();
        qobject_cast<QLineEdit*>(p.valueBox(d, 6))->setText(QStringLiteral("100"));
        p.check(d, 3)->click();
        qobject_cast<QLineEdit*>(p.valueBox(d, 3))->setText(QStringLiteral("10"));
        p.click(d, "cmdOK");
        EXPECT_TRUE(p.closed(d));
        ASSERT_EQ(p.ran.size(), 1u);
        EXPECT_EQ(p.ran[0].colContent, QStringList { "0510" });
        EXPECT_EQ(p.ran[0].depositSum, Money::fromYuanFen(100, 0));

        // Closing the form by its close button runs nothing.
        d = p.openByButton("frmAccountBatchPara");
        ASSERT_TRUE(d);
        d->close();
        EXPECT_TRUE(p.closed(d));
        EXPECT_EQ(p.ran.size(), 1u);
        EXPECT_TRUE(p.pane->grid()->isEnabled());
    }
}
