// The system parameters (table 1) over the parameter editor: what each kind
// of row sends, what the exchange's "12" and "16" lines write, the counts
// that follow them, the extract's marks and the upload's lines; and the
// maintenance commands of its toolbar.
#include "ParamTestSupport.h"
#include "app/PortCounts.h"
#include "app/Settings.h"
#include "monitor/ExtCodes.h"
#include "params/NightServiceTable.h"
#include "params/SwitchMaintenance.h"
#include "params/SysParaLayout.h"
#include "params/SysParaTable.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The column that holds the value. Parameter i stands in grid row i + 1, below the heading.
constexpr int kValue = SysParaTable::kValueCol;

// Port p answers to 8000 + p, as on a fresh exchange.
class FreshCodes final : public ExtCodes {
public:
    // An empty text means the port has no number. The tests use both sides of this: 8100 is port
    // 100, which has a number but lies beyond the rig's 64 ports, while port 300 has none and a
    // report naming it is dropped.
    QString codeOf(int port) const override
    {
        return (port >= 0 && port < kPorts) ? QString::number(8000 + port) : QString();
    }
};

// The stored value every row starts with, by its kind.
QString initialValue(const syspara::Param& p)
{
    // The version and the three counts need values of their own. The counts have to agree with the
    // 64, 16 and 8 that SysParaRig sets.
    switch (p.index) {
    case 0:
        return QStringLiteral("V1A.2345");
    case 1:
        return QStringLiteral("64");
    case 2:
        return QStringLiteral("16");
    case 3:
        return QStringLiteral("8");
    default:
        break;
    }
    switch (p.kind) {
    case syspara::Kind::Flag:
        return QStringLiteral("-");
    case syspara::Kind::Mode:
        return QStringLiteral("智能");
    case syspara::Kind::Byte:
        // Starts at the lowest allowed value, but at 1 or more, so a field wrongly read as zero
        // differs from the starting value.
        return QString::number(std::max(p.low, 1));
    default:
        // A single blank is the stored form of "not set".
        return QStringLiteral(" ");
    }
}

// Adds a row for each parameter and 256 extension numbers to the period tables. The "待收" and
// "unchanged" checks walk these rows by index, so CsIndex has to run from 0 without gaps.
QSqlDatabase sysParaDatabase()
{
    QSqlDatabase db = periodDatabase();
    for (int i = 0; i < syspara::kCount; ++i)
        db::insertRow(db, QStringLiteral("SysPara"),
            { { "CsIndex", i }, { "CsInfo", QStringLiteral("参数%1").arg(i) },
                { "CsValue", initialValue(*syspara::param(i)) },
                { "CsDefine", QStringLiteral("说明%1").arg(i) } });
    for (int p = 0; p < 256; ++p)
        db::insertRow(
            db, QStringLiteral("InsideExt"), { { "CsIndex", p }, { "CsCode", QString::number(8000 + p) } });
    return db;
}

// Puts the editor on the system parameter table without a running link. Lines to the exchange pile
// up in a queue that the tests read, and lines from the exchange are handed in directly through
// ComDataHandling. Nothing echoes by itself, so a sent command changes the database only if the
// test supplies the report. The context holds pointers into this object, so it must not be copied
// or moved.
struct SysParaRig {
    SysParaRig()
        : rig(registry(), sysParaDatabase())
    {
        // Set before the table is shown, and equal to the counts in the database. Limits such as
        // the highest usable port are checked against them.
        counts.ExtPortCount = 64;
        counts.AccountCount = 16;
        counts.TrunkCount = 8;
        counts.ExtCodeLength = 4;
        rig.editor.setContext(context());
        EXPECT_TRUE(rig.editor.showTable(SysParaTable::kNumber));
    }

    ParamTableContext context()
    {
        ParamTableContext c;
        // Handed over as pointers, so a count the table changes can be read from the rig's own
        // member.
        c.counts = &counts;
        c.extCodes = &codes;
        c.settings = &rig.settings;
        // Counts the calls in place of sending the clock lines.
        c.syncSwitchClock = [this] { ++clockSyncs; };
        return c;
    }
    ParamTableRegistry registry()
    {
        ParamTableRegistry r;
        r.add(std::make_unique<SysParaTable>(context()));
        // A second table is there so that a test can switch away and watch reports arrive for a
        // table that is not shown.
        r.add(std::make_unique<NightServiceTable>());
        return r;
    }

    // What the database holds. Compare shown(), which reads the grid: the two differ while a cell
    // is marked, and for keys such as a stored C that is shown as #.
    QString stored(int index) const
    {
        return rig.value(QStringLiteral("SysPara"), index, QStringLiteral("CsValue"));
    }
    QString shown(int index) { return rig.grid().text(index + 1, kValue); }
    void select(int index) { rig.grid().setCurrent(index + 1, kValue); }
    // The cast holds because table 1 is the SysParaTable that registry() adds.
    const SysParaTable& table() const { return static_cast<const SysParaTable&>(*rig.editor.table(1)); }

    // Counts and settings first: the rig's settings and the table share them.
    PortCounts counts;
    FreshCodes codes;
    int clockSyncs = 0;
    ParamRig rig;
};

// A "16" line of one block: "CC16", an unread character, the block digit,
// then the fields at their 1-based positions; the rest "0".
QString blockLine(int block, std::initializer_list<std::pair<int, const char*>> fields, int length = 72)
{
    // The header takes six characters, so the first field starts at position 7.
    QString line = QStringLiteral("CC160") + QString::number(block);
    // Fields a test does not name stay zero and are still part of the report, so a block can also
    // change rows the test does not look at.
    line += QString(length - line.size(), QLatin1Char('0'));
    for (const auto& [pos, text] : fields) {
        const QString t = QString::fromLatin1(text);
        // Turns the 1-based position into an index. Each text replaces as many characters as it
        // has, so the line keeps its length: "00C8" at 27 covers positions 27 to 30.
        line.replace(pos - 1, t.size(), t);
    }
    return line;
}

} // namespace

TEST(SysParaTable, ShowsFourColumnsUnstripedWithTheDescriptionColour)
{
    SysParaRig s;
    FlexGrid& g = s.rig.grid();
    EXPECT_EQ(s.rig.state.CurrentParaTable(), 1);
    // One heading row and 88 parameters, with indexes 0 to 87.
    ASSERT_EQ(g.rows(), 89);
    ASSERT_EQ(g.cols(), 4);
    // Number and name are fixed, so the cursor starts in column 2, the value.
    EXPECT_EQ(g.fixedCols(), 2);
    EXPECT_EQ(g.rowHeightOf(0), 600);
    EXPECT_EQ(g.rowTexts(0), (QStringList { "序\n号", "系统参数", "设置", "参数说明" }));
    const std::vector<int> widths { 500, 2500, 3000, 8000 };
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(g.colWidth(c), widths[size_t(c)]);
    EXPECT_EQ(g.effectiveAlignment(5, 2), FlexAlign::Centre);
    EXPECT_EQ(g.effectiveAlignment(5, 3), FlexAlign::Left);
    EXPECT_EQ(g.backColor(5, 3), FlexColor::rgb(252, 255, 233));
    EXPECT_FALSE(g.backColor(2, 2).isSet()) << "table 1 is not striped";
    EXPECT_EQ(g.currentRow(), 1);
    EXPECT_EQ(g.currentCol(), 2);
    EXPECT_EQ(g.rowTexts(2), (QStringList { "1", "参数1", "64", "说明1" }));
    EXPECT_EQ(s.shown(0), "V1A.2345") << "the version keeps its A";
}

TEST(SysParaTable, CommitsSendTheirLineOrTellWhyNot)
{
    struct Case {
        int index;
        const char* input;
        const char* line;    // nullptr: nothing sent
        const char* message; // nullptr: none
    };
    // Counts go out in four digits, so 256 is 0100, and most small values in two. Character fields
    // are filled up with F: "1" becomes 1F and "12*#" becomes 12BCFF. An empty number sends FFFF
    // at index 31 but nothing at index 78. A count of 0 passes the multiple-of-8 rule and is
    // stopped by the range.
    const Case cases[] = {
        { 1, "100", nullptr, "输入的分机数必须是8的倍数" },
        { 1, "0", nullptr, "参数只能在8到256之间" },
        { 1, "256", "CC12030100", nullptr },
        { 2, "20", nullptr, "输入的帐号数必须是16的倍数" },
        { 2, "32", "CC12040020", nullptr },
        { 3, "2", "CC12050002", nullptr },
        { 3, "33", nullptr, "参数只能在2到32之间" },
        { 4, "3", "CC120603", nullptr },
        { 49, "29", nullptr, "参数只能在30到99之间" },
        { 19, "255", "CC1221FF", nullptr },
        { 7, "123", nullptr, "该字符个数只能在0到2之间" },
        { 7, "1", "CC12091F", nullptr },
        { 69, "12*#", "CC127112BCFF", nullptr },
        { 69, "", "CC1271FFFFFF", nullptr },
        { 69, "1234567", nullptr, "该字符个数只能在0到6之间" },
        { 69, "12a", nullptr, "拨号串只能由0～9、*和#组成" },
        { 31, "", "CC1233FFFF", nullptr },
        { 31, "8005", "CC12330005", nullptr },
        { 31, "9999", nullptr, "弹性号码不存在，请核对！" },
        { 31, "8100", nullptr, "弹性号码超出系统可用端口，请核对！端口是：100" },
        { 78, "", nullptr, nullptr },
        { 78, "8001", "CC12800001", nullptr },
        { 0, "V99", nullptr, nullptr },
        { 9, "5", nullptr, nullptr },
    };
    for (const Case& c : cases) {
        // A new rig per case, so that queue, messages and pending marks of one case cannot reach
        // the next.
        SysParaRig s;
        // The commit acts on the current cell, so the cell has to be selected first.
        s.select(c.index);
        s.rig.editor.commitEdit(QString::fromLatin1(c.input));
        const QStringList q = s.rig.queued();
        if (c.line)
            EXPECT_EQ(q, QStringList { QString::fromLatin1(c.line) }) << c.index << " " << c.input;
        else
            EXPECT_TRUE(q.isEmpty()) << c.index << " " << c.input << " sent " << q.join(' ').toStdString();
        // A refusal tells its reason exactly once. Cases with neither line nor message are dropped
        // silently.
        if (c.message) {
            ASSERT_EQ(s.rig.ui.messages.size(), 1) << c.index << " " << c.input;
            EXPECT_EQ(s.rig.ui.messages.front().text, QString::fromUtf8(c.message));
        } else {
            EXPECT_TRUE(s.rig.ui.messages.isEmpty()) << c.index << " " << c.input;
        }
        EXPECT_EQ(s.stored(c.index), initialValue(*syspara::param(c.index)))
            << "an edit never writes SysPara";
    }
}

TEST(SysParaTable, DoubleClicksToggleAndCycleByCommand)
{
    struct Case {
        int index;
        const char* shown;
        const char* line;
    };
    // The mode goes round from 智能 through 日服 and 夜服 and back, as 01, 02 and 00. A flag sends the
    // opposite of what it shows.
    const Case cases[] = {
        { 8, "智能", "CC121001" },
        { 8, "日服", "CC121002" },
        { 8, "夜服", "CC121000" },
        { 16, "-", "CC121801" },
        { 16, "√", "CC121800" },
        { 87, "-", "CC128901" },
    };
    for (const Case& c : cases) {
        SysParaRig s;
        // Only the cell is changed and the database keeps its starting value, so the line sent
        // proves that the next state is taken from what is shown.
        s.rig.grid().setText(c.index + 1, kValue, QString::fromUtf8(c.shown));
        s.select(c.index);
        EXPECT_EQ(s.rig.editor.doubleClick(), CellOutcome::Done);
        EXPECT_EQ(s.rig.queued(), QStringList { QString::fromLatin1(c.line) }) << c.index << " " << c.shown;
        // Index 87 is the last row, 88: its next row would be 89, so the cursor stays where it is.
        EXPECT_EQ(s.rig.grid().currentRow(), std::min(c.index + 2, 88))
            << "the cursor moves on, not past the end";
    }
    SysParaRig s;
    s.select(1);
    // A count is typed, not cycled, so the double click opens the edit box and sends nothing yet.
    EXPECT_EQ(s.rig.editor.doubleClick(), CellOutcome::EditBox);
    s.select(0);
    s.rig.editor.doubleClick();
    s.select(5);
    // Column 1 is the name. The row is a valid parameter, so it is the column alone that keeps the
    // double click from sending.
    s.rig.grid().setCurrent(6, 1);
    s.rig.editor.doubleClick();
    EXPECT_TRUE(s.rig.queued().isEmpty()) << "the version and other columns send nothing";
}

TEST(SysParaTable, ReportsWriteTheRowAndTheCellByKind)
{
    struct Case {
        const char* line;
        int index;        // -1: nothing written
        const char* text; // stored and shown
    };
    // Reports are read back by kind: 00C8 is 200, port 0005 becomes 8005, 123BCF becomes 123*#
    // with F ending the text, and a flag of 03 counts as set. The last group is dropped: clock
    // lines, an item without a row here, counts outside their range (0108 is 264, 0021 is 33) and
    // a port without a number.
    const Case cases[] = {
        { "CC120300C8", 1, "200" }, { "CC1233FFFF", 31, " " }, { "CC12330005", 31, "8005" },
        { "CC1271123BCF", 69, "123*#" }, { "CC121001", 8, "日服" }, { "CC121002", 8, "夜服" },
        { "CC121803", 16, "√" }, { "CC1221FF", 19, "255" }, { "CC1209CF", 7, "C" },
        { "CC123105", 29, "8005" }, // reported only, with two digits
        { "CC1201240306", -1, nullptr }, { "CC1202140509", -1, nullptr }, { "CC120812", -1, nullptr },
        { "CC12030000", -1, nullptr }, // no count of 0 ports
        { "CC12030108", -1, nullptr }, // nor of 264
        { "CC12050021", -1, nullptr }, // nor of 33 trunks
        { "CC1233012C", -1, nullptr }, // port 300 has no number
    };
    for (const Case& c : cases) {
        SysParaRig s;
        s.rig.link.ComDataHandling(QString::fromLatin1(c.line));
        if (c.index < 0) {
            // Looks at the whole table and not just the row named in the line, since a dropped
            // report must not land elsewhere either.
            for (int i = 0; i < syspara::kCount; ++i)
                ASSERT_EQ(s.stored(i), initialValue(*syspara::param(i))) << c.line << " row " << i;
            EXPECT_EQ(s.counts.ExtPortCount, 64) << c.line;
            EXPECT_EQ(s.counts.TrunkCount, 8) << c.line;
            continue;
        }
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(s.stored(c.index), text) << c.line;
        // The cell is compared with the display form, because for some rows it differs from the
        // stored text.
        EXPECT_EQ(s.shown(c.index), syspara::displayText(c.index, text)) << c.line;
    }
}

TEST(SysParaTable, CountsFollowTheExchangeIntoTheirSlots)
{
    SysParaRig s;
    int counted = 0;
    // The signal tells the rest of the program that a count has changed. It is counted to show
    // that each of the three reports raises it once.
    QObject::connect(&s.rig.editor, &ParamEditor::countsUpdated, [&counted] { ++counted; });
    s.rig.link.ComDataHandling(QStringLiteral("CC120300C8"));
    EXPECT_EQ(s.counts.ExtPortCount, 200);
    // The count goes to the settings as well as to the shared counts and the table, so the three
    // have to stay in step.
    EXPECT_EQ(s.rig.settings.read(key::ExtPortCount), 200);
    EXPECT_EQ(s.shown(1), "200");
    s.rig.link.ComDataHandling(QStringLiteral("CC12040020"));
    s.rig.link.ComDataHandling(QStringLiteral("CC12050010"));
    EXPECT_EQ(s.counts.AccountCount, 32);
    EXPECT_EQ(s.counts.TrunkCount, 16);
    EXPECT_EQ(s.rig.settings.read(key::AccountCount), 32);
    EXPECT_EQ(s.rig.settings.read(key::TrunkCount), 16);
    EXPECT_EQ(counted, 3);

    // While another table is shown, the database and the counts still follow.
    ASSERT_TRUE(s.rig.editor.showTable(6));
    s.rig.link.ComDataHandling(QStringLiteral("CC12030040"));
    EXPECT_EQ(s.counts.ExtPortCount, 64);
    EXPECT_EQ(s.stored(1), "64");
    // Row 2, column 2 is where table 1 shows the port count. In the night-service table the same
    // cell is a time, and writing 64 there would falsify it.
    EXPECT_EQ(s.rig.grid().text(2, 2), " ") << "the night-service grid is not written";
}

TEST(SysParaTable, BlocksFillTheirRowsWithTheirKinds)
{
    SysParaRig s;
    // Block 1 has its fields at fixed positions: "12" and "3456" make the version V12.3456, 00C8
    // is 200 ports, and a lone digit such as the 3 at position 40 is a value of its own.
    s.rig.link.ComDataHandling(blockLine(1,
        { { 7, "12" }, { 9, "3456" }, { 27, "00C8" }, { 31, "0020" }, { 37, "10" }, { 40, "3" }, { 42, "4" },
            { 43, "CF" }, { 45, "1F" } }));
    EXPECT_EQ(s.stored(0), "V12.3456");
    EXPECT_EQ(s.stored(1), "200");
    EXPECT_EQ(s.stored(2), "32");
    EXPECT_EQ(s.stored(3), "16");
    EXPECT_EQ(s.stored(4), "3");
    EXPECT_EQ(s.stored(5), "4");
    // The stored key stays C while the cell shows #, so whoever reads SysPara has to translate it.
    EXPECT_EQ(s.stored(6), "C");
    EXPECT_EQ(s.shown(6), "#");
    EXPECT_EQ(s.stored(7), "1");
    EXPECT_EQ(s.counts.ExtPortCount, 200);
    EXPECT_EQ(s.counts.AccountCount, 32);
    EXPECT_EQ(s.counts.TrunkCount, 16);
    s.rig.editor.refresh();
    EXPECT_EQ(s.shown(6), "#") << "shown again from SysPara";

    // Mode and flag take one digit inside a block, where a "12" line gives them two: 2 is 夜服 and 1
    // is √.
    s.rig.link.ComDataHandling(
        blockLine(2, { { 8, "2" }, { 13, "0A" }, { 24, "1" }, { 26, "0" }, { 27, "07" } }));
    EXPECT_EQ(s.stored(8), "夜服");
    EXPECT_EQ(s.stored(11), "10");
    EXPECT_EQ(s.stored(16), "√");
    EXPECT_EQ(s.stored(17), "-");
    EXPECT_EQ(s.stored(18), "7");

    // Blank values have the width of their field: FFFF for a number and FF for a byte are both
    // stored as a single blank.
    s.rig.link.ComDataHandling(blockLine(4,
        { { 7, "FFFF" }, { 11, "0005" }, { 48, "1" }, { 53, "FF" }, { 57, "FF" }, { 59, "0A" },
            { 70, "1" } }));
    EXPECT_EQ(s.stored(31), " ");
    EXPECT_EQ(s.stored(32), "8005");
    EXPECT_EQ(s.stored(41), "√");
    EXPECT_EQ(s.stored(44), " ");
    EXPECT_EQ(s.stored(46), " ");
    EXPECT_EQ(s.stored(47), "10");
    EXPECT_EQ(s.stored(52), "√");

    s.rig.link.ComDataHandling(blockLine(6, { { 7, "123BCF" }, { 13, "FFFFFF" }, { 25, "20" } }));
    EXPECT_EQ(s.stored(69), "123*#");
    EXPECT_EQ(s.stored(70), " ");
    EXPECT_EQ(s.stored(72), "32");

    s.rig.link.ComDataHandling(blockLine(8, { { 15, "07" }, { 18, "1" } }));
    EXPECT_EQ(s.stored(86), "7");
    EXPECT_EQ(s.stored(87), "√");

    // A block digit outside 1-8 and a line cut short change nothing.
    s.rig.link.ComDataHandling(blockLine(9, { { 7, "01" } }));
    // This line names the valid block 3 but ends after ten characters, before most of its fields.
    s.rig.link.ComDataHandling(QStringLiteral("CC16031234"));
    EXPECT_EQ(s.stored(19), initialValue(*syspara::param(19)));
}

TEST(SysParaTable, TheBlocksFillSeventyEightRows)
{
    const std::vector<int> rows = syspara::rowsFilledByBlocks();
    EXPECT_EQ(rows.size(), 78u);
    // These ten rows are in no block: 88 parameters less 10 leaves the 78 above. The extract must
    // not mark them, since nothing would come to clear the mark.
    for (int none : { 9, 10, 29, 30, 43, 45, 82, 83, 84, 85 })
        EXPECT_EQ(std::count(rows.begin(), rows.end(), none), 0) << none;
    int uploads = 0;
    for (int i = 0; i < syspara::kCount; ++i)
        uploads += syspara::param(i)->upload ? 1 : 0;
    // The simulator tests expect the same 74 lines from a full upload, so a change to an upload
    // mark has to be followed there.
    EXPECT_EQ(uploads, 74);
}

TEST(SysParaTable, ExtractMarksItsRowsUntilTheirBlockOrTheTimeout)
{
    SysParaRig s;
    s.rig.editor.toolbarClick(3);
    // One request asks for the blocks together. The marks are set by the click itself, before any
    // answer.
    EXPECT_EQ(s.rig.queued(), QStringList { "CC16FFFF" });
    int marked = 0;
    for (int i = 0; i < syspara::kCount; ++i)
        marked += s.shown(i) == QStringLiteral("待收") ? 1 : 0;
    EXPECT_EQ(marked, 78);
    EXPECT_EQ(s.shown(9), initialValue(*syspara::param(9))) << "a row no block fills keeps its text";

    // A marked cell cannot be toggled or edited.
    s.select(16);
    s.rig.editor.doubleClick();
    s.select(1);
    s.rig.editor.commitEdit(QStringLiteral("128"));
    // The queue still holds just the extract's request, so neither the double click nor the commit
    // added a line.
    EXPECT_EQ(s.rig.queued(), QStringList { "CC16FFFF" });

    // Block 8 clears the marks of its own rows and leaves those of the other blocks waiting.
    s.rig.link.ComDataHandling(blockLine(8, { { 15, "07" }, { 18, "1" } }));
    EXPECT_EQ(s.shown(86), "7");
    EXPECT_EQ(s.shown(87), "√");
    // The clock is moved by hand and the check for expiry is called directly, so the test does not
    // really wait.
    s.rig.clock.advanceMs(SysParaTable::kExtractMarkMs);
    s.rig.editor.expirePending();
    EXPECT_EQ(s.shown(16), "-") << "the stored value comes back";
    EXPECT_EQ(s.shown(1), "64");
    // Marks end in two ways, by a block or by the timeout, and both have to take them off the
    // pending list.
    EXPECT_EQ(s.rig.editor.pendingCount(), 0);
}

TEST(SysParaTable, UploadLinesByKind)
{
    struct Case {
        int index;
        const char* stored;
        const char* line; // nullptr: not sent
    };
    // Starts from stored text, where the commit test starts from typed text. Byte 12 becomes 0C,
    // and blanks become F digits of the field's width. The number 7777 belongs to no port and 300
    // does not fit in two digits, so neither gives a line.
    const Case cases[] = {
        { 1, "64", "CC12030040" },
        { 3, "2", "CC12050002" },
        { 46, " ", "CC1248FF" }, // a blank byte is "not set", never 0
        { 44, "", "CC1246FF" },
        { 47, "12", "CC12490C" },
        { 16, "-", "CC121800" },
        { 16, "√", "CC121801" },
        { 8, "日服", "CC121001" },
        { 8, "夜服", "CC121002" },
        { 7, " ", "CC1209FF" },
        { 69, " ", "CC1271FFFFFF" },
        { 69, "12*#", "CC127112BCFF" },
        { 31, " ", "CC1233FFFF" },
        { 31, "8003", "CC12330003" },
        { 31, "7777", nullptr },
        { 19, "300", nullptr },
    };
    for (const Case& c : cases) {
        SysParaRig s;
        const auto u
            = SysParaTable::uploadLine(*syspara::param(c.index), QString::fromUtf8(c.stored), s.rig.editor);
        // The result carries either a line or the reason why there is none, so the upload can skip
        // a parameter and still report it.
        if (c.line) {
            EXPECT_EQ(u.line, QString::fromLatin1(c.line)) << c.index << " " << c.stored;
        } else {
            EXPECT_TRUE(u.line.isEmpty()) << c.index << " " << c.stored;
            EXPECT_FALSE(u.problem.isEmpty()) << c.index << " " << c.stored;
        }
        EXPECT_TRUE(s.rig.ui.messages.isEmpty()) << "nothing is told per parameter";
    }
}

TEST(SysParaTable, ToolbarSavesAndSynchronisesTheClock)
{
    SysParaRig s;
    const auto buttons = s.table().toolbar();
    // The separators count as buttons, so buttons[4] is reached by toolbarClick(5) and buttons[6]
    // by toolbarClick(7).
    ASSERT_EQ(buttons.size(), 7u);
    EXPECT_EQ(buttons[0].caption, "出厂初始化");
    EXPECT_EQ(buttons[0].menu,
        (QStringList { "出厂初始化", "一般初始化", "主机复位", "主机话单清空", "主机弹编初始化" }));
    EXPECT_EQ(buttons[1].kind, ParamToolButton::Kind::Separator);
    EXPECT_EQ(buttons[2].caption, "提取全部综合参数");
    EXPECT_EQ(buttons[3].caption, "下传全部综合参数");
    EXPECT_EQ(buttons[4].caption, "保存参数");
    EXPECT_EQ(buttons[6].caption, "同步时间");
    s.rig.editor.toolbarClick(5);
    EXPECT_EQ(s.rig.queued(), QStringList { "CC0907" });
    s.rig.editor.toolbarClick(7);
    // The click goes through the context's callback. The lines it leads to are tested with
    // SwitchClock.
    EXPECT_EQ(s.clockSyncs, 1);
}

TEST(SwitchMaintenance, RefusedWhileTheLinkIsDownAndSentAfterItsQuestion)
{
    SysParaRig s;
    // The rig's link is never started: it is down.
    s.rig.editor.toolbarMenuClick(1, 2);
    // With the link down a notice takes the place of the question, so no answer has to be queued
    // here.
    EXPECT_TRUE(s.rig.queued().isEmpty());
    ASSERT_EQ(s.rig.ui.messages.size(), 1);
    EXPECT_TRUE(s.rig.ui.messages.front().text.startsWith("交换机通讯中断"));
    EXPECT_EQ(s.rig.settings.read(key::SysParaMenuCaption), "主机复位") << "the choice is kept";
    // The first button takes its caption from the stored choice, so a later plain click stands for
    // this command although it was refused now.
    EXPECT_EQ(s.table().toolbar()[0].caption, "主机复位");
}

TEST(SwitchMaintenance, TheFiveCommandsAndTheirQuestions)
{
    const auto& all = maintenance::commands();
    ASSERT_EQ(all.size(), 5u);
    // In the order of the button's menu, because the menu entry number selects the command: entry
    // 0 sends "CC3901" and entry 2 "CC3801".
    const QStringList lines { "CC3901", "CC3804", "CC3801", "CC3802", "CC3803" };
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].line, lines[int(i)]);
    EXPECT_EQ(maintenance::find(QStringLiteral("主机复位"))->question,
        "该操作将中断当前所有通话，将主机状态复位，是否继续？");
    // An unknown caption gives a null pointer, so a caller that reads it from the settings has to
    // check before using the command.
    EXPECT_EQ(maintenance::find(QStringLiteral("没有")), nullptr);
}
