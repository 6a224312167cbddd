// The adapter that shows a core FlexGrid in a QTableView, checked by Qt's own
// model tester while the grid is changed the ways report handlers change it.
#include "WaitFor.h"
#include "grid/FlexGrid.h"
#include "ui/grid/FlexGridModel.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

using namespace quorvel;
using quorvel::ui::FlexGridModel;

namespace {

// Collects what the model tester complains about instead of aborting.
class ModelTesterLog {
public:
    ModelTesterLog() { s_messages.clear(), m_previous = qInstallMessageHandler(&ModelTesterLog::handle); }
    ~ModelTesterLog() { qInstallMessageHandler(m_previous); }
    static const QStringList& messages() { return s_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
    {
        if (type >= QtWarningMsg)
            s_messages << QStringLiteral("%1: %2").arg(QLatin1String(ctx.category ? ctx.category : "?"), msg);
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

struct Step {
    const char* name;
    std::function<void(FlexGrid&)> change;
};

// A header row and three rows, like the newest-tickets grid with three tickets.
void fill(FlexGrid& g)
{
    g.setCols(3);
    g.setRows(1);
    g.setFixedRows(1);
    g.setText(0, 0, QStringLiteral("流水号"));
    g.setText(0, 1, QStringLiteral("主叫"));
    for (int i = 0; i < 3; ++i)
        g.insertRow(g.rows(), { QString::number(i), QStringLiteral("800%1").arg(i) });
}

void expectModelShowsGrid(const FlexGridModel& m, const FlexGrid& g, int headerRows)
{
    ASSERT_EQ(m.rowCount(), g.rows() - headerRows);
    ASSERT_EQ(m.columnCount(), g.cols());
    for (int r = 0; r < m.rowCount(); ++r)
        for (int c = 0; c < m.columnCount(); ++c)
            ASSERT_EQ(m.index(r, c).data().toString(), g.text(r + headerRows, c)) << r << "," << c;
    if (headerRows == 1) {
        for (int c = 0; c < g.cols(); ++c)
            ASSERT_EQ(m.headerData(c, Qt::Horizontal).toString(), g.text(0, c));
    }
}

} // namespace

// Both header modes, each following the grid at once (0) or in batches.
class FlexGridModelSteps : public testing::TestWithParam<std::tuple<FlexGridModel::HeaderMode, int>> { };

TEST_P(FlexGridModelSteps, EveryChangeKeepsTheModelConsistent)
{
    const auto [mode, refreshMs] = GetParam();
    const std::vector<Step> steps = {
        { "insert under the header", [](FlexGrid& g) { g.insertRow(1, { QStringLiteral("new") }); } },
        { "insert at the very top", [](FlexGrid& g) { g.insertRow(0, { QStringLiteral("top") }); } },
        { "remove the top row", [](FlexGrid& g) { g.removeRow(0); } },
        { "remove the last row", [](FlexGrid& g) { g.removeRow(g.rows() - 1); } },
        { "newest first with a cap",
            [](FlexGrid& g) {
                for (int i = 0; i < 12; ++i)
                    g.insertBelowHeader({ QStringLiteral("t%1").arg(i) }, 5);
            } },
        { "paint cells",
            [](FlexGrid& g) {
                g.paint(1, 2, QStringLiteral("x"), FlexColor::rgb(1, 2, 3));
                g.setText(0, 0, QStringLiteral("header"));
            } },
        { "fill with redraw suspended",
            [](FlexGrid& g) {
                FlexGrid::RedrawSuspender hold(g);
                g.removeRow(g.rows() - 1);
                g.insertRow(1, { QStringLiteral("s1") });
                g.insertRow(1, { QStringLiteral("s2") });
                g.setText(2, 1, QStringLiteral("s3"));
            } },
        { "more columns", [](FlexGrid& g) { g.setCols(5); } },
        { "fewer rows", [](FlexGrid& g) { g.setRows(2); } },
        { "clear below the header", [](FlexGrid& g) { g.clearBelowHeader(); } },
        { "no fixed rows", [](FlexGrid& g) { g.setFixedRows(0); } },
        { "refill", [](FlexGrid& g) { fill(g); } },
        { "rows in and out between two refreshes",
            [](FlexGrid& g) {
                for (int i = 0; i < 7; ++i)
                    g.insertBelowHeader({ QStringLiteral("b%1").arg(i) }, 4);
                g.insertRow(g.rows(), { QStringLiteral("last") });
                g.removeRow(g.fixedRows() + 1);
                g.setText(g.rows() - 1, 1, QStringLiteral("painted"));
            } },
        { "the header row removed", [](FlexGrid& g) { g.removeRow(0); } },
    };

    const ModelTesterLog log;
    FlexGrid grid;
    grid.setViewRefreshMs(refreshMs);
    fill(grid);
    FlexGridModel model(&grid, mode);
    ASSERT_EQ(model.batched(), refreshMs > 0);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(grid);
        if (model.batched()) {
            ASSERT_TRUE(test::waitFor([&] { return !model.refreshPending(); }));
        }
        const int header = (mode == FlexGridModel::HeaderMode::FirstFixedRowAsHeader && grid.fixedRows() > 0);
        expectModelShowsGrid(model, grid, header);
        EXPECT_TRUE(ModelTesterLog::messages().isEmpty())
            << ModelTesterLog::messages().join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(BothHeaderModes, FlexGridModelSteps,
    testing::Combine(testing::Values(FlexGridModel::HeaderMode::FixedRowsAsRows,
                         FlexGridModel::HeaderMode::FirstFixedRowAsHeader),
        testing::Values(0, 20)));

// The newest tickets at the link's rate: the view sees one batch of row
// changes per refresh, never a reset, and the operator's selected row stays
// selected while newer tickets push it down.
TEST(FlexGridModelBatches, TicketsAtTheLinksRateReachTheViewInBatchesOfRowChanges)
{
    const ModelTesterLog log;
    FlexGrid grid;
    grid.setViewRefreshMs(100);
    fill(grid);
    FlexGridModel model(&grid, FlexGridModel::HeaderMode::FirstFixedRowAsHeader);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QPersistentModelIndex selected = model.index(0, 0); // the newest ticket of three
    const QString selectedText = selected.data().toString();

    for (int i = 0; i < 40; ++i)
        grid.insertBelowHeader({ QStringLiteral("t%1").arg(i) }, 25);
    // Nothing reached the view yet: it still shows the grid as it was.
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0, 0).data().toString(), selectedText);
    EXPECT_TRUE(model.refreshPending());

    ASSERT_TRUE(test::waitFor([&] { return !model.refreshPending(); }));
    expectModelShowsGrid(model, grid, 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 1) << "forty tickets, one insertion";
    EXPECT_EQ(removed.count(), 1) << "the three that fell off, one removal";
    EXPECT_FALSE(selected.isValid()) << "the selected ticket fell off the grid";

    // A ticket still in the grid stays selected, further down.
    const QPersistentModelIndex kept = model.index(3, 0);
    const QString keptText = kept.data().toString();
    grid.insertBelowHeader({ QStringLiteral("n1") }, 25);
    grid.insertBelowHeader({ QStringLiteral("n2") }, 25);
    ASSERT_TRUE(test::waitFor([&] { return !model.refreshPending(); }));
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(kept.row(), 5);
    EXPECT_EQ(kept.data().toString(), keptText);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(ModelTesterLog::messages().isEmpty()) << ModelTesterLog::messages().join(u'\n').toStdString();
}

TEST(FlexGridModelRoles, ColoursAlignmentAndFontComeFromTheGrid)
{
    FlexGrid grid(2, 2);
    grid.setGridBackColor(FlexColor::rgb(57, 81, 151));
    grid.setGridForeColor(FlexColor::rgb(0, 0, 0));
    grid.setColAlignment(0, FlexAlign::Centre);
    grid.paint(1, 0, QStringLiteral("8001"), FlexColor::rgb(192, 255, 192));
    grid.setText(1, 1, QStringLiteral("1.50"));
    grid.setFont(QStringLiteral("宋体"), 7.8);
    grid.setToolTip(QStringLiteral("分机占用状态"));
    FlexGridModel model(&grid);

    const QModelIndex busy = model.index(1, 0);
    EXPECT_EQ(busy.data(Qt::DisplayRole).toString(), QStringLiteral("8001"));
    EXPECT_EQ(busy.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(192, 255, 192));
    EXPECT_EQ(model.index(0, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(57, 81, 151))
        << "a cell with no colour of its own takes the grid's";
    EXPECT_EQ(busy.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 0));
    EXPECT_EQ(
        Qt::Alignment(busy.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(Qt::Alignment(model.index(1, 1).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
        Qt::AlignRight)
        << "general alignment puts a number to the right";
    EXPECT_EQ(busy.data(Qt::ToolTipRole).toString(), QStringLiteral("分机占用状态"));
    EXPECT_DOUBLE_EQ(busy.data(Qt::FontRole).value<QFont>().pointSizeF(), 7.8);
    EXPECT_FALSE(model.flags(busy) & Qt::ItemIsEditable);
}

TEST(FlexGridModelRoles, OneCellPaintedIsOneCellChanged)
{
    FlexGrid grid(16, 17);
    FlexGridModel model(&grid);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    grid.paint(15, 15, QStringLiteral("8255"), FlexColor::rgb(255, 192, 192));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex(), model.index(15, 15));
    EXPECT_EQ(changed.first().at(1).toModelIndex(), model.index(15, 15));
    EXPECT_EQ(reset.count(), 0);
}

TEST(FlexGridModelRoles, AGridThatGoesFirstLeavesAnEmptyModel)
{
    auto grid = std::make_unique<FlexGrid>(3, 3);
    FlexGridModel model(grid.get());
    ASSERT_EQ(model.rowCount(), 3);
    grid.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_FALSE(model.index(0, 0).data().isValid());
}
