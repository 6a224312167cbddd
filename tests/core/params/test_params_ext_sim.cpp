// Table 2 against the built quorvel-sim over loopback TCP: a toggle shows
// only after the exchange echoes it, an unanswered command leaves the cell
// and InsideExt as they were, and a range read of all 256 ports of each
// item width brings every port's value into InsideExt and ExtCodeByPort.
#include "Programs.h"
#include "Session.h"
#include "SimSessionFixture.h"
#include "app/Clock.h"
#include "app/Conversions.h"
#include "link/JobRunner.h"
#include "link/LinkTransport.h"
#include "link/RangeRead.h"
#include "monitor/TrafficWatch.h"
#include "params/ExtItems.h"
#include "params/ExtTable.h"

#include <gtest/gtest.h>
#include <map>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Runs the extension table against a live simulator and compares three copies of each value: the
// grid cell, the InsideExt row and the simulator's own table. Commands to the simulator delay or
// swallow its answers, or set values on its side alone. readAll() then fetches a whole item
// through the session's link, after which the store must match a snapshot from simTable(). SetUp()
// must have shown the table before a test uses the grid or the editor.
class ExtensionsAgainstTheSimulator : public SessionAgainstTheSimulator {
protected:
    void SetUp() override
    {
        SessionAgainstTheSimulator::SetUp();
        // A failed ASSERT in the base SetUp() returns only from that function, so without this
        // check the code would go on with a session that may not exist.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(editor->showTable(ExtTable::kNumber));
    }

    // A missing row or value comes back as an empty string, so a comparison fails instead of
    // crashing.
    QString value(int port, const QString& column)
    {
        return db::readValue(session->databases().switchDb(), QStringLiteral("InsideExt"),
            QStringLiteral("CsIndex"), port, column)
            .value_or(QVariant())
            .toString();
    }
    // The exchange's copy of the extension table: key -> value.
    std::map<QString, QString> simTable()
    {
        return SessionAgainstTheSimulator::simTable(QStringLiteral("22"));
    }
    // Reads one item of every port (one slot for item 14) through the
    // table's "21" handler; true when every chunk was answered.
    bool readAll(int item, const QString& slot = {})
    {
        RangeRead read;
        read.code = QStringLiteral("CC20");
        read.item = item;
        read.last = 255;
        // The width belongs to the item and tells the read how long each port's value is in an
        // answer.
        read.width = ext::ExtItemWidth(item);
        if (!slot.isEmpty())
            read.slots = { slot };
        // Empty means still running; once the job ends it holds true, or false if a chunk stayed
        // unanswered.
        std::optional<bool> whole;
        LinkJob job = read.steps({}, [&whole](bool w) { whole = w; });
        // start() gives back something that tests true when the job was not accepted, hence the
        // inverted result.
        if (session->link().jobs().start(std::move(job)))
            return false;
        return waitFor([&] { return whole.has_value(); }, 120000) && *whole;
    }
};

} // namespace

TEST_F(ExtensionsAgainstTheSimulator, AToggleChangesTheCellAndInsideExtOnlyAfterItsEcho)
{
    ASSERT_EQ(grid().text(6, 11), "-");
    // The delay keeps the echo back long enough for the checks on "…" and on the unchanged store
    // to run first.
    sim.command(QStringLiteral("delay 1"));
    ASSERT_TRUE(grid().setCurrent(6, 11));
    editor->doubleClick();
    EXPECT_EQ(grid().text(6, 11), "…");
    EXPECT_EQ(value(5, "CsGradeCommOnly"), "0") << "nothing stored before the echo";
    ASSERT_TRUE(cellBecomes(6, 11, "√"));
    EXPECT_EQ(value(5, "CsGradeCommOnly"), "1");
    // The key is the item followed by the port in four hex digits: 09 and 0005.
    EXPECT_EQ(simTable()["090005"], "01");

    sim.command(QStringLiteral("delay 0"));
    ASSERT_TRUE(grid().setCurrent(6, 11));
    editor->doubleClick();
    ASSERT_TRUE(cellBecomes(6, 11, "-"));
    EXPECT_EQ(value(5, "CsGradeCommOnly"), "0");
}

TEST_F(ExtensionsAgainstTheSimulator, AnUnansweredCommandChangesNeitherAndTheCellGetsItsOldTextBack)
{
    // Shortens the wait for the echo, so the cell gets its old text back early in the test.
    editor->setPendingTimeoutMs(1500);
    // Stays on to the end of the test, so the switch at port 3 below goes unanswered too.
    sim.command(QStringLiteral("swallow CC22 on"));
    ASSERT_TRUE(grid().setCurrent(11, 1));
    ASSERT_EQ(editor->doubleClick(), CellOutcome::EditBox);
    editor->commitEdit(QStringLiteral("7123"));
    EXPECT_EQ(grid().text(11, 1), "…");
    ASSERT_TRUE(cellBecomes(11, 1, "8010"));
    EXPECT_EQ(value(10, "CsCode"), "8010");
    EXPECT_EQ(session->watch().extCodes().codeOf(10), "8010");

    ASSERT_TRUE(grid().setCurrent(4, 9));
    editor->doubleClick();
    ASSERT_TRUE(cellBecomes(4, 9, "√"));
    EXPECT_EQ(value(3, "CsShowCall"), "1");
}

TEST_F(ExtensionsAgainstTheSimulator, ARangeReadOfAllPortsArrivesWholeForEveryWidth)
{
    // Values of every width that differ by port, on the exchange only.
    for (int port : { 0, 1, 63, 127, 200, 255 }) {
        const QString p = QStringLiteral("00") + ByteToHex(port);
        // Builds one line per item with the port inside the value. Port 200 gets the number 7200
        // with four F, 12C8, 071EC8, 139200 with ten F, C8 in slot 03, and 0000C805, which is 200
        // yuan 5 fen.
        for (const QString& line :
            QStringList { QStringLiteral("CC2200") + p + PadWithF(QString::number(7000 + port), 8),
                QStringLiteral("CC2217") + p + QStringLiteral("12") + ByteToHex(port),
                QStringLiteral("CC2218") + p + QStringLiteral("071E") + ByteToHex(port),
                QStringLiteral("CC2254") + p + PadWithF(QStringLiteral("139") + QString::number(port), 16),
                QStringLiteral("CC2207") + p + QStringLiteral("00"),
                QStringLiteral("CC221403") + p + ByteToHex(port),
                QStringLiteral("CC2245") + p + QStringLiteral("00") + WordToHex(port)
                    + QStringLiteral("05") })
            sim.command(QStringLiteral("apply ") + line);
    }
    for (int item : { 0, 17, 18, 54, 7, 45 })
        ASSERT_TRUE(readAll(item)) << "item " << item;
    // Item 14 has to be read one slot at a time, so it cannot join the loop.
    ASSERT_TRUE(readAll(14, QStringLiteral("03")));

    const auto exchange = simTable();
    // The slot, if given, stands between item and port: slot 03 of port 200 is "140300C8". at()
    // throws on a key the simulator lacks, so a missing value cannot pass as an empty one.
    auto onExchange = [&](int item, int port, const QString& slot = {}) {
        return exchange.at(
            QString::number(item).rightJustified(2, QLatin1Char('0')) + slot + WordToHex(port));
    };
    for (int port = 0; port < 256; ++port) {
        EXPECT_EQ(value(port, "CsCode"), ext::StoredNumber(onExchange(0, port))) << port;
        EXPECT_EQ(session->watch().extCodes().codeOf(port), ext::StoredNumber(onExchange(0, port))) << port;
        EXPECT_EQ(value(port, "CsPass"), onExchange(17, port)) << port;
        // One value of the exchange is split over two columns here: four digits of time and two of
        // count.
        EXPECT_EQ(value(port, "CsWakeTime") + value(port, "CsWakeType"), onExchange(18, port)) << port;
        EXPECT_EQ(value(port, "CsTransNumber1"), ext::StoredNumber(onExchange(54, port))) << port;
        EXPECT_EQ(value(port, "CsShowCall"), onExchange(7, port)) << port;
        EXPECT_EQ(value(port, "CsFore").toLongLong(), ext::MoneyHexToMoney(onExchange(45, port)).units)
            << port;
        // Slot 3 is the fourth pair of the string, hence offset 6.
        EXPECT_EQ(value(port, "CsCallLimit").mid(6, 2), onExchange(14, port, QStringLiteral("03"))) << port;
    }
    EXPECT_EQ(value(200, "CsCode"), "7200");
    EXPECT_EQ(value(255, "CsFore").toLongLong(), Money::fromYuanFen(255, 5).units);
    EXPECT_EQ(grid().text(64, 1), "7063") << "port 63, the last in service";
    EXPECT_EQ(grid().text(64, 22), "63");
    // One heading row and 64 ports in service; the other ports are stored but not shown.
    EXPECT_EQ(grid().rows(), 65);
}
