// The ticket list's view over a window of the list: it holds a few dozen
// rows of bookkeeping for a list of ten million, and scrolling, the keys
// and the current row work over the whole list.
#include "ui/tickets/TicketListView.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvel::ui;

namespace {

// Row r's cells read "r:c"; nothing is stored per row.
class ManyRows : public QAbstractTableModel {
public:
    explicit ManyRows(int rows)
        : m_rows(rows)
    { }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 10; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return QStringLiteral("%1:%2").arg(index.row()).arg(index.column());
    }
    void setRows(int rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

private:
    int m_rows;
};

struct ListFixture : ::testing::Test {
    static constexpr int kRows = 10000000;
    ManyRows model { kRows };
    TicketListView list { &model };

    ListFixture()
    {
        list.view()->verticalHeader()->setDefaultSectionSize(20);
        list.resize(600, 400);
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // The text the table shows in its first column at window row r.
    QString shown(int r) const { return list.view()->model()->index(r, 0).data().toString(); }
    int page() const { return list.scrollBar()->pageStep(); }
};

} // namespace

TEST_F(ListFixture, TheViewHoldsTheRowsOnScreenAndTheScrollBarTheWholeList)
{
    EXPECT_LT(list.view()->verticalHeader()->count(), 40);
    EXPECT_GT(page(), 5);
    EXPECT_EQ(list.scrollBar()->maximum(), kRows - page());
    EXPECT_EQ(shown(0), QStringLiteral("0:0"));

    list.scrollBar()->setValue(list.scrollBar()->maximum());
    EXPECT_EQ(shown(0), QString::number(kRows - page()) + QStringLiteral(":0"));
    EXPECT_EQ(shown(page() - 1), QString::number(kRows - 1) + QStringLiteral(":0"));

    // The stripes belong to the rows of the list: the first data row white.
    list.scrollBar()->setValue(1);
    EXPECT_EQ(
        list.view()->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(221, 235, 247));
    EXPECT_EQ(list.view()->model()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
}

TEST_F(ListFixture, TheKeysMoveTheCurrentRowOverTheWholeListAndItStaysWhileScrolling)
{
    struct Case {
        Qt::Key key;
        int expected; // -1: the last row
    } cases[] = {
        { Qt::Key_Home, 0 }, { Qt::Key_Down, 1 }, { Qt::Key_Down, 2 }, { Qt::Key_End, -1 },
        { Qt::Key_Up, kRows - 2 }, { Qt::Key_Home, 0 }, { Qt::Key_PageDown, 0 }, // + page, checked below
    };
    list.view()->setFocus();
    for (const Case& c : cases) {
        QTest::keyClick(list.view(), c.key);
        int expected = c.expected < 0 ? kRows - 1 : c.expected;
        if (c.key == Qt::Key_PageDown)
            expected = page();
        EXPECT_EQ(list.currentRow(), expected) << c.key;
        // The current row is on screen and current in the table.
        const int inWindow = expected - list.window()->top();
        ASSERT_GE(inWindow, 0) << c.key;
        ASSERT_LT(inWindow, page()) << c.key;
        EXPECT_EQ(list.view()->currentIndex().row(), inWindow) << c.key;
        EXPECT_EQ(shown(inWindow), QString::number(expected) + QStringLiteral(":0")) << c.key;
    }

    // Scrolled away the row is not shown; back, it is current again.
    const int current = list.currentRow();
    list.scrollBar()->setValue(5000000);
    EXPECT_FALSE(list.view()->currentIndex().isValid());
    EXPECT_EQ(list.currentRow(), current);
    list.scrollBar()->setValue(current);
    EXPECT_EQ(list.view()->currentIndex().row(), 0);

    // A new list starts at its top with no current row.
    model.setRows(3);
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_EQ(list.view()->model()->rowCount(), 3);
    EXPECT_EQ(list.scrollBar()->maximum(), 0);
    EXPECT_EQ(shown(2), QStringLiteral("2:0"));
}
