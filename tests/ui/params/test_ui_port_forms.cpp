// The forms of the trunk and account dialogs offscreen, driven by real key
// and mouse events over their core models: the group-call list and its entry
// box, the roaming and deposit options with the entry box on the chosen
// line, and that each form fits the screen and closes with its model.
#include "../../core/params/PortTableRig.h"
#include "WaitFor.h"
#include "params/AccountDepositModel.h"
#include "params/GroupCallModel.h"
#include "params/RoamRangeModel.h"
#include "ui/params/PortTableForms.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Opens the trunk and account dialogs through the registered form factories and checks three sides
// of each: the widgets, the model behind them and the commands queued for the exchange. FormsRig
// adds the dialog services and an owner window to the port table rig, and finds an open form by
// its object name among the visible top-level widgets. A case builds a model, opens it, drives the
// form and waits until the form can no longer be found. The owner must be shown and the forms
// registered before a model is opened, which the constructor sees to.
struct FormsRig : PortTablesRig {
    explicit FormsRig(int shown)
        : PortTablesRig(shown)
    {
        ui::registerPortTableForms(dialogs, &owner);
        owner.resize(1024, 768);
        owner.show();
    }
    QDialog* form(const char* name)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible())
                return qobject_cast<QDialog*>(w);
        // A null result also means "closed": the cases wait for it after pressing a closing
        // button. A form that still exists but is hidden counts as closed too.
        return nullptr;
    }
    DialogServices dialogs;
    QWidget owner;
};

// Finds a child by object name and type. A wrong type gives null just like a missing name, because
// findChild matches both.
template <typename T> T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

TEST(PortTableForms, TheGroupCallListTakesANumberWithEnterAndLosesItWithADoubleClick)
{
    FormsRig s(TrkTable::kNumber);
    // The stored list is 32 hex digits, eight numbers of four digits each. 0005 is extension 8005,
    // and the 28 F digits fill the seven unused places.
    auto model
        = std::make_shared<GroupCallModel>(s.host, 0, QStringLiteral("0005") + QString(28, QLatin1Char('F')));
    ASSERT_TRUE(s.dialogs.open(model));
    QDialog* d = s.form("frmGroupCall");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "群呼分机");
    EXPECT_TRUE(d->isModal());
    EXPECT_LE(d->width(), 1024);
    EXPECT_LE(d->height(), 768);
    auto* list = child<QListWidget>(d, "lstGroupCallNumber");
    auto* add = child<QLineEdit>(d, "txtAdd");
    ASSERT_TRUE(list && add);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "8005");

    QTest::keyClicks(add, QStringLiteral("8017"));
    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "8017");
    EXPECT_EQ(add->selectedText(), "8017") << "the entry is selected for the next number";
    // 8017 is sent as 0011, hex for 17, in the second place. Six unused places remain, hence 24 F
    // digits instead of 28.
    EXPECT_EQ(s.rig.queued(),
        QStringList { "CC421300000005"
                      "0011"
            + QString(24, QLatin1Char('F')) });

    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    // The row's rectangle is needed for the mouse position and is valid only once the list is laid
    // out, so the window has to be exposed first.
    const QRect first = list->visualItemRect(list->item(0));
    ASSERT_TRUE(first.isValid());
    // The press that a double-click follows selects the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first.center());
    // With 8005 gone the later number moves up to the first place.
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "8017");

    // The exchange's echo rebuilds the list while the form is open.
    s.rig.link.ComDataHandling(
        QStringLiteral("CC42130000") + QStringLiteral("0009") + QString(28, QLatin1Char('F')));
    EXPECT_TRUE(model->isOpen());

    QTest::mouseClick(child<QPushButton>(d, "btnClose"), Qt::LeftButton);
    EXPECT_FALSE(model->isOpen());
    EXPECT_TRUE(waitFor([&] { return s.form("frmGroupCall") == nullptr; }, 10000));
}

TEST(PortTableForms, TheRoamingEntryStandsOnTheChosenLineAndIsHiddenForGlobalRoaming)
{
    FormsRig s(AccTable::kNumber);
    // The stored roaming value has to be in the database before the model is built. 0005 makes the
    // form open on the single-extension option with 8005 in the box.
    db::updateRow(s.rig.db, QStringLiteral("Account"), QStringLiteral("CsIndex"), 0,
        { { QStringLiteral("CsRoam"), QStringLiteral("0005") } });
    auto model = std::make_shared<RoamRangeModel>(s.host, 0, QStringLiteral("8005"));
    ASSERT_TRUE(s.dialogs.open(model));
    QDialog* d = s.form("frmRoamRangeSetup");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "漫游范围设置");
    auto* input = child<QLineEdit>(d, "txtInput");
    EXPECT_TRUE(child<QRadioButton>(d, "optExtRoam")->isChecked());
    EXPECT_EQ(input->text(), "8005");
    EXPECT_TRUE(input->isVisible());

    QTest::mouseClick(child<QRadioButton>(d, "optGroupRoam"), Qt::LeftButton);
    EXPECT_TRUE(input->isVisible());
    // 300 lies above the limit of 254, so OK must end in the message and leave the form open.
    input->setText(QStringLiteral("300"));
    QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(s.messages(), QStringList { "参数只能在0到254之间" });
    EXPECT_NE(s.form("frmRoamRangeSetup"), nullptr) << "a refusal keeps the form open";

    QTest::mouseClick(child<QRadioButton>(d, "optGlobalRoam"), Qt::LeftButton);
    EXPECT_FALSE(input->isVisible());
    QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
    // Global roaming is sent as FFFF in place of a number. This is the one command in the queue,
    // so the refused OK before it queued nothing.
    EXPECT_EQ(s.rig.queued(), QStringList { "CC32040000FFFF" });
    EXPECT_TRUE(waitFor([&] { return s.form("frmRoamRangeSetup") == nullptr; }, 10000));
}

TEST(PortTableForms, TheDepositFormRefusesATypoAndCancelsWithoutACommand)
{
    FormsRig s(AccTable::kNumber);
    auto model = std::make_shared<AccountDepositModel>(s.host, s.accounts(), 1);
    ASSERT_TRUE(s.dialogs.open(model));
    QDialog* d = s.form("frmAccountDeposit");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "押金设置");
    EXPECT_TRUE(child<QRadioButton>(d, "optSetDeposit")->isChecked());
    QTest::mouseClick(child<QRadioButton>(d, "optAddDeposit"), Qt::LeftButton);
    EXPECT_EQ(model->option(), AccountDepositModel::Option::Add);
    auto* input = child<QLineEdit>(d, "txtInput");
    // The middle character is the letter O, not a zero. The text looks like 100 but is no number,
    // and it has to be refused with the same message as a value out of range.
    input->setText(QStringLiteral("1O0"));
    QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(s.messages(), QStringList { "参数只能在0到9999之间" });
    EXPECT_NE(s.form("frmAccountDeposit"), nullptr);
    QTest::mouseClick(child<QPushButton>(d, "cmdCancel"), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return s.form("frmAccountDeposit") == nullptr; }, 10000));
    // Neither the refused OK nor Cancel may leave a trace: no command is queued and no job has
    // been started on the host.
    EXPECT_TRUE(s.rig.queued().isEmpty());
    EXPECT_EQ(s.host.jobsStarted, 0);
}
