/*
 * Checks a grid of text cells through its public calls and the signals it sends: bounds, resizing,
 * row insertion and removal, grouped redraws, and the alignment and colours a viewer gets. Tests
 * that count signals build the grid first and attach the spies afterwards, so set-up changes stay
 * out of the counts. While redraw is suspended, changes are gathered and told as a summary when
 * the outermost suspension ends; otherwise they are told at once. Every test makes its own grid,
 * so no state passes between them.
 */
#include "grid/FlexGrid.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Counts every signal a grid sends, for the redraw tests.
struct GridSignals {
    // The spies listen from construction on, so build this after the set-up whose signals should
    // not count.
    explicit GridSignals(FlexGrid& g)
        : inserted(&g, &FlexGrid::rowsInserted)
        , removed(&g, &FlexGrid::rowsRemoved)
        , cells(&g, &FlexGrid::cellsChanged)
        , reset(&g, &FlexGrid::reset)
        , format(&g, &FlexGrid::formatChanged)
    { }
    int total() const
    {
        return inserted.count() + removed.count() + cells.count() + reset.count() + format.count();
    }
    QSignalSpy inserted, removed, cells, reset, format;
};

// One header row ("流水号" ...) and bodyRows rows under it.
void fillWithHeader(FlexGrid& g, int bodyRows)
{
    // The size comes first because setText() refuses a cell outside the grid, and the header row
    // has to exist before it can hold its text.
    g.setRows(1);
    g.setCols(3);
    g.setFixedRows(1);
    g.setText(0, 0, QStringLiteral("流水号"));
    // Inserting at rows() appends, so the body reads 0, 1, 2 downwards in column 0 and the other
    // two columns stay empty.
    for (int i = 0; i < bodyRows; ++i)
        g.insertRow(g.rows(), { QString::number(i) });
}

} // namespace

TEST(FlexGridShape, CellsAreEmptyAndOutOfRangeIsRefused)
{
    FlexGrid g(16, 2);
    EXPECT_EQ(g.rows(), 16);
    EXPECT_EQ(g.cols(), 2);
    EXPECT_TRUE(g.paint(15, 1, QStringLiteral("W32"), FlexColor::rgb(1, 2, 3)));
    EXPECT_EQ(g.text(15, 1), QStringLiteral("W32"));
    EXPECT_EQ(g.backColor(15, 1), FlexColor::rgb(1, 2, 3));

    struct Pos {
        int row, col;
    };
    // For a 16 by 2 grid these are the first index past each edge, a negative one on each axis,
    // and one far outside. Writes return false, while reads give an empty text and an unset
    // colour.
    for (Pos p : std::vector<Pos> { { 16, 0 }, { 0, 2 }, { -1, 0 }, { 0, -1 }, { 100, 100 } }) {
        SCOPED_TRACE(testing::Message() << p.row << "," << p.col);
        EXPECT_FALSE(g.setText(p.row, p.col, QStringLiteral("x")));
        EXPECT_FALSE(g.paint(p.row, p.col, QStringLiteral("x"), FlexColor::rgb(1, 1, 1)));
        EXPECT_TRUE(g.text(p.row, p.col).isEmpty());
        EXPECT_FALSE(g.backColor(p.row, p.col).isSet());
    }
    // An insert position may equal the row count, which appends, so 17 is the first one refused
    // here. A removal needs an existing row, so 16 is already too far.
    EXPECT_FALSE(g.insertRow(17));
    EXPECT_FALSE(g.removeRow(16));
    EXPECT_EQ(g.rows(), 16);
}

TEST(FlexGridShape, ResizeKeepsCellsAndClampsFixedAndCurrent)
{
    FlexGrid g(5, 3);
    g.setFixedRows(2);
    g.setFixedCols(1);
    g.setText(1, 1, QStringLiteral("keep"));
    ASSERT_TRUE(g.setCurrent(4, 2));

    // Shrinking 5 by 3 to 1 by 1 pulls dependent state inside: two fixed rows become one, and the
    // current cell moves from (4, 2) to (0, 0).
    g.setRows(1);
    g.setCols(1);
    EXPECT_EQ(g.fixedRows(), 1);
    EXPECT_EQ(g.fixedCols(), 1);
    EXPECT_EQ(g.currentRow(), 0);
    EXPECT_EQ(g.currentCol(), 0);

    g.setRows(3);
    g.setCols(3);
    EXPECT_TRUE(g.text(1, 1).isEmpty()) << "cells cut off by a shrink do not come back";
    g.setText(2, 2, QStringLiteral("new"));
    EXPECT_EQ(g.rowTexts(2), (QStringList { QString(), QString(), QStringLiteral("new") }));
}

TEST(FlexGridRows, InsertTakesTextsInColumnOrderAndRemoveShifts)
{
    FlexGrid g(2, 3);
    // Four texts for three columns: the surplus one is dropped and the insert still succeeds. A
    // list that is too short, as in the next insert, leaves the remaining cells empty.
    ASSERT_TRUE(g.insertRow(
        1, { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("extra") }));
    ASSERT_TRUE(g.insertRow(0, { QStringLiteral("first") }));
    ASSERT_TRUE(g.insertRow(g.rows()));
    EXPECT_EQ(g.rows(), 5);
    EXPECT_EQ(g.rowTexts(0), (QStringList { QStringLiteral("first"), QString(), QString() }));
    EXPECT_EQ(g.rowTexts(2), (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));

    // The row holding "a" went in at 1, was pushed to 2 by the insert at 0, and returns to 1 here.
    ASSERT_TRUE(g.removeRow(0));
    EXPECT_EQ(g.rowTexts(1), (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
}

TEST(FlexGridRows, NewestFirstUnderTheHeaderKeepsAtMostTheCap)
{
    FlexGrid g;
    fillWithHeader(g, 0);
    GridSignals s(g);
    for (int i = 1; i <= 150; ++i)
        g.insertBelowHeader({ QString::number(i) }, 100);

    EXPECT_EQ(g.rows(), 101) << "header plus 100 rows";
    EXPECT_EQ(g.text(0, 0), QStringLiteral("流水号"));
    EXPECT_EQ(g.text(1, 0), QStringLiteral("150")) << "newest directly under the header";
    EXPECT_EQ(g.text(100, 0), QStringLiteral("51")) << "the oldest ones fell off the bottom";
    EXPECT_EQ(s.inserted.count(), 150);
    // The first 100 inserts fill the list, and each of the other 50 drops one row.
    EXPECT_EQ(s.removed.count(), 50);
    EXPECT_EQ(s.reset.count(), 0) << "row signals, so a view keeps its place";
    // With the header, a full list has rows 0 to 100. The removal reports row 100, not 101, so the
    // bottom row goes before the new one comes in.
    EXPECT_EQ(s.removed.last().at(0).toInt(), 100);

    // A cap lowered later cuts the list down to it in the same call.
    g.insertBelowHeader({ QStringLiteral("x") }, 10);
    EXPECT_EQ(g.rows(), 11);
    EXPECT_EQ(g.text(1, 0), QStringLiteral("x"));
    // Row 1 holds "x" and row 2 holds 150, so row 10 holds 150 - 8 = 142.
    EXPECT_EQ(g.text(10, 0), QStringLiteral("142"));
}

TEST(FlexGridRows, ClearBelowHeaderKeepsTheHeaderOnly)
{
    FlexGrid g;
    fillWithHeader(g, 7);
    GridSignals s(g);
    g.clearBelowHeader();
    EXPECT_EQ(g.rows(), 1);
    EXPECT_EQ(g.text(0, 0), QStringLiteral("流水号"));
    // All seven rows go in one signal carrying the first and last removed row, 1 and 7, rather
    // than in one signal per row.
    ASSERT_EQ(s.removed.count(), 1);
    EXPECT_EQ(s.removed.first().at(0).toInt(), 1);
    EXPECT_EQ(s.removed.first().at(1).toInt(), 7);

    g.clearBelowHeader(); // nothing below: nothing happens
    EXPECT_EQ(s.total(), 1);
}

TEST(FlexGridRedraw, SuspendedChangesSendOneSummaryAtResume)
{
    struct Case {
        const char* name;
        std::function<void(FlexGrid&)> change;
        // How many signals of each kind are expected once the outer resume has run.
        int cells, reset, format;
    };
    const std::vector<Case> cases = {
        { "cells only",
            [](FlexGrid& g) {
                g.setText(2, 1, QStringLiteral("a"));
                g.setBackColor(4, 0, FlexColor::rgb(9, 9, 9));
            },
            1, 0, 0 },
        { "a row inserted",
            [](FlexGrid& g) {
                // The insert turns the summary into a reset, which also covers this cell change,
                // so no separate cellsChanged is expected.
                g.setText(0, 0, QStringLiteral("a"));
                g.insertRow(1, { QStringLiteral("b") });
            },
            0, 1, 0 },
        { "a row removed", [](FlexGrid& g) { g.removeRow(3); }, 0, 1, 0 },
        { "widths",
            [](FlexGrid& g) {
                g.setColWidth(0, 530);
                g.setColWidth(1, 530);
            },
            0, 0, 1 },
        { "nothing really changed", [](FlexGrid& g) { g.setText(0, 0, QString()); }, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlexGrid g(5, 2);
        GridSignals s(g);
        g.suspendRedraw();
        g.suspendRedraw(); // nested: only the outer resume speaks
        c.change(g);
        g.resumeRedraw();
        EXPECT_EQ(s.total(), 0);
        g.resumeRedraw();
        EXPECT_EQ(s.cells.count(), c.cells);
        EXPECT_EQ(s.reset.count(), c.reset);
        EXPECT_EQ(s.format.count(), c.format);
        // Row signals are not replayed after a suspension; the reset stands in for them.
        EXPECT_EQ(s.inserted.count() + s.removed.count(), 0);
        EXPECT_FALSE(g.redrawSuspended());
    }
}

TEST(FlexGridRedraw, CellSummaryCoversEveryChangedCell)
{
    FlexGrid g(16, 17);
    QSignalSpy cells(&g, &FlexGrid::cellsChanged);
    {
        // The suspension lasts as long as this object, so the summary is sent at the closing
        // brace.
        FlexGrid::RedrawSuspender hold(g);
        g.setText(3, 9, QStringLiteral("a"));
        g.setText(12, 2, QStringLiteral("b"));
        g.setText(7, 16, QStringLiteral("c"));
        EXPECT_EQ(cells.count(), 0);
    }
    // The summary is the smallest rectangle around (3, 9), (12, 2) and (7, 16). Each edge may come
    // from a different cell: top 3 from the first, left 2 and bottom 12 from the second, right 16
    // from the third.
    ASSERT_EQ(cells.count(), 1);
    const QList<QVariant> args = cells.first();
    EXPECT_EQ(args.at(0).toInt(), 3);  // top
    EXPECT_EQ(args.at(1).toInt(), 2);  // left
    EXPECT_EQ(args.at(2).toInt(), 12); // bottom
    EXPECT_EQ(args.at(3).toInt(), 16); // right

    g.resumeRedraw(); // an unmatched resume is harmless
    g.setText(0, 0, QStringLiteral("now"));
    EXPECT_EQ(cells.count(), 2) << "not suspended: every change is told at once";
}

TEST(FlexGridFormat, AlignmentAndColoursResolveForTheViewer)
{
    FlexGrid g(3, 3);
    g.setFixedRows(1);
    g.setColAlignment(0, FlexAlign::Left);
    g.setAllFixedAlignment(FlexAlign::Centre);
    g.setText(1, 1, QStringLiteral("1.50"));
    g.setText(1, 2, QStringLiteral("外线3"));
    // Blanks around a number do not make it text, whereas the digit at the end of the cell above
    // does not make that one a number.
    g.setText(2, 1, QStringLiteral(" 12 "));

    struct Case {
        int row, col;
        FlexAlign expected;
    };
    // Columns 1 and 2 have no alignment of their own, so their body cells are aligned by content;
    // the empty cell (2, 2) goes left like text.
    for (Case c : std::vector<Case> { { 0, 0, FlexAlign::Centre },  // fixed row: the fixed alignment wins
             { 1, 0, FlexAlign::Left }, { 1, 1, FlexAlign::Right }, // general: numbers right
             { 2, 1, FlexAlign::Right }, { 1, 2, FlexAlign::Left }, // general: text left
             { 2, 2, FlexAlign::Left } }) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
        EXPECT_EQ(g.effectiveAlignment(c.row, c.col), c.expected);
    }

    // A body cell shows its own colour if set, else the grid's, and a fixed cell without one shows
    // the fixed colour. Setting none() on (2, 2) therefore brings the grid's colour back.
    g.setGridBackColor(FlexColor::rgb(10, 20, 30));
    g.setGridBackColorFixed(FlexColor::rgb(200, 200, 200));
    g.setBackColor(2, 2, FlexColor::rgb(0, 255, 0));
    EXPECT_EQ(g.effectiveBackColor(0, 1), FlexColor::rgb(200, 200, 200));
    EXPECT_EQ(g.effectiveBackColor(1, 1), FlexColor::rgb(10, 20, 30));
    EXPECT_EQ(g.effectiveBackColor(2, 2), FlexColor::rgb(0, 255, 0));
    g.setBackColor(2, 2, FlexColor::none());
    EXPECT_EQ(g.effectiveBackColor(2, 2), FlexColor::rgb(10, 20, 30));
}

TEST(FlexColor, WindowsStoredColoursReadAsRgb)
{
    // &H00BBGGRR& as the system keeps them.
    EXPECT_EQ(FlexColor::fromBgr(0x00975139), FlexColor::rgb(57, 81, 151));
    // Red sits in the lowest byte: 0x0080FFFF gives red 0xFF, green 0xFF and blue 0x80, which is
    // 128.
    EXPECT_EQ(FlexColor::fromBgr(0x0080FFFF), FlexColor::rgb(255, 255, 128));
    // Stored the other way round from the system's form, with red above blue and 0xFF in the top
    // byte: 57, 81, 151 are 0x39, 0x51, 0x97.
    EXPECT_EQ(FlexColor::rgb(57, 81, 151).argb, 0xFF395197u);
    EXPECT_FALSE(FlexColor::none().isSet());
    EXPECT_TRUE(FlexColor::rgb(0, 0, 0).isSet()) << "black is a colour, not 'unset'";
}
