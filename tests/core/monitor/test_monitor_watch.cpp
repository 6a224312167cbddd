// The traffic watch driven by "91" and "92" status lines, read back from its
// core grids and call overview slots.
#include "app/ConversionError.h"
#include "monitor/TrafficWatch.h"
#include "monitor/WatchColors.h"

#include <gtest/gtest.h>
#include <memory>

using namespace quorvel;
using namespace quorvel::watch;

namespace {

// A "91" line: event code, the two hex port fields and the number digits from
// character 21 on; the characters the watch does not read are "0".
QString line91(const char* event, const char* p1, const char* p2, const char* digits = "")
{
    // Counted from 1, the event is at characters 7-8, P1 at 11-12, P2 at 15-16, and the digits
    // start at 21. A digits argument of 14 characters therefore fills 21 to 34 exactly.
    return QStringLiteral("CC9100") + QLatin1String(event) + QStringLiteral("00") + QLatin1String(p1)
        + QStringLiteral("00") + QLatin1String(p2) + QStringLiteral("0000") + QLatin1String(digits);
}

QString line92(const char* lamp, const char* state)
{
    // The lamp index is at characters 5-6 and the state at 7-8. An index is two hex digits, so
    // "0F" is 15.
    return QStringLiteral("CC92") + QLatin1String(lamp) + QLatin1String(state);
}

constexpr auto Trunks = TrafficWatch::TrunkGrid;
constexpr auto Exts = TrafficWatch::ExtensionGrid;

// One expected cell: grid, zero-based row and column, text and background colour. A case lists
// only the cells it cares about; the others go unchecked.
struct Cell {
    TrafficWatch::Grid grid;
    int row, col;
    const char* text;
    FlexColor colour;
};

// Ports 1, 2, 5 and 0xFF have numbers; every other port has no InsideExt row.
std::unique_ptr<TrafficWatch> makeWatch()
{
    auto w = std::make_unique<TrafficWatch>();
    w->extCodeTable().setCode(1, QStringLiteral("8001"));
    w->extCodeTable().setCode(2, QStringLiteral("8002"));
    // Port 4 is the calling extension of the outgoing call and of the refill after a full
    // overview, where 8004 must appear in the line text.
    w->extCodeTable().setCode(4, QStringLiteral("8004"));
    w->extCodeTable().setCode(5, QStringLiteral("8005"));
    w->extCodeTable().setCode(0xFF, QStringLiteral("8255"));
    return w;
}

// Lines are fed in list order to the same watch, so later lines act on the cells and slots that
// earlier ones left.
void run(TrafficWatch& w, const QStringList& lines)
{
    for (const QString& l : lines)
        w.ShowPortStatus(l);
}

// Compares the effective colour, so a cell that was not painted by itself is checked against the
// colour it shows. The messages name the grid and cell, since one call may check several.
void expectCells(const TrafficWatch& w, const std::vector<Cell>& cells)
{
    for (const Cell& c : cells) {
        const FlexGrid& g = w.grid(c.grid);
        EXPECT_EQ(g.text(c.row, c.col), QString::fromUtf8(c.text))
            << "grid " << c.grid << " cell " << c.row << "," << c.col;
        EXPECT_EQ(g.effectiveBackColor(c.row, c.col), c.colour)
            << "grid " << c.grid << " cell " << c.row << "," << c.col;
    }
}

// "slot:text" of every slot in use, in slot order.
QStringList overview(const TrafficWatch& w)
{
    // Reads both sides of the overview: the slot record says whether a call is in use, the grid
    // cell gives its text. A free slot with text left in its cell fails here, so callers check the
    // clearing of cells too. EXPECT is needed because ASSERT cannot be used in a function that
    // returns a value.
    QStringList out;
    const FlexGrid& g = w.grid(TrafficWatch::OverviewGrid);
    for (int n = 0; n < CallOverview::kSlots; ++n) {
        const bool used = w.callOverview().slot(n).inUse;
        const QString text = g.text(CallOverview::rowOf(n), CallOverview::colOf(n));
        if (used)
            out << QString::number(n) + u':' + text;
        else
            EXPECT_TRUE(text.isEmpty()) << "free slot " << n << " still shows " << text.toStdString();
    }
    return out;
}

} // namespace

TEST(TrafficWatchPorts, EventsPaintTheirCellsAndCallLines)
{
    // The lines run in order on a new watch, then the cells and the whole overview are compared.
    // An empty overview means that no slot is in use, while an empty cell list checks no cells.
    struct Case {
        const char* name;
        QStringList lines;
        std::vector<Cell> cells;
        QStringList overview;
    };
    // Extension port n sits at row n % 16, column n / 16: 0xFF is 255, so row 15, column 15. Trunk
    // fields use the same rule and are labelled one higher: field 0x10 is 16, row 0, column 1,
    // text W17. Event 13 carries the extension in P1 and the trunk in P2; 23 and 24 carry them the
    // other way round. The number ends at the first F, so "123FFF" gives 123.
    const std::vector<Case> cases = {
        { "01 off-hook", { line91("01", "05", "00") }, { { Exts, 5, 0, "8005", kOffHook } }, {} },
        { "00 idle after off-hook", { line91("01", "05", "00"), line91("00", "05", "00") },
            { { Exts, 5, 0, "", kIdle } }, {} },
        { "a port without an InsideExt row: the colour, no text", { line91("01", "07", "00") },
            { { Exts, 7, 0, "", kOffHook } }, {} },
        { "03 rings P2; port 0xFF sits at row 15, column 15", { line91("03", "00", "FF") },
            { { Exts, 15, 15, "8255", kRinging }, { Exts, 0, 0, "", kIdle } }, {} },
        { "lower-case hex", { line91("03", "00", "ff") }, { { Exts, 15, 15, "8255", kRinging } }, {} },
        { "04 internal call", { line91("04", "01", "02") },
            { { Exts, 1, 0, "8001", kTalking }, { Exts, 2, 0, "8002", kTalking } }, { "0:8001 -> 8002" } },
        { "12 trunk field 0 seized shows W1", { line91("12", "00", "00") },
            { { Trunks, 0, 0, "W1", kOffHook } }, {} },
        { "22 trunk 15 at row 15 of column 0, trunk 16 at row 0 of column 1",
            { line91("22", "0F", "00"), line91("22", "10", "00") },
            { { Trunks, 15, 0, "W16", kOffHook }, { Trunks, 0, 1, "W17", kOffHook } }, {} },
        { "13 outgoing call", { line91("13", "01", "02", "123FFF") },
            { { Trunks, 2, 0, "W3", kTalking }, { Exts, 1, 0, "8001", kTalking } },
            { "0:8001 -> 外线3 -> 123" } },
        { "20 trunk idle", { line91("13", "01", "02", "123FFF"), line91("20", "02", "00") },
            { { Trunks, 2, 0, "", kIdle }, { Exts, 1, 0, "8001", kTalking } }, {} },
        { "23 incoming with a caller", { line91("23", "01", "02", "13900001111FFF") },
            { { Trunks, 1, 0, "W2", kRinging }, { Exts, 2, 0, "8002", kRinging } },
            { "0:13900001111 -> 外线2 -> 8002" } },
        { "23 with chars 21-34 all F has no caller part", { line91("23", "01", "02", "FFFFFFFFFFFFFF") },
            { { Trunks, 1, 0, "W2", kRinging } }, { "0:外线2 -> 8002" } },
        { "23 reads the caller from chars 21-34 only", { line91("23", "01", "02", "12FFFFFFFFFFFF99") }, {},
            { "0:12 -> 外线2 -> 8002" } },
        { "24 answered keeps the ringing-time line",
            { line91("23", "01", "02", "FFFFFFFFFFFFFF"), line91("24", "01", "02") },
            { { Trunks, 1, 0, "W2", kTalking }, { Exts, 2, 0, "8002", kTalking } }, { "0:外线2 -> 8002" } },
        { "02, 05 and unknown codes change nothing",
            { line91("02", "01", "02"), line91("05", "01", "02"), line91("99", "01", "02"),
                line91("1A", "01", "02") },
            { { Exts, 1, 0, "", kIdle }, { Exts, 2, 0, "", kIdle }, { Trunks, 1, 0, "", kIdle } }, {} },
    };
    for (const Case& c : cases) {
        // Adds the case name to the message of a failure inside expectCells or overview, which
        // could not otherwise tell which case was running.
        SCOPED_TRACE(c.name);
        auto w = makeWatch();
        run(*w, c.lines);
        expectCells(*w, c.cells);
        EXPECT_EQ(overview(*w), c.overview);
    }
}

TEST(TrafficWatchPorts, IdleReportsFreeTheSlotsThatNameThem)
{
    // Each of these three lines opens a call that takes the lowest free slot, so the order in
    // which a case sends them fixes the slot numbers it expects.
    const QString internal = line91("04", "01", "02");                   // A=1, B=2, no trunk
    const QString outgoing = line91("13", "04", "02", "555F");           // A=4, trunk 2
    const QString incoming = line91("23", "03", "05", "FFFFFFFFFFFFFF"); // B=5, trunk 3
    struct Case {
        const char* name;
        QStringList lines;
        QStringList overview;
    };
    // Slots are not moved up when one is freed. With internal, outgoing and incoming in slots 0, 1
    // and 2, trunk 2 going idle frees slot 1, and the others stay at 0 and 2. An internal call
    // must not count as being on trunk 0, or the idle report for trunk 0 would free it. Extension
    // 2 is B in one call and A in another, so its idle report has to look at both ends of each
    // slot.
    const std::vector<Case> cases = {
        { "extension A idle frees the internal call", { internal, line91("00", "01", "00") }, {} },
        { "extension B idle frees the internal call", { internal, line91("00", "02", "00") }, {} },
        { "extension B idle frees the incoming call (no A)", { incoming, line91("00", "05", "00") }, {} },
        { "extension A idle frees the outgoing call", { outgoing, line91("00", "04", "00") }, {} },
        { "trunk idle frees the outgoing call only",
            { internal, outgoing, incoming, line91("20", "02", "00") },
            { "0:8001 -> 8002", "2:外线4 -> 8005" } },
        { "trunk idle frees the incoming call", { outgoing, incoming, line91("20", "03", "00") },
            { "0:8004 -> 外线3 -> 555" } },
        { "an internal call has no trunk: trunk 0 idle leaves it", { internal, line91("20", "00", "00") },
            { "0:8001 -> 8002" } },
        { "an unrelated extension idle frees nothing", { internal, incoming, line91("00", "07", "00") },
            { "0:8001 -> 8002", "1:外线4 -> 8005" } },
        { "an extension in two calls frees both",
            { internal, line91("04", "02", "05"), incoming, line91("00", "02", "00") },
            { "2:外线4 -> 8005" } },
        { "a freed slot is the next one taken", { internal, outgoing, line91("00", "01", "00"), incoming },
            { "0:外线4 -> 8005", "1:8004 -> 外线3 -> 555" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeWatch();
        run(*w, c.lines);
        EXPECT_EQ(overview(*w), c.overview);
    }
}

TEST(TrafficWatchPorts, ThirtyThreeCallLinesAtMostEachInItsCell)
{
    auto w = makeWatch();
    // The same pair is reported 40 times. Each report takes a slot of its own, with no merging of
    // equal calls, until the 33 slots are used; the last seven add nothing.
    for (int i = 0; i < 40; ++i)
        w->ShowPortStatus(line91("04", "01", "02"));
    EXPECT_EQ(w->callOverview().usedCount(), 33);
    const FlexGrid& g = w->grid(TrafficWatch::OverviewGrid);
    EXPECT_EQ(g.rows(), 11);
    EXPECT_EQ(g.cols(), 3);
    // These are the edges of the column-by-column layout: slot 10 is row 10 of column 0, slot 11
    // is row 0 of column 1, and slot 32 is row 10 of column 2, the last cell.
    for (int n : { 0, 10, 11, 32 })
        EXPECT_EQ(g.text(n % 11, n / 11), QStringLiteral("8001 -> 8002")) << "slot " << n;

    // Once full, a line is dropped; freeing makes room again from slot 0.
    w->ShowPortStatus(line91("00", "02", "00"));
    // Each of the 33 calls has port 2 as its B side, so one idle report empties the whole
    // overview.
    EXPECT_EQ(w->callOverview().usedCount(), 0);
    w->ShowPortStatus(line91("04", "04", "05"));
    EXPECT_EQ(overview(*w), QStringList { QStringLiteral("0:8004 -> 8005") });
}

TEST(TrafficWatchPorts, BadFieldsStopTheLineAndKeepWhatWasPainted)
{
    // Each line must throw. The cells then show how far the line got, since painting done before
    // the bad field is not undone.
    struct Case {
        const char* name;
        QString line;
        std::vector<Cell> cells; // as they stand after the failure
    };
    // In event 13 the trunk in P2 is painted before the extension in P1 is read, so "X1" leaves W3
    // talking at row 2. Event 23 likewise paints trunk 1 before it fails on "0Z". Trunk field 0x20
    // is 32, one past the last trunk, 31; the checks on the cells of trunks 0 and 31 show that it
    // is neither wrapped round nor held at the limit.
    const std::vector<Case> cases = {
        { "P1 not hex", line91("01", "G1", "00"), { { Exts, 0, 0, "", kIdle } } },
        { "P1 with a blank", line91("00", " 1", "00"), {} },
        { "line cut before P2", QStringLiteral("CC910003000100"), {} },
        { "13: trunk painted, then a bad extension field", line91("13", "X1", "02", "123"),
            { { Trunks, 2, 0, "W3", kTalking }, { Exts, 1, 0, "", kIdle } } },
        { "23: trunk painted, then a bad extension field", line91("23", "01", "0Z"),
            { { Trunks, 1, 0, "W2", kRinging } } },
        { "a trunk beyond the 32 of the exchange", line91("22", "20", "00"),
            { { Trunks, 0, 0, "", kIdle }, { Trunks, 15, 1, "", kIdle } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeWatch();
        // The exception reaches the caller of ShowPortStatus, so a caller has to expect
        // ConversionError from a malformed line.
        EXPECT_THROW(w->ShowPortStatus(c.line), ConversionError);
        expectCells(*w, c.cells);
        // The call line is entered only after the fields have been read, so even a line that
        // painted a trunk leaves no slot in use.
        EXPECT_TRUE(overview(*w).isEmpty()) << "no call line from a line that failed";
    }
}

TEST(TrafficWatchLamps, ChannelReportsLightTheFirstEightRowsOfColumn16)
{
    struct Case {
        const char* name;
        QStringList lines;
        std::vector<Cell> cells;
    };
    // A lit lamp shows its index plus one: index 7 gives "8" in row 7. Only state "01" lights it,
    // so "11" after "01" turns it off again. An index from 08 up is dropped without an exception,
    // unlike a field that is not hex. The check on row 0 shows that FF does not light the first
    // lamp.
    const std::vector<Case> cases = {
        { "lamp 0 on", { line92("00", "01") }, { { Exts, 0, 16, "1", kLampOn } } },
        { "lamp 7 on", { line92("07", "01") }, { { Exts, 7, 16, "8", kLampOn } } },
        { "on, then off", { line92("03", "01"), line92("03", "00") }, { { Exts, 3, 16, "", kLampOff } } },
        { "anything but 01 is off", { line92("03", "01"), line92("03", "11") },
            { { Exts, 3, 16, "", kLampOff } } },
        { "index 08 and above ignored", { line92("08", "01"), line92("0F", "01"), line92("FF", "01") },
            { { Exts, 8, 16, "", kLampOff }, { Exts, 15, 16, "", kLampOff },
                { Exts, 0, 16, "", kLampOff } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeWatch();
        for (const QString& l : c.lines)
            w->ShowChannelStatus(l);
        expectCells(*w, c.cells);
    }

    auto w = makeWatch();
    // Sends the indexes 00 to 0F as upper-case hex: 10 becomes "a", then "0a", then "0A". The
    // temporary byte array lives until the call ends, so the pointer from constData stays valid
    // while line92 copies it.
    for (int i = 0; i < 16; ++i)
        w->ShowChannelStatus(
            line92(QByteArray::number(i, 16).rightJustified(2, '0').toUpper().constData(), "01"));
    // Rows 8 to 15 exist in column 16 because the grid has 16 rows for the ports, but they carry
    // no lamp and must keep the off colour.
    for (int row = 8; row < 16; ++row)
        expectCells(*w, { { Exts, row, 16, "", kLampOff } });
    // "Q0" is not hex, and the next line ends before the lamp index. Both throw instead of being
    // ignored like an index that is out of range.
    EXPECT_THROW(w->ShowChannelStatus(line92("Q0", "01")), ConversionError);
    EXPECT_THROW(w->ShowChannelStatus(QStringLiteral("CC92")), ConversionError);
}

TEST(TrafficWatchGrids, LaidOutAsTheWatchShowsThem)
{
    // Nothing is loaded and InitWatchGrids is not called, so the layout checked here comes from
    // constructing the watch.
    TrafficWatch w;
    struct Case {
        TrafficWatch::Grid grid;
        int rows, cols, fixedRows;
        const char* toolTip;
        int width0, rowHeight;
        double points;
    };
    // The extension grid has 16 x 16 cells for ports 0 to 255 and a 17th column for the lamps. The
    // overview's 11 x 3 cells match its 33 slots. The ticket grid starts with its heading row
    // alone, which is why it has one row and one fixed row.
    const std::vector<Case> cases = {
        { TrafficWatch::TrunkGrid, 16, 2, 0, "外线占用状态", 530, 0, 9 },
        { TrafficWatch::ExtensionGrid, 16, 17, 0, "分机占用状态", 665, 220, 7.8 },
        { TrafficWatch::OverviewGrid, 11, 3, 0, "通话概况", 5250, 322, 12 },
        { TrafficWatch::LatestTicketsGrid, 1, 10, 1, "最新接收话单", 2000, 0, 12 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolTip);
        const FlexGrid& g = w.grid(c.grid);
        EXPECT_EQ(g.rows(), c.rows);
        EXPECT_EQ(g.cols(), c.cols);
        EXPECT_EQ(g.fixedRows(), c.fixedRows);
        EXPECT_EQ(g.fixedCols(), 0);
        EXPECT_EQ(g.toolTip(), QString::fromUtf8(c.toolTip));
        EXPECT_EQ(g.colWidth(0), c.width0);
        EXPECT_EQ(g.rowHeight(), c.rowHeight);
        EXPECT_EQ(g.fontName(), QStringLiteral("宋体"));
        EXPECT_DOUBLE_EQ(g.fontPointSize(), c.points);
    }
    const FlexGrid& exts = w.grid(Exts);
    // Column 15 is the last port column and has the common port width; the lamp column beside it
    // is narrower.
    EXPECT_EQ(exts.colWidth(15), 665);
    EXPECT_EQ(exts.colWidth(16), 300);
    // Before any status line, lamp cells and port cells already have different background colours.
    // Column 3 stands in for the port columns.
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(exts.effectiveBackColor(row, 16), kLampOff);
        EXPECT_EQ(exts.effectiveBackColor(row, 3), kIdle);
        EXPECT_EQ(exts.effectiveAlignment(row, 16), FlexAlign::Centre);
    }
    // Row 15 of column 1 is trunk 31, the last one, so the idle colour must reach the far corner
    // of the grid.
    EXPECT_EQ(w.grid(Trunks).effectiveBackColor(15, 1), kIdle);
    EXPECT_EQ(w.grid(TrafficWatch::OverviewGrid).effectiveAlignment(0, 2), FlexAlign::Left);

    const FlexGrid& t = w.grid(TrafficWatch::LatestTicketsGrid);
    EXPECT_EQ(t.rowTexts(0),
        (QStringList {
            "流水号", "主叫", "被叫", "被叫地址", "始话", "时长", "通话费", "服务费", "合计", "费率" }));
    const int widths[] = { 2000, 2000, 4000, 4000, 4000, 2300, 2300, 2300, 2300, 2300 };
    const FlexAlign aligns[] = { FlexAlign::Centre, FlexAlign::Centre, FlexAlign::Left, FlexAlign::Left,
        FlexAlign::Centre, FlexAlign::Centre, FlexAlign::General, FlexAlign::General, FlexAlign::General,
        FlexAlign::General };
    // Column alignment and heading alignment are separate settings: the columns with Left or
    // General alignment still have a centred heading in row 0.
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(t.colWidth(c), widths[c]) << c;
        EXPECT_EQ(t.colAlignment(c), aligns[c]) << c;
        EXPECT_EQ(t.effectiveAlignment(0, c), FlexAlign::Centre) << "header cells centred, column " << c;
    }
}

TEST(TrafficWatchGrids, CellsKeepTheirStateUntilRepainted)
{
    auto w = makeWatch();
    // Event 04 paints ports 1 and 2 as talking, and the lamp line lights index 2, which shows "3".
    // These are the cells that must survive the steps below.
    w->ShowPortStatus(line91("04", "01", "02"));
    w->ShowChannelStatus(line92("02", "01"));
    // Ticket rows and a relaid grid set do not touch the status cells...
    w->latestTickets().insertRow(1, { QStringLiteral("1") });
    expectCells(*w, { { Exts, 1, 0, "8001", kTalking }, { Exts, 2, 16, "3", kLampOn } });
    // ... and a later number for a port shows at its next report only.
    w->extCodeTable().setCode(1, QStringLiteral("6001"));
    // The number was copied into the cell as text when the port was reported. Changing the table
    // alone does not repaint it, so 8001 stays.
    expectCells(*w, { { Exts, 1, 0, "8001", kTalking } });
    // The off-hook report looks the number up again, so the cell now takes 6001 together with the
    // new colour.
    w->ShowPortStatus(line91("01", "01", "00"));
    expectCells(*w, { { Exts, 1, 0, "6001", kOffHook } });
}
