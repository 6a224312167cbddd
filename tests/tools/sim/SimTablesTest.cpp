// The simulator's tables as the program meets them: range reads answered in
// one line with the item's width, extracts laid out as the reports are read,
// set commands echoed and then visible in reads and extracts, and no answer
// to the lines the exchange does not echo.
#include "SimTestExchange.h"
#include "TableKind.h"

#include <gtest/gtest.h>

using namespace quorvel::sim;
using quorvel::sim::test::TestExchange;

namespace {

// Sends command lines to an in-process exchange and checks both sides of it: the reply lines that
// handle() returns and the rows in its store. Set commands change rows, range reads and extracts
// report them, and the maintenance commands put some or all back to their defaults. Most tests set
// values first through echoes(), so a later read depends on the earlier lines of the same
// exchange. Where a line must leave no trace, or cases must not affect each other, a new exchange
// is made. This helper builds the long runs of equal values in the expected answers.
QString repeated(const char* text, int times)
{
    return QString::fromLatin1(text).repeated(times);
}

} // namespace

TEST(SimRangeReads, OneLineForTheWholeRangeInTheItemsWidth)
{
    TestExchange ex;
    ASSERT_TRUE(ex.echoes({
        QStringLiteral("CC2217000512"
                       "34"), // extension password, width 4
        QStringLiteral("CC22180006"
                       "071E01"), // wake-up, width 6
        QStringLiteral("CC22540001"
                       "13912345678FFFFF"), // forward number, width 16
        QStringLiteral("CC22140300051E"),   // talk limit, slot 03 of port 5
        QStringLiteral("CC32100002"
                       "00000A05"), // account balance, width 8
        QStringLiteral("CC32040003"
                       "FF02"), // roaming, width 4
        QStringLiteral("CC42130001"
                       "0102FFFFFFFFFFFFFFFFFFFFFFFFFFFF"), // group call, width 32
        QStringLiteral("CC42110002"
                       "000C"), // day operator, width 4
        QStringLiteral("CC42090001"
                       "05"), // trunk group, width 2
    }));
    struct Case {
        const char* read;
        QStringList answer;
    };
    // An answer holds the item, the first port of the range and then the values side by side, with
    // no port numbers between them. The reader finds a value from its place and the item's width:
    // in the second case 1234 is the second value after port 0004, so it belongs to port 0005.
    const std::vector<Case> cases = {
        { "CC200000000003",
            { "CC2100"
              "0000"
              "8000FFFF"
              "8001FFFF"
              "8002FFFF"
              "8003FFFF" } },
        { "CC201700040006",
            { "CC2117"
              "0004"
              "FFFF"
              "1234"
              "FFFF" } },
        { "CC201800060007",
            { "CC2118"
              "0006"
              "071E01"
              "FFFF00" } },
        { "CC205400010001",
            { "CC2154"
              "0001"
              "13912345678FFFFF" } },
        { "CC200700FF00FF",
            { "CC2107"
              "00FF"
              "01" } },
        { "CC2014030004000500", {} }, // not a read: too long
        { "CC20140300040005",
            { "CC211403"
              "0004"
              "00"
              "1E" } },
        { "CC301000010002",
            { "CC3110"
              "0001"
              "00000000"
              "00000A05" } },
        { "CC300400030003",
            { "CC3104"
              "0003"
              "FF02" } },
        { "CC300100000001",
            { "CC3101"
              "0000"
              "00"
              "00" } },
        { "CC401300010001",
            { "CC4113"
              "0001"
              "0102FFFFFFFFFFFFFFFFFFFFFFFFFFFF" } },
        { "CC401100010002",
            { "CC4111"
              "0001"
              "0000"
              "000C" } },
        { "CC40090000001F",
            { QStringLiteral("CC4109"
                             "0000"
                             "00"
                             "05")
                + repeated("00", 30) } },
    };
    // The reads share one exchange, and the expected answers count on the set commands above.
    for (const Case& c : cases)
        EXPECT_EQ(ex.handle(QLatin1String(c.read)), c.answer) << c.read;
}

TEST(SimRangeReads, TheExchangeDoesNotSplitALongRange)
{
    TestExchange ex;
    struct Case {
        const char* read;
        int width;
    };
    for (const Case& c : std::vector<Case> { { "CC2054000000FF", 16 }, { "CC2000000000FF", 8 },
             { "CC2007000000FF", 2 }, { "CC3010000000FF", 8 }, { "CC40130000001F", 32 } }) {
        const QStringList answer = ex.handle(QLatin1String(c.read));
        ASSERT_EQ(answer.size(), 1) << c.read;
        // The last four digits are the end of the range, and since these ranges start at 0 the
        // count is one more: 00FF gives 256 and 001F gives 32.
        const int count = QString::fromLatin1(c.read).right(4).toInt(nullptr, 16) + 1;
        // The head is ten characters: CC and the line type, two digits of item and four of port.
        // Item 54 thus makes one line of 10 + 256 * 16 = 4106 characters.
        EXPECT_EQ(answer.first().size(), 10 + count * c.width) << c.read;
    }
    // Every port answers to 8000 + port where nothing was set.
    const QString codes = ex.handle(QStringLiteral("CC2000000000FF")).first();
    // The port is hex in the command but decimal in the default number, so port 00FF reports 8255.
    EXPECT_EQ(codes.mid(10 + 8 * 255, 8), QStringLiteral("8255FFFF"));
}

TEST(SimRangeReads, TheTalkLimitItemIsReadSlotBySlot)
{
    TestExchange ex;
    ASSERT_TRUE(ex.echoes({ QStringLiteral("CC22140300051E"), QStringLiteral("CC2214070006FF") }));
    // Without slot digits the read covers the eight slots, and the answer is one line for each, in
    // slot order.
    const QStringList all = ex.handle(QStringLiteral("CC201400050006"));
    ASSERT_EQ(all.size(), 8);
    for (int slot = 0; slot < 8; ++slot) {
        // Each line holds two values, for ports 5 and 6. Slot 3 was set for port 5 and ends in
        // 1E00; slot 7 was set for port 6 and ends in 00FF; the other slots end in 0000.
        const QString expected = QStringLiteral("CC2114")
            + QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0')) + QStringLiteral("0005")
            + (slot == 3 ? QStringLiteral("1E") : QStringLiteral("00"))
            + (slot == 7 ? QStringLiteral("FF") : QStringLiteral("00"));
        EXPECT_EQ(all.at(slot), expected) << slot;
    }
}

TEST(SimRangeReads, AMalformedOrOutOfRangeReadIsNotAnswered)
{
    TestExchange ex;
    // Each read breaks one rule. Extension ports and accounts run from 0 to 255, trunks from 0 to
    // 31.
    for (const char* read : {
             "CC2059000000FF",   // no item 59
             "CC200000000100",   // port 256
             "CC200000050004",   // first after last
             "CC20000000",       // no last port
             "CC2000000G00FF",   // not hex
             "CC2000000000FF00", // too long
             "CC201408000000FF", // no slot 08
             "CC3011000000FF",   // no account item 11
             "CC300000000100",   // account 256
             "CC400900000020",   // trunk 32
             "CC4042000000FF",   // no trunk item 42
             "CC2A000000000F",   // not an item
         })
        EXPECT_TRUE(ex.handle(QLatin1String(read)).isEmpty()) << read;
}

TEST(SimSetCommands, AreEchoedAndThenShowInReadsAndBlocks)
{
    TestExchange ex;
    EXPECT_EQ(ex.handle(QStringLiteral("CC2200000A8123FFFF")),
        QStringList { QStringLiteral("CC2200000A8123FFFF") });
    EXPECT_EQ(ex.handle(QStringLiteral("CC20000009000B")).first(),
        QStringLiteral("CC21000009"
                       "8009FFFF"
                       "8123FFFF"
                       "8011FFFF"));
    // Port 000A in the command is number 10 in the store, and the number comes without its F
    // padding.
    EXPECT_EQ(ex.store.extensionCode(10), QStringLiteral("8123"));

    EXPECT_EQ(ex.handle(QStringLiteral("CC120300C8")), QStringList { QStringLiteral("CC120300C8") });
    // Offset 26 is position 27 of the first block, where item 03 is reported.
    EXPECT_EQ(ex.handle(QStringLiteral("CC16FFFF")).first().mid(26, 4), QStringLiteral("00C8"));

    // An amount added to an extension's deposit balance (item 46) lands in item 45.
    ASSERT_TRUE(ex.echoes({ QStringLiteral("CC22450005"
                                           "00000250"),
        QStringLiteral("CC22460005"
                       "00000A00") }));
    // The last two bytes are whole units and hundredths, each in hex: 02 50 is 2.80, and adding 0A
    // 00, which is 10.00, gives 12.80 or 0C 50. A set command for item 46 adds to the balance and
    // does not replace it.
    EXPECT_EQ(ex.handle(QStringLiteral("CC204500050005")).first(),
        QStringLiteral("CC2145"
                       "0005"
                       "00000C50"));
    ASSERT_TRUE(ex.echoes({ QStringLiteral("CC22460005"
                                           "01000D00") }));
    // A leading 01 marks a negative amount. 12.80 less 13.00 is -0.20, and 20 hundredths are 0x14.
    EXPECT_EQ(ex.handle(QStringLiteral("CC204500050005")).first(),
        QStringLiteral("CC2145"
                       "0005"
                       "01000014"));

    // The clock lines set the clock and are echoed; they are no parameter.
    EXPECT_EQ(ex.handle(QStringLiteral("CC1202140509")), QStringList { QStringLiteral("CC1202140509") });
    EXPECT_EQ(ex.time, QTime(14, 5, 9));
    // In table 12 this test has set item 03 alone, so a count of 1 shows that the clock line left
    // no row behind.
    EXPECT_EQ(ex.store.rowCount(QStringLiteral("12")), 1);
}

TEST(SimSetCommands, ALineTheTableRefusesIsNeitherKeptNorEchoed)
{
    // This exchange receives no line at all and serves as the untouched reference for the
    // comparison below.
    TestExchange ex;
    for (const char* line : {
             "CC2200000A8123FFF", // value one short
             "CC2259000001",      // no item 59
             "CC22000100"
             "8000FFFF",                         // port 256
             "CC22140800051E",                   // no slot 08
             "CC2217000512G4",                   // not hex
             "CC4211002000",                     // trunk 32
             "CC320500010",                      // width 2, not 1
             "CC1203100",                        // count of three digits
             "CC1200123456",                     // the version is not set
             "CC1290",                           // no item 90
             "CC1201",                           // no date
             "CC5207123FFFFFFFFFFFFF",           // no prefix type 07
             "CC52050955",                       // prefix not padded
             "CC5206010012345FFFFFFFFFFF",       // abbreviated position 256
             "CC5407FF",                         // no type 07 to clear
             "CC72001FFFFFFFFFFFFFFF04003C0014", // tariff cut short
             "CC74001FFF",                       // prefix cut short
             "CC99123456",                       // a type without a table
         }) {
        // Each line gets a new exchange, so that a change slipped in by one bad line cannot be
        // blamed on the next.
        TestExchange fresh;
        EXPECT_TRUE(fresh.handle(QLatin1String(line)).isEmpty()) << line;
        // Compares the rows of every table type, not just the one the line names, so a value
        // stored in the wrong table is found as well.
        for (const QString& type : TableKind::types())
            EXPECT_EQ(fresh.store.rows(type), ex.store.rows(type))
                << line << " changed table " << type.toStdString();
    }
}

TEST(SimSetCommands, LinesTheExchangeDoesNotEchoGetNoEcho)
{
    struct Case {
        const char* line;
        QStringList replies;
    };
    const std::vector<Case> cases = {
        { "CC0600", {} },
        { "CC0601", {} },
        { "CC911000", {} },
        { "CC911001", {} },
        { "CC0400", {} },
        { "CC0907", {} },
        { "CC030B02", {} }, // a transfer: no link, no answer
        { "CC030B00", {} },
        { "CC0200", {} },
        { "CC3901", { "CC3901OK" } }, // maintenance: an answer of its own, not the echo
        { "CC3801", { "CC3801OK" } },
        { "CC3802", { "CC3802OK" } },
        { "CC3803", { "CC3803OK" } },
        { "CC3804", { "CC3804OK" } },
        { "CC3805", {} },
        { "CC090907", {} },
    };
    for (const Case& c : cases) {
        // A new exchange for each case keeps a reset or an opened transfer from affecting the
        // lines after it.
        TestExchange ex;
        EXPECT_EQ(ex.handle(QLatin1String(c.line)), c.replies) << c.line;
    }
}

TEST(SimMaintenance, CommandsResetWhatTheySay)
{
    struct Change {
        const char* line;
        const char* type;
        const char* key;
    };
    // One change for each kind of data that a reset may or may not touch. The key is the command
    // without its type and value: CC22 00 000A 8123FFFF gives type 22 and key 00000A. The order
    // matters, because the cases below cut this list by position.
    const std::vector<Change> changes = {
        { "CC2200000A8123FFFF", "22", "00000A" }, // an extension number
        { "CC2207000000", "22", "070000" },       // an extension setting
        { "CC4203000100", "42", "030001" },       // a trunk setting
        { "CC3201000201", "32", "010002" },       // an account setting
        { "CC12030080", "12", "03" },             // a system parameter
        { "CC5205955FFFFFFFFFFFFF", "52", "05955FFFFFFFFFFFFF" },
        { "CC7802000B0A00", "78", "02000B" },
    };
    const TableStore fresh = TableStore::freshExchange();
    // Returns the commands whose row still differs from a fresh exchange, in the order of changes,
    // so the result can be compared directly with a part of that list.
    auto kept = [&](const TestExchange& ex) {
        QStringList still;
        for (const Change& c : changes) {
            if (ex.store.read(QLatin1String(c.type), QLatin1String(c.key))
                != fresh.read(QLatin1String(c.type), QLatin1String(c.key)))
                still << QLatin1String(c.line);
        }
        return still;
    };
    QStringList all;
    for (const Change& c : changes)
        all << QLatin1String(c.line);
    struct Case {
        const char* command;
        QStringList kept; // the changes still in place afterwards
        int ticketsCleared;
    };
    // CC3901 resets every change and CC3801 none. CC3802 clears the tickets and leaves the tables.
    // CC3803 resets the first change, the extension number. CC3804 resets the first four, the
    // extension, trunk and account data, and leaves the system parameter, the prefix and the
    // discount period.
    const std::vector<Case> cases = {
        { "CC3901", {}, 0 },
        { "CC3801", all, 0 },
        { "CC3802", all, 1 },
        { "CC3803", all.mid(1), 0 },
        { "CC3804", all.mid(4), 0 },
    };
    for (const Case& c : cases) {
        TestExchange ex;
        ASSERT_TRUE(ex.echoes(all));
        // Makes sure each change really differs from its default. A value equal to the default
        // would look as if it had been reset.
        ASSERT_EQ(kept(ex), all);
        ex.handle(QLatin1String(c.command));
        EXPECT_EQ(kept(ex), c.kept) << c.command;
        EXPECT_EQ(ex.ticketsCleared, c.ticketsCleared) << c.command;
    }
    TestExchange ex;
    ASSERT_TRUE(ex.echoes(all));
    ex.handle(QStringLiteral("CC3803"));
    EXPECT_EQ(ex.store.extensionCode(10), QStringLiteral("8010"));
    // Setting 07 of port 0 was changed to 00 and is still 00, so CC3803 puts back the numbers but
    // not the other extension settings.
    EXPECT_EQ(ex.handle(QStringLiteral("CC200700000000")).first(), QStringLiteral("CC2107000000"));
}

namespace {

// A field of a "16" line: positions count from 1 over the whole line.
struct BlockField {
    // Counts from 1, as the digit in the line itself does, so block 1 is element 0 of the answer.
    int block;
    int position;
    int width;
    const char* fresh;    // what a fresh exchange reports there
    // Null for a field that cannot be set, which is the case for the two parts of the version. The
    // test that sets parameters skips those rows.
    const char* setLine;  // a set command of the parameter
    const char* afterSet; // what the block then reports there
};

// The fields as the program reads them, one or two per kind of field and
// the ends of every run.
const std::vector<BlockField>& blockFields()
{
    // A block may show fewer digits than the command carries. CC12050002 sets 0002 and the block
    // shows 02; CC120603 sets 03 and the block shows 3. The expected text must have exactly the
    // given width, since it is put in place of the old one.
    static const std::vector<BlockField> fields = {
        { 1, 7, 2, "12", nullptr, nullptr }, // version V12.3456
        { 1, 9, 4, "3456", nullptr, nullptr },
        { 1, 27, 4, "0100", "CC120300C8", "00C8" }, // extension ports
        { 1, 31, 4, "0100", "CC12040030", "0030" }, // accounts
        { 1, 37, 2, "20", "CC12050002", "02" },     // trunks: the low byte
        { 1, 40, 1, "1", "CC120603", "3" },
        { 1, 42, 1, "4", "CC120705", "5" }, // extension number length
        { 1, 43, 2, "FF", "CC1208CF", "CF" },
        { 1, 45, 2, "FF", "CC12091F", "1F" },
        { 2, 8, 1, "0", "CC121002", "2" }, // service mode
        { 2, 13, 2, "01", "CC121332", "32" },
        { 2, 21, 2, "01", "CC121714", "14" },
        { 2, 24, 1, "0", "CC121801", "1" },
        { 2, 26, 1, "0", "CC121901", "1" },
        { 2, 27, 2, "01", "CC122007", "07" },
        { 3, 7, 2, "00", "CC1221AA", "AA" },
        { 3, 25, 2, "01", "CC1230FE", "FE" },
        { 4, 7, 4, "FFFF", "CC12330005", "0005" },
        { 4, 43, 4, "FFFF", "CC12420010", "0010" },
        { 4, 48, 1, "0", "CC124301", "1" },
        { 4, 50, 1, "0", "CC124401", "1" }, // self-recorded voice
        { 4, 53, 2, "FF", "CC124605", "05" },
        { 4, 57, 2, "02", "CC12481E", "1E" },
        { 4, 59, 2, "01", "CC124963", "63" },
        { 4, 67, 2, "02", "CC125363", "63" },
        { 4, 70, 1, "0", "CC125401", "1" },
        { 5, 8, 1, "0", "CC125501", "1" },
        { 5, 38, 1, "0", "CC127001", "1" },
        { 6, 7, 6, "FFFFFF", "CC1271123BCF", "123BCF" },
        { 6, 19, 6, "FFFFFF", "CC1273B9FFFF", "B9FFFF" },
        { 6, 25, 2, "00", "CC1274FF", "FF" },
        { 7, 7, 4, "FFFF", "CC12750001", "0001" },
        { 7, 39, 4, "FFFF", "CC128300FF", "00FF" },
        { 8, 15, 2, "00", "CC128807", "07" },
        { 8, 18, 1, "0", "CC128901", "1" },
    };
    return fields;
}

} // namespace

TEST(SimSystemParameters, TheExtractIsEightBlocksInTheirLayout)
{
    TestExchange ex;
    const QStringList blocks = ex.handle(QStringLiteral("CC16FFFF"));
    ASSERT_EQ(blocks.size(), 8);
    // Each block reaches its last field read, no further.
    const int lengths[8] = { 46, 28, 26, 70, 38, 26, 42, 18 };
    // Each length is the end of the last field in that block: in block 1 it starts at position 45
    // and is 2 wide, which gives 46.
    for (int b = 1; b <= 8; ++b) {
        const QString& line = blocks.at(b - 1);
        EXPECT_TRUE(line.startsWith(QStringLiteral("CC16"))) << line.toStdString();
        EXPECT_EQ(line.mid(5, 1), QString::number(b));
        EXPECT_EQ(line.size(), lengths[b - 1]) << "block " << b;
    }
    // Positions count from 1 and mid() from 0, hence the - 1.
    for (const BlockField& f : blockFields())
        EXPECT_EQ(blocks.at(f.block - 1).mid(f.position - 1, f.width), QLatin1String(f.fresh))
            << "block " << f.block << " position " << f.position;
    // The two extension references items 31 and 32 are in no block.
    ASSERT_TRUE(ex.echoes({ QStringLiteral("CC123105"), QStringLiteral("CC123206") }));
    // Both commands are echoed, so they were accepted, yet none of the eight blocks changes.
    EXPECT_EQ(ex.handle(QStringLiteral("CC16FFFF")), blocks);
}

TEST(SimSystemParameters, ASetParameterShowsInItsBlockAndNowhereElse)
{
    for (const BlockField& f : blockFields()) {
        if (!f.setLine)
            continue;
        TestExchange ex;
        const QStringList before = ex.handle(QStringLiteral("CC16FFFF"));
        ASSERT_EQ(ex.handle(QLatin1String(f.setLine)), QStringList { QLatin1String(f.setLine) });
        QStringList expected = before;
        // Takes the answer from before the command and changes one field in it. Comparing all
        // eight blocks with that also finds a value that shows up in a second place or shifts the
        // rest of a line.
        expected[f.block - 1].replace(f.position - 1, f.width, QLatin1String(f.afterSet));
        EXPECT_EQ(ex.handle(QStringLiteral("CC16FFFF")), expected) << f.setLine;
    }
}

TEST(SimSystemParameters, OnlyTheFullExtractIsAnswered)
{
    TestExchange ex;
    // The line has to be exactly CC16FFFF: another value, a shorter line and a longer one are all
    // left without an answer.
    for (const char* line : { "CC16FFFE", "CC1601", "CC16FFFFFF" })
        EXPECT_TRUE(ex.handle(QLatin1String(line)).isEmpty()) << line;
}

TEST(SimPrefixLists, ExtractsReportTheListsTypeByType)
{
    TestExchange ex;
    EXPECT_TRUE(ex.handle(QStringLiteral("CC51FFFF")).isEmpty()) << "a fresh exchange has no prefixes";
    // The types are deliberately out of order, and so are the two positions of type 06, so that
    // the order of the extract cannot come from the order of adding alone.
    const QStringList adds = {
        QStringLiteral("CC5205955FFFFFFFFFFFFF"),
        QStringLiteral("CC5201123FFFFFFFFFFFFF"),
        QStringLiteral("CC520600029876543FFFFFFFFF"),
        QStringLiteral("CC52050110FFFFFFFFFFFF"),
        QStringLiteral("CC520600001234FFFFFFFFFFFF"),
    };
    ASSERT_TRUE(ex.echoes(adds));
    // The repeated line is still echoed; the extract below shows it just once.
    ASSERT_TRUE(ex.echoes({ adds.at(0) })) << "adding a prefix again changes nothing";
    // The types come in rising order, and the lines look like the commands that set them. Within
    // type 06 position 0000 comes before 0002, although it was added later. Within type 05 the
    // prefixes keep the order they were added in, 955 before 0110.
    EXPECT_EQ(ex.handle(QStringLiteral("CC51FFFF")),
        (QStringList { adds.at(1), adds.at(0), adds.at(3), adds.at(4), adds.at(2) }));
    // The digits after CC51 are a type followed by FF, or FFFF for the whole set of lists.
    EXPECT_EQ(ex.handle(QStringLiteral("CC5105FF")), (QStringList { adds.at(0), adds.at(3) }));
    EXPECT_EQ(ex.handle(QStringLiteral("CC5106FF")), (QStringList { adds.at(4), adds.at(2) }));
    EXPECT_TRUE(ex.handle(QStringLiteral("CC5103FF")).isEmpty());
    for (const char* bad : { "CC5107FF", "CC5105", "CC51FFFE" })
        EXPECT_TRUE(ex.handle(QLatin1String(bad)).isEmpty()) << bad;

    ASSERT_TRUE(ex.echoes({ QStringLiteral("CC5405FF") }));
    // Clearing type 05 removes both of its prefixes and leaves types 01 and 06 as they were.
    EXPECT_EQ(ex.handle(QStringLiteral("CC51FFFF")), (QStringList { adds.at(1), adds.at(4), adds.at(2) }));
    ASSERT_TRUE(ex.echoes({ QStringLiteral("CC54FFFF") }));
    EXPECT_TRUE(ex.handle(QStringLiteral("CC51FFFF")).isEmpty());
}

TEST(SimRateTable, TheExtractReportsTheRowsInTableOrder)
{
    TestExchange ex;
    // A fresh exchange: the five default prefixes.
    const QStringList defaults = {
        QStringLiteral("CC72"
                       "00"
                       "00FFFFFFFFFFFFFF"
                       "00"
                       "00"
                       "3C"
                       "0800"
                       "3C"
                       "0800"
                       "0000"
                       "0000"),
        QStringLiteral("CC72"
                       "00"
                       "0FFFFFFFFFFFFFFF"
                       "01"
                       "00"
                       "3C"
                       "001E"
                       "3C"
                       "001E"
                       "0000"
                       "0000"),
        QStringLiteral("CC72"
                       "00"
                       "1FFFFFFFFFFFFFFF"
                       "04"
                       "00"
                       "3C"
                       "0014"
                       "3C"
                       "0014"
                       "0000"
                       "0000"),
        QStringLiteral("CC72"
                       "00"
                       "9FFFFFFFFFFFFFFF"
                       "02"
                       "00"
                       "3C"
                       "001E"
                       "3C"
                       "001E"
                       "0000"
                       "0000"),
        QStringLiteral("CC72"
                       "00"
                       "8FFFFFFFFFFFFFFF"
                       "03"
                       "00"
                       "B4"
                       "0016"
                       "3C"
                       "000B"
                       "0000"
                       "0000"),
    };
    EXPECT_EQ(ex.handle(QStringLiteral("CC7000FF")), defaults);
    // After CC72 come 2 digits, the prefix padded with F to 16, and 24 digits of tariff: 4 + 2 +
    // 16 + 24 = 46.
    for (const QString& line : defaults)
        EXPECT_EQ(line.size(), 46);

    const QString added = QStringLiteral("CC72"
                                         "00"
                                         "0571FFFFFFFFFFFF"
                                         "01"
                                         "0A"
                                         "3C"
                                         "0050"
                                         "3C"
                                         "0030"
                                         "0000"
                                         "0000");
    const QString changed = QStringLiteral("CC72"
                                           "00"
                                           "0FFFFFFFFFFFFFFF"
                                           "01"
                                           "00"
                                           "3C"
                                           "0032"
                                           "3C"
                                           "0032"
                                           "0000"
                                           "0000");
    // The first line brings a new prefix. The second has the prefix of the second default row and
    // other tariff digits.
    ASSERT_TRUE(ex.echoes({ added, changed }));
    QStringList expected = defaults;
    // A row is found by its prefix, so the changed tariff replaces the old one in its place, while
    // the new prefix goes to the end.
    expected[1] = changed;
    expected << added;
    EXPECT_EQ(ex.handle(QStringLiteral("CC7000FF")), expected);

    // A row can be deleted with its complete line under CC74, as here, or with just the two digits
    // and the prefix, as in the next command. mid(4) drops the CC72.
    const QString deleted = QStringLiteral("CC74") + defaults.at(2).mid(4);
    ASSERT_TRUE(ex.echoes({ deleted,
        QStringLiteral("CC74"
                       "00"
                       "0571FFFFFFFFFFFF") }));
    // The added row is still last after this removal, so removeLast() takes out the right one.
    expected.removeAt(2);
    expected.removeLast();
    EXPECT_EQ(ex.handle(QStringLiteral("CC7000FF")), expected);
    // The rows here all carry 00 after CC72, so asking for 01 finds nothing.
    EXPECT_TRUE(ex.handle(QStringLiteral("CC7001FF")).isEmpty());
}

TEST(SimTableStore, RowsListEveryRowAFreshExchangeHolds)
{
    const TableStore store = TableStore::freshExchange();
    struct Case {
        const char* type;
        size_t rows;
        const char* firstKey;
        const char* firstValue;
    };
    // Unlike an extract, rows() also lists values that were never set, so the sizes follow from
    // items times ports. Table 22 has 59 items, and item 14 adds seven more slots: 66 * 256 =
    // 16896 rows. Table 12 has the version and 87 items, which makes 88. Prefixes have no
    // defaults, so table 52 is empty and gives no first row to compare.
    const std::vector<Case> cases = {
        { "12", 88, "00", "123456" },                   // the version and items 03-89
        { "22", (59 + 7) * 256, "000000", "8000FFFF" }, // item 14 has eight slots
        { "32", 11 * 256, "000000", "00" },
        { "42", 42 * 32, "000000", "00" },
        { "17", 2 * 12, "010000", "FFFF" },
        { "78", 13 * 12, "010000", "00" },
        { "52", 0, nullptr, nullptr },
        { "72", 5, "0000FFFFFFFFFFFFFF", "00003C08003C080000000000" },
    };
    for (const Case& c : cases) {
        const auto rows = store.rows(QLatin1String(c.type));
        // A fatal check, because front() below must not be called on an empty list when a table
        // has lost its rows.
        ASSERT_EQ(rows.size(), c.rows) << c.type;
        // Null stands for the table that is expected to be empty, where there is no front row to
        // look at.
        if (c.firstKey) {
            EXPECT_EQ(rows.front().first, QLatin1String(c.firstKey)) << c.type;
            EXPECT_EQ(rows.front().second, QLatin1String(c.firstValue)) << c.type;
        }
    }
}
