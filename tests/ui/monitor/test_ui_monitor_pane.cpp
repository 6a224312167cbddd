// The watch pane built offscreen over a TrafficWatch: the four grids, the
// legend and the newest-tickets menu.
#include "monitor/TrafficWatch.h"
#include "monitor/WatchColors.h"
#include "ui/grid/FlexGridModel.h"
#include "ui/monitor/WatchPane.h"

#include "WaitFor.h"

#include <QAction>
#include <QBrush>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::ui::WatchPane;

namespace {

struct PaneFixture : testing::Test {
    PaneFixture()
        : pane(watch)
    {
        watch.extCodeTable().setCode(0xFF, QStringLiteral("8255"));
        pane.resize(1200, 800);
        pane.show();
    }
    QTableView* view(int i) { return pane.findChild<QTableView*>(QStringLiteral("MSFlexGrid1_%1").arg(i)); }

    TrafficWatch watch;
    WatchPane pane;
};

} // namespace

TEST_F(PaneFixture, ShowsTheFourGridsAndTheLegend)
{
    EXPECT_EQ(pane.objectName(), QStringLiteral("grpWatch"));
    EXPECT_EQ(pane.title(), QStringLiteral("话务监控"));
    ASSERT_TRUE(test::waitFor([&] { return pane.isVisible(); }));

    struct Case {
        int index, rows, cols;
        const char* toolTip;
        bool header;
    };
    for (Case c :
        std::vector<Case> { { 0, 16, 2, "外线占用状态", false }, { 1, 16, 17, "分机占用状态", false },
            { 2, 11, 3, "通话概况", false }, { 3, 0, 10, "最新接收话单", true } }) {
        SCOPED_TRACE(c.toolTip);
        QTableView* v = view(c.index);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->isVisible());
        EXPECT_EQ(v->model()->rowCount(), c.rows);
        EXPECT_EQ(v->model()->columnCount(), c.cols);
        EXPECT_EQ(v->toolTip(), QString::fromUtf8(c.toolTip));
        EXPECT_EQ(v->horizontalHeader()->isVisible(), c.header);
        EXPECT_EQ(v->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed) << "uniform row heights";
        for (int r = 1; r < c.rows; ++r)
            ASSERT_EQ(v->rowHeight(r), v->rowHeight(0));
    }
    EXPECT_EQ(view(3)->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("流水号"));
    EXPECT_EQ(view(3)->model()->headerData(9, Qt::Horizontal).toString(), QStringLiteral("费率"));
    EXPECT_GT(view(1)->columnWidth(0), view(1)->columnWidth(16)) << "the lamp column is the narrow one";

    QStringList legend;
    for (QLabel* label : pane.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            legend << label->text();
    EXPECT_EQ(legend, (QStringList { "空闲", "摘机", "振铃", "通话" }));
}

TEST_F(PaneFixture, AReportRepaintsItsCellInTheView)
{
    watch.ShowPortStatus(QStringLiteral("CC910003000000FF0000"));
    const QModelIndex cell = view(1)->model()->index(15, 15);
    EXPECT_EQ(cell.data().toString(), QStringLiteral("8255"));
    EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor::fromRgba(watch::kRinging.argb));
    EXPECT_EQ(
        view(1)->model()->index(0, 16).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 64, 0));

    watch.latestTickets().insertRow(1, { QStringLiteral("12"), QStringLiteral("8001") });
    // The newest-tickets view catches up a few times a second.
    ASSERT_TRUE(test::waitFor([&] { return view(3)->model()->rowCount() == 1; }));
    EXPECT_EQ(view(3)->model()->index(0, 0).data().toString(), QStringLiteral("12"));
}

TEST_F(PaneFixture, OnlyTheNewestTicketsGridHasTheClearMenu)
{
    for (int i = 0; i < 3; ++i)
        watch.latestTickets().insertRow(1, { QString::number(i) });
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(view(i)->contextMenuPolicy(), Qt::CustomContextMenu) << "grid " << i;

    QWidget* viewport = view(3)->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), viewport->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(viewport, &event);
    QMenu* menu = pane.ticketsMenu();
    ASSERT_TRUE(test::waitFor([&] { return menu->isVisible(); }));
    EXPECT_EQ(menu->title(), QStringLiteral("显示缓冲话单管理"));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("清除话单显示"));

    menu->actions().first()->trigger();
    menu->close();
    EXPECT_TRUE(test::waitFor([&] { return view(3)->model()->rowCount() == 0; }));
    EXPECT_EQ(watch.grid(TrafficWatch::LatestTicketsGrid).rows(), 1) << "the header row stays";
    EXPECT_EQ(view(3)->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("主叫"));
}
