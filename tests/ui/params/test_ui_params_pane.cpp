// The parameter pane offscreen, driven by real key and mouse events: Enter
// and double-click routing, the edit box and the choice list over the
// current cell, what abandons an edit, striping, tips and the toolbar. A
// small table of switches stands beside the period tables, declared here
// the way every table module declares itself.
#include "../../core/params/ParamTestSupport.h"
#include "WaitFor.h"
#include "app/Conversions.h"
#include "params/DiscountTable.h"
#include "params/NightServiceTable.h"
#include "ui/grid/FlexGridModel.h"
#include "ui/params/ParameterPane.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using quorvel::ui::ParameterPane;

namespace {

// Drives the parameter pane with key and mouse events and checks the outcome in three places: the
// texts and cursor of the grid, the widgets the pane shows, and the commands waiting in the rig's
// send queue. PaneFixture ties these together by building the registry and the database, hosting
// the pane in a shown window and turning grid cells into mouse positions. Each case shows a table
// first, then acts, then reads the results. Rows count from 1 in the grid but from 0 in the Qt
// model and in the database records, so expectations shift by one between them.
constexpr int kSwitchRows = 40;

// Forty switches: a toggle, a number typed in, a choice of two.
class SwitchTable final : public ParamTable {
public:
    // A number no table of the program has.
    static constexpr int kNumber = 90;

    // The order of the list assigned to m_columns fixes the column numbers the cases use: 0 is the
    // index, 1 the toggle, 2 the typed number, 3 the choice. Inserting a column in front would
    // shift every cell address below.
    SwitchTable()
    {
        // This column sets neither a kind nor a command, so it stands for a cell that cannot be
        // edited. The double-click case relies on that.
        ParamColumn index;
        index.caption = QStringLiteral("序号");
        index.width = 800;
        index.dbColumn = QStringLiteral("CsIndex");
        ParamColumn flag;
        flag.caption = QStringLiteral("开\n关");
        flag.width = 900;
        flag.kind = ParamCellKind::Toggle;
        flag.dbColumn = QStringLiteral("Flag");
        flag.show = [](const QSqlRecord& r, int) -> QString {
            return FlagToMark(r.value(QStringLiteral("Flag")).toString());
        };
        // The record goes in as four hex digits, then a literal 0 and the new value. Record 2
        // switched to 1 gives CC99, 0002, 0, 1, which is CC99000201.
        flag.command = [](int record, const QString& v) -> QString {
            return QStringLiteral("CC99") + WordToHex(record) + QStringLiteral("0") + v;
        };
        ParamColumn code;
        code.caption = QStringLiteral("号码");
        code.width = 1500;
        code.kind = ParamCellKind::Text;
        code.dbColumn = QStringLiteral("Code");
        code.command = [](int record, const QString& v) -> QString {
            return QStringLiteral("CC98") + WordToHex(record) + v;
        };
        ParamColumn kind;
        kind.caption = QStringLiteral("类别");
        kind.width = 1500;
        kind.kind = ParamCellKind::Choice;
        kind.values = { QStringLiteral("甲"), QStringLiteral("乙") };
        kind.dbColumn = QStringLiteral("Kind");
        // The value arrives as the entry's text and is sent as its position: 甲 becomes 00 and any
        // other text becomes 01. Record 5 set to 甲 gives CC97000500.
        kind.command = [](int record, const QString& v) -> QString {
            return QStringLiteral("CC97") + WordToHex(record)
                + (v == QStringLiteral("甲") ? QStringLiteral("00") : QStringLiteral("01"));
        };
        m_columns = { index, flag, code, kind };
    }
    int number() const override { return kNumber; }
    QString caption() const override { return QStringLiteral("开关"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    QString dbTable() const override { return QStringLiteral("Switches"); }
    // Three entries, and the separator in the middle counts as one of them. The clicks recorded
    // below are therefore numbered 1 for the drop-down and 3 for the save button, with nothing at
    // 2.
    std::vector<ParamToolButton> toolbar() const override
    {
        return { { ParamToolButton::Kind::DropDown, QStringLiteral("全部"), QStringLiteral("选择"),
                     { QStringLiteral("甲"), QStringLiteral("乙") } },
            { ParamToolButton::Kind::Separator, {}, {}, {} },
            { ParamToolButton::Kind::Button, QStringLiteral("保存"), {}, {} } };
    }
    void toolbarClick(ParamTableHost&, int index) override { clicks << index; }
    // The button index counts from 1 while the entry counts from 0, so the second entry of the
    // first button is recorded as (1, 1).
    void toolbarMenuClick(ParamTableHost&, int index, int entry) override
    {
        menuClicks << std::make_pair(index, entry);
    }

    std::vector<ParamColumn> m_columns;
    QList<int> clicks;
    QList<std::pair<int, int>> menuClicks;
};

// Extends the period database with one row per switch. Record i has flag i % 2 and code 8000 + i,
// so grid row 4 is record 3 with its flag on and code 8003. The expected commands and texts are
// derived from this pattern.
QSqlDatabase databaseWithSwitches()
{
    QSqlDatabase db = periodDatabase();
    QSqlQuery q(db);
    q.exec(QStringLiteral(
        "CREATE TABLE Switches (CsIndex INTEGER PRIMARY KEY, Flag INTEGER, Code TEXT, Kind TEXT)"));
    for (int i = 0; i < kSwitchRows; ++i)
        db::insertRow(db, QStringLiteral("Switches"),
            { { "CsIndex", i }, { "Flag", i % 2 }, { "Code", QString::number(8000 + i) },
                { "Kind", QStringLiteral("乙") } });
    return db;
}

// Adds the switch table to the standard ones and hands a plain pointer to it back through the
// reference. The pointer must be taken before the move, which leaves t empty. The table itself
// stays on the heap at the same address, so the pointer holds as long as the registry's owner
// keeps the table.
ParamTableRegistry registryWithSwitches(SwitchTable*& table)
{
    ParamTableRegistry r = ParamTableRegistry::standard();
    auto t = std::make_unique<SwitchTable>();
    table = t.get();
    r.add(std::move(t));
    return r;
}

// Members are built in declaration order and destroyed in reverse, and the fixture depends on
// both. The tester goes before the model it watches, and the window, which deletes the pane and
// the line edit as its children, goes before the rig whose editor the pane was given.
struct PaneFixture : testing::Test {
    PaneFixture()
        : rig(registryWithSwitches(switches), databaseWithSwitches())
        , pane(new ParameterPane(
              rig.editor, [this] { return capturing; }, &window))
        , other(new QLineEdit(&window))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane);
        layout->addWidget(other);
        window.resize(900, 420);
        window.show();
        window.activateWindow();
        // Checks the model's consistency on each change it signals during a case. In Warning mode
        // a violation is logged as a warning instead of stopping the run.
        tester = std::make_unique<QAbstractItemModelTester>(
            view()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    QTableView* view() const { return pane->grid(); }
    QWidget* viewport() const { return pane->grid()->viewport(); }
    FlexGrid& grid() { return rig.grid(); }
    // The model has no row for the grid's header row 0, hence the minus one: grid row 3 is model
    // row 2. The result is in viewport coordinates, so mouse events must be sent to viewport() and
    // not to the view.
    QPoint cellCentre(int gridRow, int col) const
    {
        return view()->visualRect(view()->model()->index(gridRow - 1, col)).center();
    }
    // A double-click as a person makes it: a click, then the second press.
    void doubleClickCell(int gridRow, int col)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, cellCentre(gridRow, col));
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, cellCentre(gridRow, col));
    }
    // Puts the cursor on a cell and waits until the view really has the focus. A failed ASSERT
    // here returns from this helper only; the calling case carries on with the failure recorded.
    void showSwitches(int row, int col)
    {
        ASSERT_TRUE(pane->showTable(SwitchTable::kNumber));
        ASSERT_TRUE(grid().setCurrent(row, col));
        view()->setFocus();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == view(); }));
    }

    // Must stay declared before rig. The rig's initialiser fills this pointer through
    // registryWithSwitches, and if it were declared later its own nullptr initialiser would run
    // afterwards and wipe it.
    SwitchTable* switches = nullptr;
    ParamRig rig;
    QWidget window;
    ParameterPane* pane;
    QLineEdit* other;
    // Read by the pane through the callback given to its constructor, so a case can flip it at any
    // moment and the next query sees the new value.
    bool capturing = false;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

// Record 0 starts with flag 0, so Enter sends a 1; record 1 starts with flag 1, so the next Enter
// sends a 0. The first press uses the main Return key and the second the keypad's Enter, which Qt
// reports as different keys.
TEST_F(PaneFixture, EnterOnAToggleSendsItAndMovesDownButNotPastTheLastRow)
{
    showSwitches(1, 1);
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(rig.queued(), QStringList { QStringLiteral("CC99000001") });
    EXPECT_EQ(grid().text(1, 1), QStringLiteral("…")) << "pending until the exchange answers";
    EXPECT_EQ(grid().currentRow(), 2);
    EXPECT_EQ(view()->currentIndex().row(), 1) << "the view follows the cursor";
    QTest::keyClick(view(), Qt::Key_Enter);
    EXPECT_EQ(rig.queued().back(), QStringLiteral("CC99000100"));
    EXPECT_EQ(grid().currentRow(), 3);

    // Grid row 40 is record 39, hex 0027, and its odd number means the flag starts at 1, so the
    // command ends in 0.
    ASSERT_TRUE(grid().setCurrent(kSwitchRows, 1));
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(rig.queued().back(), QStringLiteral("CC99002700"));
    EXPECT_EQ(grid().currentRow(), kSwitchRows) << "the last row keeps the cursor";
    EXPECT_FALSE(pane->editBox()->isVisible());
}

TEST_F(PaneFixture, ADoubleClickWithTheMouseIsRoutedLikeEnter)
{
    showSwitches(1, 1);
    doubleClickCell(3, 1);
    ASSERT_TRUE(waitFor([&] { return !rig.queued().isEmpty(); }));
    EXPECT_EQ(rig.queued(), QStringList { QStringLiteral("CC99000201") });
    EXPECT_EQ(grid().currentRow(), 4);
    // Column 0 has no command. The queue still holding one entry shows that the second
    // double-click added nothing to the first.
    doubleClickCell(5, 0);
    EXPECT_EQ(rig.queued().size(), 1) << "a column the table does not edit sends nothing";
    EXPECT_EQ(grid().currentRow(), 6) << "and still moves the cursor down";
}

TEST_F(PaneFixture, TheEditBoxOpensOverTheCellAndEscapeSendsNothing)
{
    showSwitches(4, 2);
    QTest::keyClick(view(), Qt::Key_Return);
    QLineEdit* box = pane->editBox();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->objectName(), QStringLiteral("txtInput"));
    EXPECT_EQ(box->text(), QStringLiteral("8003"));
    // The whole text is selected on opening, so typing replaces the old value instead of adding to
    // it.
    EXPECT_EQ(box->selectedText(), QStringLiteral("8003"));
    const QRect cell = view()->visualRect(view()->model()->index(3, 2));
    EXPECT_TRUE(cell.contains(box->geometry().center()));
    EXPECT_EQ(grid().currentRow(), 4) << "opening the edit box keeps the row";
    EXPECT_EQ(box->palette().color(QPalette::Base), QColor(0, 255, 255));
    EXPECT_EQ(box->toolTip(), QStringLiteral("输入参数后按回车确认，按ESC键放弃修改"));
    ASSERT_TRUE(waitFor([&] { return box->hasFocus(); }));

    // Something must be typed before Escape, otherwise an unchanged cell would prove nothing about
    // the edit being dropped.
    QTest::keyClicks(box, QStringLiteral("99"));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(rig.queued().isEmpty());
    EXPECT_EQ(grid().text(4, 2), QStringLiteral("8003"));
    EXPECT_EQ(grid().currentRow(), 4);
    EXPECT_TRUE(waitFor([&] { return view()->hasFocus(); }));
}

TEST_F(PaneFixture, EnterInTheEditBoxCommitsAndMovesDownExceptOnTheLastRow)
{
    struct Case {
        int row;
        int rowAfter;
    };
    // Row 2 is an ordinary row where the cursor goes on to 3; row 40 has nowhere to go and keeps
    // it. The commands carry the record, one less than the row: CC9800018123 and CC9800278123.
    for (Case c : std::vector<Case> { { 2, 3 }, { kSwitchRows, kSwitchRows } }) {
        SCOPED_TRACE(c.row);
        showSwitches(c.row, 2);
        // Drops the command left by the previous round, so the comparison below sees just one
        // entry.
        rig.link.clearSendQueue();
        QTest::keyClick(view(), Qt::Key_Return);
        ASSERT_TRUE(pane->editBox()->isVisible());
        // The blanks around the number are typed on purpose: the expected command holds 8123
        // without them, so the commit has to trim the text.
        QTest::keyClicks(pane->editBox(), QStringLiteral(" 8123 "));
        QTest::keyClick(pane->editBox(), Qt::Key_Return);
        EXPECT_FALSE(pane->editBox()->isVisible());
        EXPECT_EQ(rig.queued(),
            QStringList { QStringLiteral("CC98") + WordToHex(c.row - 1) + QStringLiteral("8123") });
        EXPECT_EQ(grid().text(c.row, 2), QStringLiteral("…"));
        EXPECT_EQ(grid().currentRow(), c.rowAfter);
    }
}

TEST_F(PaneFixture, ScrollingOrLeavingTheEditBoxAbandonsTheEdit)
{
    showSwitches(2, 2);
    QTest::keyClick(view(), Qt::Key_Return);
    ASSERT_TRUE(pane->editBox()->isVisible());
    QTest::keyClicks(pane->editBox(), QStringLiteral("7777"));
    QScrollBar* bar = view()->verticalScrollBar();
    // Without a scroll range setValue would change nothing and the box would have no reason to
    // close, so the case stops here instead of failing misleadingly further down.
    ASSERT_GT(bar->maximum(), 0) << "the grid must be able to scroll";
    bar->setValue(bar->value() + 5);
    EXPECT_FALSE(pane->editBox()->isVisible());
    EXPECT_TRUE(rig.queued().isEmpty());
    EXPECT_EQ(grid().text(2, 2), QStringLiteral("8001"));

    bar->setValue(0);
    showSwitches(3, 2);
    QTest::keyClick(view(), Qt::Key_Return);
    ASSERT_TRUE(pane->editBox()->isVisible());
    // The box must own the focus before it can lose it. Moving the focus to the other line edit
    // earlier would not exercise the leaving of the box.
    ASSERT_TRUE(waitFor([&] { return pane->editBox()->hasFocus(); }));
    other->setFocus();
    ASSERT_TRUE(waitFor([&] { return !pane->editBox()->isVisible(); }));
    EXPECT_TRUE(rig.queued().isEmpty());
}

TEST_F(PaneFixture, TheChoiceListOffersTheColumnsEntriesAndCommitsTheOneTaken)
{
    showSwitches(6, 3);
    QTest::keyClick(view(), Qt::Key_Return);
    QComboBox* list = pane->headTypeCombo();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentText(), QStringLiteral("乙")) << "the cell's entry is preselected";
    EXPECT_EQ(grid().currentRow(), 6);
    // Clicking a different cell closes the list without a choice. It uses the index column of row
    // 1, and showSwitches has to put the cursor back on row 6 before the list is opened again.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, cellCentre(1, 0));
    EXPECT_FALSE(list->isVisible()) << "a click in the grid closes the list";

    showSwitches(6, 3);
    QTest::keyClick(view(), Qt::Key_Return);
    ASSERT_TRUE(list->isVisible());
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is raised by hand. Entry 0 is 甲, which gives the trailing 00.
    Q_EMIT list->activated(0);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(rig.queued(), QStringList { QStringLiteral("CC97000500") });
}

TEST_F(PaneFixture, StripingColoursTheRowsAndLeavesTheFixedCellsAlone)
{
    ASSERT_TRUE(pane->showTable(NightServiceTable::kNumber));
    QAbstractItemModel* m = view()->model();
    // Reads the colour the model hands to the view, not the one stored in the grid, so the
    // conversion between the two is covered as well.
    auto back = [&](int gridRow, int col) {
        return m->index(gridRow - 1, col).data(Qt::BackgroundRole).value<QBrush>().color();
    };
    // Rows 1 and 3 are white and row 2 is tinted. Column 4 has its own colour, while columns 0 and
    // 1 keep the grid's fixed colour even on a tinted row.
    EXPECT_EQ(back(1, 2), QColor(255, 255, 255));
    EXPECT_EQ(back(2, 2), QColor(221, 235, 247));
    EXPECT_EQ(back(3, 3), QColor(255, 255, 255));
    EXPECT_EQ(back(2, 4), QColor(252, 255, 233)) << "the description column";
    const FlexColor fixed = grid().gridBackColorFixed();
    EXPECT_EQ(back(2, 0), QColor(fixed.red(), fixed.green(), fixed.blue()));
    EXPECT_EQ(back(2, 1), QColor(fixed.red(), fixed.green(), fixed.blue()));
    EXPECT_FALSE(grid().backColor(0, 2).isSet());
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("进入夜服时间"));
    EXPECT_EQ(view()->horizontalHeader()->height(), ui::FlexGridModel::twipsToPixels(500));
    EXPECT_EQ(view()->columnWidth(4), ui::FlexGridModel::twipsToPixels(4000));
    // Columns 0 and 1 are fixed, so the first cell open to the cursor is in column 2, which is
    // index (0, 2) in the model.
    EXPECT_EQ(view()->currentIndex(), m->index(0, 2)) << "the cursor starts on row 1, column 2";
}

// The count of tips built is the measure here: it rises when the mouse enters another column and
// stays put for moves inside one, whatever the row.
TEST_F(PaneFixture, TipsAreBuiltOncePerColumnAndNotWhileTheMonitorCaptures)
{
    ASSERT_TRUE(pane->showTable(NightServiceTable::kNumber));
    const int y1 = cellCentre(1, 2).y();
    const int y2 = cellCentre(5, 2).y();
    QTest::mouseMove(viewport(), QPoint(cellCentre(1, 2).x(), y1));
    ASSERT_TRUE(waitFor([&] { return pane->tipsBuilt() == 1; }));
    EXPECT_EQ(pane->lastTip().title, QStringLiteral("进入夜服时间"));
    QTest::mouseMove(viewport(), QPoint(cellCentre(1, 2).x() + 10, y2));
    QTest::mouseMove(viewport(), QPoint(cellCentre(1, 2).x() - 10, y1));
    EXPECT_EQ(pane->tipsBuilt(), 1) << "moving within one column builds nothing";
    QTest::mouseMove(viewport(), cellCentre(2, 3));
    ASSERT_TRUE(waitFor([&] { return pane->tipsBuilt() == 2; }));
    EXPECT_EQ(pane->lastTip().title, QStringLiteral("退出夜服时间"));

    // Both moves enter a new column and would each build a tip otherwise. Once the flag is cleared
    // the count goes to 3 and not 5, so the suppressed tips are not made up for later.
    capturing = true;
    QTest::mouseMove(viewport(), cellCentre(2, 1));
    QTest::mouseMove(viewport(), cellCentre(2, 4));
    EXPECT_EQ(pane->tipsBuilt(), 2) << "no tip while the signal monitor captures";
    capturing = false;
    QTest::mouseMove(viewport(), cellCentre(2, 0));
    ASSERT_TRUE(waitFor([&] { return pane->tipsBuilt() == 3; }));
    EXPECT_EQ(pane->lastTip(), ParamTip {}) << "a column without a tip shows an empty one";
}

TEST_F(PaneFixture, TheToolbarIsTheTablesAndRoutesItsClicks)
{
    ASSERT_TRUE(pane->showTable(NightServiceTable::kNumber));
    EXPECT_EQ(pane->title(), QStringLiteral("自动夜服时间参数"));
    EXPECT_EQ(rig.state.CurrentParaTable(), 6);
    QStringList captions, tips;
    // Both lists are collected in toolbar order and compared whole, so a missing, extra or swapped
    // button fails as well.
    for (QAction* a : pane->toolbar()->actions()) {
        captions << a->text();
        tips << a->toolTip();
    }
    EXPECT_EQ(captions, (QStringList { "提取参数", "保存参数" }));
    EXPECT_EQ(tips, (QStringList { "从交换机上提取参数", "在交换机端保存修改的数据" }));
    pane->toolbar()->actions().at(1)->trigger();
    EXPECT_EQ(rig.queued(), QStringList { QStringLiteral("CC0907") });

    ASSERT_TRUE(pane->showTable(SwitchTable::kNumber));
    EXPECT_EQ(pane->title(), QStringLiteral("开关"));
    ASSERT_EQ(pane->toolbar()->actions().size(), 3) << "the separator takes an index";
    auto* drop = pane->toolbar()->findChild<QToolButton*>(QStringLiteral("Toolbar1_1"));
    ASSERT_NE(drop, nullptr);
    ASSERT_NE(drop->menu(), nullptr);
    // Clicking the button's face and picking from its menu are reported separately: the click
    // appears as 1 in clicks, the second menu entry as (1, 1) in menuClicks. The save button then
    // adds the 3.
    drop->click();
    drop->menu()->actions().at(1)->trigger();
    EXPECT_EQ(drop->text(), QStringLiteral("乙")) << "the menu's choice becomes the caption";
    pane->toolbar()->actions().at(2)->trigger();
    EXPECT_EQ(switches->clicks, (QList<int> { 1, 3 }));
    ASSERT_EQ(switches->menuClicks.size(), 1);
    EXPECT_EQ(switches->menuClicks.front(), std::make_pair(1, 1));
}

TEST_F(PaneFixture, TheFixedColumnsStayWhileTheOthersScroll)
{
    ASSERT_TRUE(pane->showTable(DiscountTable::kNumber));
    QTableView* fixed = pane->fixedColumns();
    ASSERT_TRUE(waitFor([&] { return fixed->isVisible(); }));
    QScrollBar* across = view()->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0) << "sixteen columns do not fit";
    across->setValue(across->maximum());
    EXPECT_TRUE(fixed->isVisible());
    // The fixed view shows just columns 0 and 1 and hides the rest, and its width equals those two
    // columns, so it covers exactly the part of the grid that must not move.
    for (int c = 0; c < grid().cols(); ++c)
        EXPECT_EQ(fixed->isColumnHidden(c), c >= 2) << c;
    EXPECT_EQ(fixed->width(), view()->columnWidth(0) + view()->columnWidth(1));
    EXPECT_EQ(fixed->horizontalHeader()->height(), view()->horizontalHeader()->height());
    EXPECT_EQ(fixed->model()->index(3, 1).data().toString(), QStringLiteral("4"));

    // Both views scroll together down the rows and share the cursor.
    view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->maximum());
    EXPECT_EQ(fixed->verticalScrollBar()->value(), view()->verticalScrollBar()->value());
    // The cursor is set on the grid, not on either view. Grid cell (7, 1) has to appear in the
    // fixed view as model index (6, 1).
    grid().setCurrent(7, 1);
    EXPECT_EQ(fixed->currentIndex(), fixed->model()->index(6, 1));
}
