// The batch engines of the port tables (extensions, trunks, accounts) over
// the parameter editor and a link in memory: what each mode sends, in which
// order and form, what it marks, what it does when the exchange does not
// confirm, when the operator interrupts it or when the link drops, and the
// encoders of stored and chosen values.
#include "ExtTestSupport.h"
#include "FakeTransport.h"
#include "ParamTestSupport.h"
#include "PortTableRig.h"
#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "db/SqlValues.h"
#include "monitor/ExtCodeTable.h"
#include "params/AccItems.h"
#include "params/AccTable.h"
#include "params/ExtReports.h"
#include "params/ExtTable.h"
#include "params/PortBatch.h"
#include "params/PortBatchEncoders.h"
#include "params/TrkTable.h"

#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The three port tables over one database (64 extension rows with the
// values initdb writes, 32 trunks, 256 accounts), and a link over a
// transport in memory whose exchange answers by a rule; the test plays the
// ticks on a clock that only moves when it says so.
class BatchRig {
public:
    // The exchange's answers to one line written: lines it sends back.
    using Rule = std::function<QStringList(const QString& written)>;

    // Brings the link up by hand: it is started over the fake transport, its receiver and
    // supervisor are stopped, what starting it queued is cleared, and one supervisor tick after
    // markAlive() makes LinkUp() true. Clearing the queue keeps start-up lines out of the lists
    // the tests compare. The table named by shown is displayed last, since the engines run on the
    // table the editor has open.
    explicit BatchRig(int shown = ExtTable::kNumber)
        : m_db(database())
    {
        counts.ExtPortCount = 64;
        counts.AccountCount = 16;
        counts.TrunkCount = 8;
        counts.ExtCodeLength = 4;
        LoadExtCodeTable(m_db, codes);
        // The context keeps the addresses of counts and codes, and the lambdas below capture this,
        // so a BatchRig has to stay where it was built.
        context.counts = &counts;
        context.extCodes = &codes;
        context.setExtCode = [this](int port, const QString& code) { codes.setCode(port, code); };
        ParamTableRegistry r;
        r.add(std::make_unique<ExtTable>(context));
        r.add(std::make_unique<TrkTable>(context));
        r.add(std::make_unique<AccTable>(context));
        rig = std::make_unique<ParamRig>(std::move(r), m_db);
        rig->editor.setContext(context);
        rig->settings.write(key::LinkType, 1);
        rig->settings.write(key::LinkHost, QStringLiteral("127.0.0.1"));
        rig->settings.write(key::LinkTcpPort, 5000);
        auto t = std::make_unique<FakeTransport>();
        // The raw pointer is taken before ownership moves to the link; it is valid only as long as
        // the link keeps this transport.
        fake = t.get();
        rig->link.start(std::move(t));
        // From here on run() plays the ticks, so the number and order of lines depend on the test
        // clock and not on real time.
        rig->link.receiver().stop();
        rig->link.supervisor().stop();
        rig->link.clearSendQueue();
        rig->link.supervisor().markAlive();
        rig->link.supervisor().tick();
        EXPECT_TRUE(rig->link.LinkUp());
        QObject::connect(&rig->link.jobs(), &JobRunner::progress, [this](int done, int total) {
            progress.push_back({ done, total });
        });
        rule = echoEverySet();
        EXPECT_TRUE(rig->editor.showTable(shown));
    }

    // Static because it runs in the member initializer list, before the constructor body has set
    // anything up. The extension rows are deleted and inserted again so that exactly ports 0 to 63
    // exist; tests rely on the values put in, for example code 8013 at port 13.
    static QSqlDatabase database()
    {
        QSqlDatabase db = portTablesDatabase();
        QSqlQuery q(db);
        q.exec(QStringLiteral("DELETE FROM InsideExt"));
        for (int port = 0; port < 64; ++port)
            insertExtensionRow(db, port);
        return db;
    }

    // Echoes every set command; answers every range read with "01" (or the
    // item's width of "0") for every port asked for.
    static Rule echoEverySet()
    {
        // Set commands of the extensions (CC22), accounts (CC32) and trunks (CC42) come back
        // unchanged, which is what confirms them. Brackets and CC0400 fall through to the empty
        // answer.
        return [](const QString& line) -> QStringList {
            if (line.startsWith(QLatin1String("CC22")) || line.startsWith(QLatin1String("CC32"))
                || line.startsWith(QLatin1String("CC42")))
                return { line };
            // A range read is 14 characters: type (4), item (2), first port (4) and last port (4),
            // the ports in hex.
            if (line.size() == 14
                && (line.startsWith(QLatin1String("CC20")) || line.startsWith(QLatin1String("CC30"))
                    || line.startsWith(QLatin1String("CC40")))) {
                const int first = HexToLong(line.mid(6, 4));
                const int last = HexToLong(line.mid(10, 4));
                // The two digits of the type are read as decimal and raised by one, so CC20 is
                // answered by CC21. For CC20030000000F the answer is CC21030000 followed by "01"
                // sixteen times, one for each of ports 0 to 15.
                const QString type = QStringLiteral("CC") + QString::number(line.mid(2, 2).toInt() + 1);
                return { type + line.mid(4, 2) + WordToHex(first)
                    + QStringLiteral("01").repeated(last - first + 1) };
            }
            return {};
        };
    }

    // Moves the clock on 10 ms at a time, playing the send and receive
    // ticks every 50 ms and the exchange's answers (they arrive on the next
    // receive tick).
    void run(qint64 ms)
    {
        // Jobs are polled at each 10 ms step, the link only when the clock stands at a multiple of
        // 50. The test is on the clock and not on t, so many calls of run(10) give the same ticks
        // as one long call.
        for (qint64 t = 0; t < ms; t += 10) {
            rig->clock.advanceMs(10);
            if (rig->clock.monotonicMs() % 50 == 0) {
                rig->link.sendQueue().tick();
                // m_seen walks through the transport's writes, so each line is recorded and
                // answered once. The last byte, the line terminator, is cut off here and put back
                // as '\r' on the answers.
                while (m_seen < fake->writes.size()) {
                    const QString line = QString::fromLatin1(fake->writes[m_seen++]).chopped(1);
                    // This line is neither recorded nor answered, so it may turn up between the
                    // commands of a batch without upsetting the expected lists.
                    if (line == QLatin1String("CC0909"))
                        continue;
                    written << line;
                    // The rule is asked only while the transport is connected; a line written at
                    // any other moment is still recorded but gets no answer.
                    if (rule && fake->state() == LinkTransport::State::Connected)
                        for (const QString& answer : rule(line))
                            fake->deliver(answer.toLatin1() + '\r');
                }
                // The receiver ticks after the answers were delivered, so a command and its echo
                // can be handled within the same 50 ms step.
                rig->link.receiver().tick();
                if (alive)
                    rig->link.supervisor().markAlive();
            }
            rig->link.jobs().poll();
        }
    }
    // Runs until no job is busy. The bound, ten minutes of test clock, keeps a batch that hangs
    // from looping for ever; a test that must know the batch really ended has to check busy()
    // itself. The 200 ms afterwards give the link four more ticks for lines and answers still on
    // their way.
    void runToEnd(qint64 boundMs = 600000)
    {
        for (qint64 t = 0; t < boundMs && rig->link.jobs().busy(); t += 10)
            run(10);
        run(200);
    }

    // Reads the stored value from the database, so a test can tell a written row from a grid cell
    // that merely shows the new text.
    QString ext(int port, const char* column) const
    {
        return rig->value(QStringLiteral("InsideExt"), port, QString::fromLatin1(column));
    }
    // The lines written without the brackets, which begin with CC06 or CC911. Repeats stay in, and
    // so does the CC0400 that ends a read.
    QStringList sets() const
    {
        QStringList out;
        for (const QString& l : written)
            if (!l.startsWith(QLatin1String("CC06")) && !l.startsWith(QLatin1String("CC911")))
                out << l;
        return out;
    }
    FlexGrid& grid() { return rig->grid(); }
    ParamTableHost& host() { return rig->editor; }
    QStringList notices() const
    {
        QStringList out;
        for (const auto& m : rig->ui.notices)
            out << m.text;
        return out;
    }

    // counts, codes and context are declared before rig and so are destroyed after it; the tables
    // in rig were built from a context that points to the first two.
    PortCounts counts;
    ExtCodeTable codes;
    ParamTableContext context;
    std::unique_ptr<ParamRig> rig;
    FakeTransport* fake = nullptr;
    // Looked up for each line written, so a test may replace it after construction and before it
    // starts a batch.
    Rule rule;
    // While true, run() marks the link alive at every receive tick; false lets the supervisor see
    // silence.
    bool alive = true;
    // Every recorded line in the order written, with brackets and repeated attempts. A test may
    // clear it between two batches.
    QStringList written;
    std::vector<std::pair<int, int>> progress;

private:
    QSqlDatabase m_db;
    // Index of the next transport write to look at. It does not go back when a test clears
    // written, so old lines are not replayed.
    qsizetype m_seen = 0;
};

// Builds a choice for ports first to last, both included. An entry starts with two digits for the
// item; in "Unified" mode the value follows, so "0612" is item 06 with value 12, while "Read" and
// "Replace" entries are the item alone. depositSum keeps its default, and a test that needs it
// sets it afterwards.
PortBatchChoice choice(const char* mode, QStringList entries, int first, int last)
{
    PortBatchChoice c;
    c.sMode = QString::fromLatin1(mode);
    c.colContent = std::move(entries);
    c.nStart = first;
    c.nEnd = last;
    return c;
}

// The brackets nest: what is opened first is closed last, so kClose names the same two commands in
// reverse order. Both are compared as whole lists, so their order counts.
const QStringList kOpen { QStringLiteral("CC0600"), QStringLiteral("CC911000") };
const QStringList kClose { QStringLiteral("CC911001"), QStringLiteral("CC0601") };

} // namespace

// Checks the encoders alone, without a rig. They must refuse a bad value by throwing, since a
// wrong string would go out as a valid-looking command.
TEST(PortBatchEncoders, StoredAndChosenValuesBecomeTheValueOfTheSetCommand)
{
    struct Case {
        char table; // 'e' extensions, 't' trunks
        int item;
        const char* value;
        const char* wire; // nullptr: refused
    };
    // Number-like values turn from decimal to hex ("12" of item 6 becomes 0C), while values
    // already in hex pass as they are ("1E" of item 14). Amounts are a sign byte, two bytes of
    // yuan and one of fen: 10.05 gives 00 000A 05 and -1.05 gives 01 0001 05. Dialled digits are
    // filled up with F to the field's width, with * as B and # as C.
    const std::vector<Case> cases {
        { 'e', 0, "8000", "8000FFFF" }, { 'e', 0, "", "FFFFFFFF" },     // a blank number is no number
        { 'e', 0, " 8001 ", "8001FFFF" }, { 'e', 0, "80 01", nullptr }, // no blank inside a hex line
        { 'e', 56, "78009", "78009FFF" }, { 'e', 3, "", "FF" },         // an empty class
        { 'e', 3, "5", "05" }, { 'e', 4, "7", "07" }, { 'e', 6, "12", "0C" }, { 'e', 34, "99", "63" },
        { 'e', 41, "20", "14" }, { 'e', 53, "60", "3C" }, { 'e', 57, "4", "04" }, { 'e', 58, "7", "07" },
        { 'e', 6, "", nullptr }, // no number
        { 'e', 6, "300", nullptr }, { 'e', 14, "1E", "1E" }, { 'e', 17, "", "FFFF" },
        { 'e', 17, "12", "12FF" }, { 'e', 45, "10.05", "00000A05" }, { 'e', 45, "-1.05", "01000105" },
        { 'e', 45, "x", nullptr }, { 'e', 54, "*12#", "B12CFFFFFFFFFFFF" },
        { 'e', 55, "", "FFFFFFFFFFFFFFFF" }, { 'e', 7, "1", "01" }, { 'e', 7, "01", "01" },
        { 'e', 18, "070001", "070001" }, { 'e', 22, "A00C", "A00C" }, { 'e', 43, "FF", "FF" },
        { 't', 8, "5", "5F" }, { 't', 8, "", "FF" }, { 't', 9, "12", "0C" }, { 't', 26, "10", "0A" },
        { 't', 33, "12", "0C" }, { 't', 11, "12", "000C" }, { 't', 11, "0012", "000C" },
        { 't', 12, "", "FFFF" }, { 't', 13, "8000", "8000FFFFFFFFFFFFFFFFFFFFFFFFFFFF" },
        { 't', 21, "17909", "17909FFF" }, { 't', 27, "", "FFFFFFFFFFFFFFFF" }, { 't', 3, "1", "01" },
        { 't', 10, "FF", "FF" }, { 't', 21, "123456789", nullptr }, // longer than its field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.table) + " item " + std::to_string(c.item) + " \"" + c.value + "\"");
        const QString value = QString::fromUtf8(c.value);
        // Wrapped in a lambda so that the refusing and the accepting cases go through the same
        // call.
        auto encode = [&] {
            return c.table == 'e' ? EncodeExtItemValue(c.item, value) : EncodeTrkItemValue(c.item, value);
        };
        if (!c.wire) {
            EXPECT_THROW(encode(), ConversionError);
            continue;
        }
        EXPECT_EQ(encode(), QString::fromLatin1(c.wire));
    }
}

// Runs one undisturbed batch per case and compares everything written, line by line. Each case
// gets a fresh rig, so values echoed in one case cannot become the stored values of the next.
TEST(PortBatchEngines, EachModeSendsItsCommandsBetweenTheBrackets)
{
    struct Case {
        const char* name;
        int table;
        PortBatchChoice choice;
        QStringList sets; // between the opening and the closing brackets
    };
    // A number for a range counts up with the port: 8000 at port 10, 8001 at 11, 8002 at 12. Other
    // values repeat for each port. The talk limits are one entry but eight commands, with an index
    // 00 to 07 between item and port. Several items go out item by item, all ports of the first
    // before the second. In the last case 12.5 becomes 00 000C 32, hex 32 being 50 fen.
    const std::vector<Case> cases {
        { "extension numbers from 8000 for ports 10-12", ExtTable::kNumber,
            choice("Unified", { QStringLiteral("008000") }, 10, 12),
            { QStringLiteral("CC2200000A8000FFFF"), QStringLiteral("CC2200000B8001FFFF"),
                QStringLiteral("CC2200000C8002FFFF") } },
        { "read of items 03 and 07 for ports 0-15", ExtTable::kNumber,
            choice("Read", { QStringLiteral("03"), QStringLiteral("07") }, 0, 15),
            { QStringLiteral("CC20030000000F"), QStringLiteral("CC20070000000F"),
                QStringLiteral("CC0400") } },
        { "talk limits all cleared", ExtTable::kNumber, choice("Unified", { QStringLiteral("1400") }, 3, 3),
            { QStringLiteral("CC221400000300"), QStringLiteral("CC221401000300"),
                QStringLiteral("CC221402000300"), QStringLiteral("CC221403000300"),
                QStringLiteral("CC221404000300"), QStringLiteral("CC221405000300"),
                QStringLiteral("CC221406000300"), QStringLiteral("CC221407000300") } },
        { "wake-up at 07:00 once", ExtTable::kNumber, choice("Unified", { QStringLiteral("18070001") }, 4, 5),
            { QStringLiteral("CC22180004070001"), QStringLiteral("CC22180005070001") } },
        { "group number 12", ExtTable::kNumber, choice("Unified", { QStringLiteral("0612") }, 1, 1),
            { QStringLiteral("CC220600010C") } },
        { "replace of the class and the call display", ExtTable::kNumber,
            choice("Replace", { QStringLiteral("03"), QStringLiteral("07") }, 2, 3),
            { QStringLiteral("CC2203000201"), QStringLiteral("CC2203000301"), QStringLiteral("CC2207000201"),
                QStringLiteral("CC2207000301") } },
        { "replace of the wake-up and the talk limits", ExtTable::kNumber,
            choice("Replace", { QStringLiteral("18"), QStringLiteral("14") }, 0, 0),
            { QStringLiteral("CC22180000FFFF00"), QStringLiteral("CC221400000000"),
                QStringLiteral("CC221401000000"), QStringLiteral("CC221402000000"),
                QStringLiteral("CC221403000000"), QStringLiteral("CC221404000000"),
                QStringLiteral("CC221405000000"), QStringLiteral("CC221406000000"),
                QStringLiteral("CC221407000000") } },
        { "day operator of trunk 1 is the extension of port 12", TrkTable::kNumber,
            choice("Unified", { QStringLiteral("110012") }, 0, 1),
            { QStringLiteral("CC42110000000C"), QStringLiteral("CC42110001000C") } },
        { "trunk read of the group for trunks 1-8", TrkTable::kNumber,
            choice("Read", { QStringLiteral("09") }, 0, 7),
            { QStringLiteral("CC4009") + WordToHex(0) + WordToHex(7), QStringLiteral("CC0400") } },
        { "account replace of the time kept open (stored 10)", AccTable::kNumber,
            choice("Replace", { QStringLiteral("05") }, 0, 1),
            { QStringLiteral("CC320500000A"), QStringLiteral("CC320500010A") } },
        { "account unified deposit balance 12.5", AccTable::kNumber,
            choice("Unified", { QStringLiteral("1012.5") }, 2, 2), { QStringLiteral("CC3210000200000C32") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRig b(c.table);
        // The engines return a text when they refuse a batch and nothing when they have started
        // it.
        std::optional<QString> refused;
        if (c.table == ExtTable::kNumber)
            refused = RunExtBatch(b.host(), c.choice);
        else if (c.table == TrkTable::kNumber)
            refused = RunTrkBatch(b.host(), c.choice);
        else
            refused = RunAccBatch(b.host(), c.choice);
        ASSERT_FALSE(refused.has_value()) << refused->toStdString();
        b.runToEnd();
        EXPECT_EQ(b.written.mid(0, 2), kOpen);
        // The two opening and two closing lines are taken off, so any extra or missing line in
        // between fails here.
        EXPECT_EQ(b.written.mid(2, b.written.size() - 4), c.sets);
        EXPECT_EQ(b.written.mid(b.written.size() - 2), kClose);
        EXPECT_TRUE(b.notices().isEmpty()) << b.notices().join(QLatin1Char('\n')).toStdString();
        // Every line once: a read is sent once, never confirmed by echo.
        EXPECT_EQ(int(std::set<QString>(b.written.begin(), b.written.end()).size()), int(b.written.size()));
        // Progress counts the commands written, brackets included.
        ASSERT_FALSE(b.progress.empty());
        // The last report must have done equal to total, and both equal to the number of lines
        // written.
        EXPECT_EQ(b.progress.back(), std::make_pair(int(b.written.size()), int(b.written.size())));
        // Nothing waits any more.
        EXPECT_EQ(b.rig->editor.pendingCount(), 0);
    }
}

// Follows one batch from the waiting mark to the stored value, first for a set and then for a
// read. Grid row 0 is not a port, so port p stands in row p + 1.
TEST(PortBatchEngines, TheExchangesAnswersWriteTheTableAndTheGrid)
{
    BatchRig b;
    ASSERT_FALSE(RunExtBatch(b.host(), choice("Unified", { QStringLiteral("008100") }, 10, 12)).has_value());
    // Marked while they wait.
    EXPECT_EQ(b.grid().text(11, ext::kCodeCol), QStringLiteral("…"));
    // Row 13 is port 12, the last of the batch; row 14 is port 13, which lies outside it and must
    // keep its number.
    EXPECT_EQ(b.grid().text(13, ext::kCodeCol), QStringLiteral("…"));
    EXPECT_EQ(b.grid().text(14, ext::kCodeCol), QStringLiteral("8013"));
    b.runToEnd();
    EXPECT_EQ(b.ext(10, "CsCode"), QStringLiteral("8100"));
    EXPECT_EQ(b.ext(12, "CsCode"), QStringLiteral("8102"));
    EXPECT_EQ(b.grid().text(12, ext::kCodeCol), QStringLiteral("8101"));
    // The echo must also reach the code table in memory, which the context updates through
    // setExtCode.
    EXPECT_EQ(b.codes.codeOf(11), QStringLiteral("8101"));

    // A read: the range answers write every port asked for.
    b.written.clear();
    ASSERT_FALSE(RunExtBatch(b.host(), choice("Read", { QStringLiteral("08") }, 0, 63)).has_value());
    EXPECT_EQ(b.grid().text(64, 10), QStringLiteral("…"));
    b.runToEnd();
    EXPECT_EQ(b.ext(63, "CsGradeLand"), QStringLiteral("01"));
    // The stored "01" is shown as a tick mark, so the cell differs from the stored text.
    EXPECT_EQ(b.grid().text(64, 10), QStringLiteral("√"));
}

// Ports 0 to 40 are 41 ports; at fifteen per request they make three requests of 15, 15 and 11
// ports. The middle one stays unanswered, to show that the others still count and that the batch
// goes on to its end.
TEST(PortBatchEngines, ReadsAreCutToFitTheLineAndAnUnansweredOneIsToldOnce)
{
    BatchRig b;
    // Item 54 is sixteen characters a port: fifteen ports a request.
    auto base = BatchRig::echoEverySet();
    // The second request, ports 15 to 29, which reads CC2054000F001D on the line.
    const QString lost = QStringLiteral("CC2054") + WordToHex(15) + WordToHex(29);
    // Item 54 needs sixteen characters per port, so the two-character answer of the base rule
    // would not do here. The base rule is captured by value, because b.rule itself is being
    // replaced.
    b.rule = [base, lost](const QString& line) -> QStringList {
        if (line == lost)
            return {};
        if (line.startsWith(QLatin1String("CC2054")) && line.size() == 14) {
            const int first = HexToLong(line.mid(6, 4));
            const int last = HexToLong(line.mid(10, 4));
            return { QStringLiteral("CC2154") + WordToHex(first)
                + QStringLiteral("8888FFFFFFFFFFFF").repeated(last - first + 1) };
        }
        return base(line);
    };
    // Row 20 is port 19, inside the request that gets no answer.
    const QString before = b.grid().text(20, 30);
    ASSERT_FALSE(RunExtBatch(b.host(), choice("Read", { QStringLiteral("54") }, 0, 40)).has_value());
    b.runToEnd();
    QStringList requests;
    for (const QString& l : b.written)
        if (l.startsWith(QLatin1String("CC2054")))
            requests << l;
    // 0-14, 15-29 (asked three times, never answered), 30-40.
    EXPECT_EQ(requests.count(lost), 3);
    // The prefix is enough to tell the first request apart: its first port is 0000 and its last
    // port begins with 0, while the others start at 000F and 001E.
    EXPECT_EQ(requests.filter(QStringLiteral("CC205400000")).size(), 1);
    EXPECT_EQ(requests.filter(QStringLiteral("CC2054001E0028")).size(), 1);
    // The CC0400 that ends a read goes out even though one request failed, and the brackets are
    // closed after it.
    EXPECT_EQ(b.written.mid(b.written.size() - 3), QStringList({ QStringLiteral("CC0400") }) + kClose);
    EXPECT_EQ(b.ext(14, "CsTransNumber1"), QStringLiteral("8888"));
    EXPECT_EQ(b.ext(40, "CsTransNumber1"), QStringLiteral("8888"));
    // The unanswered ports show their old text again; the notice names them.
    EXPECT_EQ(b.grid().text(20, 30), before);
    EXPECT_EQ(b.rig->editor.pendingCount(), 0);
    // One request counts as one command in the notice, however many ports it covers, so fifteen
    // silent ports still make a count of 1.
    ASSERT_EQ(b.notices().size(), 1);
    EXPECT_TRUE(b.notices().front().contains(QStringLiteral("1条没有得到交换机的确认")))
        << b.notices().front().toStdString();
    EXPECT_TRUE(b.notices().front().contains(QStringLiteral("15、16"))) << b.notices().front().toStdString();
}

// A single silent port must not hold up or undo its neighbours: ports 10 and 12 are confirmed,
// port 11 (000B on the line) is not.
TEST(PortBatchEngines, ACommandNeverConfirmedGetsItsOldTextBackAndTheEndNamesItsPort)
{
    BatchRig b;
    auto base = BatchRig::echoEverySet();
    b.rule = [base](const QString& line) -> QStringList {
        if (line == QLatin1String("CC2209000B01"))
            return {};
        return base(line);
    };
    // Makes sure the cell starts as "-", otherwise finding "-" at the end would not prove that the
    // old text came back.
    ASSERT_EQ(b.grid().text(12, 11), QStringLiteral("-"));
    ASSERT_FALSE(RunExtBatch(b.host(), choice("Unified", { QStringLiteral("0901") }, 10, 12)).has_value());
    b.runToEnd();
    // A set command is written four times before it is given up, against three times for a read.
    EXPECT_EQ(b.written.count(QStringLiteral("CC2209000B01")), 4); // four attempts
    EXPECT_EQ(b.written.count(QStringLiteral("CC2209000A01")), 1);
    EXPECT_EQ(b.written.mid(b.written.size() - 2), kClose);
    EXPECT_EQ(b.ext(10, "CsGradeCommOnly"), QStringLiteral("1"));
    // The value is stored on confirmation and not on sending, so port 11 keeps its "0" in the
    // database.
    EXPECT_EQ(b.ext(11, "CsGradeCommOnly"), QStringLiteral("0"));
    EXPECT_EQ(b.grid().text(12, 11), QStringLiteral("-"));
    EXPECT_EQ(b.grid().text(11, 11), QStringLiteral("√"));
    ASSERT_EQ(b.notices().size(), 1);
    // The notice counts the three set commands without the brackets, unlike the progress, which
    // includes them.
    EXPECT_EQ(b.notices().front(),
        QStringLiteral("批量处理已完成。\n共3条命令，其中1条没有得到交换机的确认，涉及分机物理号：11"));
}

TEST(PortBatchEngines, ReplaceSendsAnEmptyClassAsFFAndABlankNumberAsNoNumber)
{
    BatchRig b;
    // The row is changed behind the grid, after the table was shown, so the batch has to take its
    // values from the database to pass.
    db::updateRow(b.rig->db, QStringLiteral("InsideExt"), QStringLiteral("CsIndex"), 5,
        { { QStringLiteral("CsGradeA"), QString() }, { QStringLiteral("CsCode"), QStringLiteral("  ") } });
    ASSERT_FALSE(
        RunExtBatch(b.host(), choice("Replace", { QStringLiteral("03"), QStringLiteral("00") }, 5, 5))
            .has_value());
    b.runToEnd();
    // The items go out in the order chosen, 03 before 00. An empty class becomes FF, and a number
    // of two blanks becomes eight F, the same as an empty one.
    EXPECT_EQ(
        b.sets(), QStringList({ QStringLiteral("CC22030005FF"), QStringLiteral("CC22000005FFFFFFFF") }));
}

// The closing brackets must be the last lines written even when the operator or the link stops the
// batch halfway. Each case interrupts after a second, waits, restores what is needed and lets the
// job finish.
TEST(PortBatchEngines, TheClosingBracketsGoHoweverTheBatchEnds)
{
    struct Case {
        const char* name;
        std::function<void(BatchRig&)> interrupt;
        std::function<void(BatchRig&)> recover;
    };
    const std::vector<Case> cases {
        { "progress window closed", [](BatchRig& b) { b.rig->ui.hideProgress(); }, [](BatchRig&) {} },
        { "link dropped and back",
            [](BatchRig& b) {
                // Opening fails from now on, so the link cannot come back by itself during the 33
                // seconds without a sign of life. The supervisor tick after them must find the
                // link down.
                b.fake->openResult = FakeTransport::OpenResult::Fail;
                b.fake->setState(LinkTransport::State::Closed);
                b.alive = false;
                b.run(33000);
                b.rig->link.supervisor().tick();
                EXPECT_FALSE(b.rig->link.LinkUp());
            },
            [](BatchRig& b) {
                // Undoes the three changes of the interruption, then ticks the supervisor so that
                // it notices the link again and the closing brackets can go out.
                b.fake->openResult = FakeTransport::OpenResult::Connect;
                b.fake->setState(LinkTransport::State::Connected);
                b.alive = true;
                b.rig->link.supervisor().markAlive();
                b.rig->link.supervisor().tick();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRig b;
        // Row 30 is port 29, far enough into the range that the batch has not reached it after one
        // second.
        const QString before = b.grid().text(30, 9);
        // Item 07 gives one command per port, 64 in all. Item 44 sends nothing and is the
        // accumulated deposit, which is due at the end only.
        PortBatchChoice ch = choice("Unified", { QStringLiteral("0700"), QStringLiteral("4420") }, 0, 63);
        ASSERT_FALSE(RunExtBatch(b.host(), ch).has_value());
        b.run(1000);
        c.interrupt(b);
        b.run(3000);
        const qsizetype cut = b.written.size();
        c.recover(b);
        b.runToEnd();
        // runToEnd() also returns when its bound is reached, so this is what proves that the job
        // ended.
        ASSERT_FALSE(b.rig->link.jobs().busy());
        EXPECT_EQ(b.written.mid(b.written.size() - 2), kClose);
        // Nothing of the body after the closing brackets, nothing sent twice
        // to the end.
        EXPECT_LT(b.sets().size(), 64);
        EXPECT_GE(b.written.size(), cut);
        // Cells not reached show their old text; the accumulated deposit was
        // not written for a batch cut short.
        EXPECT_EQ(b.grid().text(30, 9), before);
        EXPECT_EQ(b.rig->editor.pendingCount(), 0);
        // Port 2 stands near the start of the range, yet its deposit is still zero: the sum is not
        // written port by port as the batch moves on.
        EXPECT_EQ(db::toMoney(db::readValue(b.rig->db, QStringLiteral("InsideExt"), QStringLiteral("CsIndex"),
                      2, QStringLiteral("CsIniFore"))
                                  .value_or(QVariant())),
            Money {});
        // Only the last notice is looked at, since the interruption itself may bring up others
        // before it.
        ASSERT_FALSE(b.notices().isEmpty());
        EXPECT_TRUE(b.notices().back().startsWith(QStringLiteral("批量处理已中断")))
            << b.notices().back().toStdString();
    }
}

// The deposit sum exists in the database alone, so no echo can confirm it; it is written when the
// commands sent along with it are through. For extensions it comes as entry 44, for accounts in
// the field depositSum.
TEST(PortBatchEngines, TheAccumulatedDepositIsWrittenOnceTheBatchRanThrough)
{
    {
        BatchRig b;
        ASSERT_FALSE(RunExtBatch(
            b.host(), choice("Unified", { QStringLiteral("0701"), QStringLiteral("4412.5") }, 2, 3))
                         .has_value());
        // The cell carries the waiting mark although no command stands behind it.
        EXPECT_EQ(b.grid().text(3, ext::kDepositSumCol), QStringLiteral("…"));
        b.runToEnd();
        for (int port : { 2, 3 })
            EXPECT_EQ(db::toMoney(db::readValue(b.rig->db, QStringLiteral("InsideExt"),
                          QStringLiteral("CsIndex"), port, QStringLiteral("CsIniFore"))
                                      .value_or(QVariant())),
                Money::fromYuanFen(12, 50));
        EXPECT_EQ(b.grid().text(3, ext::kDepositSumCol), QStringLiteral("12.50"));
        // Row 5 is port 4, just outside the range of ports 2 to 3, and stays at zero.
        EXPECT_EQ(b.grid().text(5, ext::kDepositSumCol), QStringLiteral("0.00"));
        // Nothing of item 44 went to the exchange.
        EXPECT_TRUE(b.sets().filter(QStringLiteral("CC2244")).isEmpty());
    }
    {
        BatchRig b(AccTable::kNumber);
        PortBatchChoice ch = choice("Unified", { QStringLiteral("0101") }, 0, 3);
        ch.depositSum = Money::fromYuanFen(30, 0);
        ASSERT_FALSE(RunAccBatch(b.host(), ch).has_value());
        b.runToEnd();
        EXPECT_EQ(db::toMoney(db::readValue(b.rig->db, QStringLiteral("Account"), QStringLiteral("CsIndex"),
                      3, QStringLiteral("CsIniFore"))
                                  .value_or(QVariant())),
            Money::fromYuanFen(30, 0));
        // Account 4 is the first one after the range 0 to 3 and must not receive the sum.
        EXPECT_EQ(db::toMoney(db::readValue(b.rig->db, QStringLiteral("Account"), QStringLiteral("CsIndex"),
                      4, QStringLiteral("CsIniFore"))
                                  .value_or(QVariant())),
            Money {});
        EXPECT_EQ(b.grid().text(4, AccTable::kIniForeCol), QStringLiteral("30.00"));
    }
}

// The refusal has to come before any cell is marked, because no job would follow to take the marks
// away again.
TEST(PortBatchEngines, ASecondBatchIsRefusedAndLeavesNoMarks)
{
    BatchRig b;
    ASSERT_FALSE(RunExtBatch(b.host(), choice("Unified", { QStringLiteral("0701") }, 0, 63)).has_value());
    // Taken while the first batch is running, in the column of item 09, which only the refused
    // batch would mark.
    const QString before = b.grid().text(2, 11);
    EXPECT_TRUE(RunExtBatch(b.host(), choice("Unified", { QStringLiteral("0901") }, 0, 63)).has_value());
    EXPECT_EQ(b.grid().text(2, 11), before);
    b.runToEnd();
    // The first batch still runs to its end and clears its own marks, so the refused one did not
    // disturb it.
    EXPECT_EQ(b.rig->editor.pendingCount(), 0);
}
