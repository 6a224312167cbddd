// The exchange's rate table (table 8, PabxFee): the five default prefixes,
// edits stored at once with State 1 after a range check, deletion marks,
// the upload's lines in table order, a fetch that greys the rows until they
// are reported and keeps edits not yet uploaded, and the "72"/"74" reports.
#include "ParamTestSupport.h"
#include "app/Conversions.h"
#include "db/SqlValues.h"
#include "link/JobRunner.h"
#include "params/RateTable.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Runs the rate table through the real editor on a small test database, with no exchange behind
// it. Edits and toolbar clicks go in at the editor, and lines from the exchange are played in by
// calling ComDataHandling directly. The results are read from the grid, the PabxFee rows, the
// messages shown and the queue of outgoing lines. A row's State ties these together: 0 has nothing
// to send, 1 goes out as a CC72 line, 2 as a CC74 line. Each test, and each case of a table of
// cases, builds its own RateRig, so no edit or message carries over.
constexpr FlexColor kGrey = RateTable::kGrey;

QSqlDatabase rateDatabase()
{
    QSqlDatabase db = periodDatabase();
    // Periods are in seconds and amounts in fen, so 800 is 8.00.
    struct Row {
        const char* prefix;
        const char* name;
        int type, firstTimes, firstFen, timeLen, timeFen;
    };
    // The order matters: the tests address rows by number, and grid row n is the nth entry here.
    // Rows 1 to 5 are the default prefixes, 0571 is row 6 and 0755 is row 7.
    const Row rows[] = {
        { "00", "国际长途", 0, 60, 800, 60, 800 },
        { "0", "国内长途", 1, 60, 30, 60, 30 },
        { "1", "移动电话", 4, 60, 20, 60, 20 },
        { "9", "本地网", 2, 60, 30, 60, 30 },
        { "8", "市话", 3, 180, 22, 60, 11 },
        { "0571", "杭州", 1, 60, 50, 60, 50 },
        { "0755", "深圳", 1, 60, 60, 60, 60 },
    };
    for (const Row& r : rows)
        db::insertRow(db, QStringLiteral("PabxFee"),
            { { "HeadStr", r.prefix }, { "HeadName", QString::fromUtf8(r.name) }, { "HeadType", r.type },
                { "FirstTimes", r.firstTimes }, { "FirstRation", db::moneyValue(Money::fromFen(r.firstFen)) },
                { "TimeLen", r.timeLen }, { "TimeRation", db::moneyValue(Money::fromFen(r.timeFen)) },
                { "HandFee", db::moneyValue(Money {}) }, { "AddFee", db::moneyValue(Money {}) },
                { "AddPercent", 0 }, { "State", 0 } });
    return db;
}

// An editor with the rate table open, plus helpers that look at the database behind it. The rows
// are inserted before the table is shown, so the grid is filled from the start.
struct RateRig {
    RateRig()
        : rig(registry(), rateDatabase())
    {
        // EXPECT rather than ASSERT, because ASSERT returns from the function on failure and
        // cannot be used in a constructor.
        EXPECT_TRUE(rig.editor.showTable(RateTable::kNumber));
        table = static_cast<RateTable*>(rig.editor.table(RateTable::kNumber));
    }
    // Static, since it is called to build rig, before any member of the object exists.
    static ParamTableRegistry registry()
    {
        ParamTableRegistry r;
        r.add(std::make_unique<RateTable>());
        return r;
    }
    FlexGrid& grid() { return rig.grid(); }
    // Gives an empty string when no row has the prefix, which is how the tests see that a row is
    // gone. A column holding an empty text looks the same.
    QString stored(const QString& prefix, const char* column)
    {
        return db::readValue(
            rig.db, QStringLiteral("PabxFee"), QStringLiteral("HeadStr"), prefix, QString::fromLatin1(column))
            .value_or(QVariant())
            .toString();
    }
    // Lists each row as prefix/State in insertion order, for example 0571/2. A failed query gives
    // an empty list.
    QStringList prefixes()
    {
        QSqlQuery q(rig.db);
        QStringList out;
        if (q.exec(QStringLiteral("SELECT HeadStr, State FROM PabxFee ORDER BY rowid")))
            while (q.next())
                out << q.value(0).toString() + "/" + q.value(1).toString();
        return out;
    }
    // Follows the path a user takes: the double click decides whether the text is picked from a
    // list or typed. With any other outcome the text is dropped, so a locked cell is left alone. A
    // failed ASSERT ends only this helper, not the test that called it.
    void edit(int row, int col, const QString& text)
    {
        ASSERT_TRUE(grid().setCurrent(row, col));
        const CellOutcome outcome = rig.editor.doubleClick();
        if (outcome == CellOutcome::ChoiceList)
            rig.editor.chooseEntry(text);
        else if (outcome == CellOutcome::EditBox)
            rig.editor.commitEdit(text);
    }
    // "CC72" + "00" + prefix + tariff, as the exchange reports a row.
    static QString report(const QString& prefix, const QString& tariff)
    {
        // The prefix field is 16 characters filled with F, so 0571 is followed by 12 F. With the
        // 24 characters of a tariff the whole line has 46.
        return QStringLiteral("CC7200") + PadWithF(prefix, 16) + tariff;
    }

    ParamRig rig;
    RateTable* table = nullptr;
};

// type 0A, 5 %, 30 s, 1.50, 60 s, 0.30, 0.00, 0.10
const QString kTariff = QStringLiteral("0A051E01323C"
                                       "001E"
                                       "0000"
                                       "000A");

} // namespace

TEST(RateTable, ShowsTwelveColumnsInTableOrder)
{
    RateRig r;
    FlexGrid& g = r.grid();
    EXPECT_EQ(g.rowTexts(0),
        (QStringList { "序号", "费率字头", "字头名称", "字头类型", "首次时长(秒)", "首次费率", "计次时长(秒)",
            "计次费率", "手续费", "附加费", "附加百分比", "需要同步" }));
    const int widths[] = { 1000, 1500, 2000, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1000 };
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(g.colWidth(c), widths[c]) << c;
    EXPECT_EQ(g.rowTexts(1),
        (QStringList {
            "1", "00", "国际长途", "国际长途1", "60", "8.00", "60", "8.00", "0.00", "0.00", "0%", "-" }));
    EXPECT_EQ(g.rowTexts(5),
        (QStringList { "5", "8", "市话", "市话1", "180", "0.22", "60", "0.11", "0.00", "0.00", "0%", "-" }));
    // Seven prefixes and the heading row.
    EXPECT_EQ(g.rows(), 8);
    QStringList captions;
    for (const ParamToolButton& b : r.rig.editor.currentTable()->toolbar())
        captions << b.caption;
    EXPECT_EQ(captions, (QStringList { "新增字头", "删除字头", "保存字头", "费率下传", "费率提取" }));
    EXPECT_EQ(r.rig.editor.currentTable()->column(3)->values.size(), 12);
}

TEST(RateTable, TheDefaultPrefixesKeepPrefixNameAndTypeButNotTheirTariff)
{
    struct Case {
        int row, col;
        CellOutcome outcome;
        bool message;
    };
    // Rows 3 and 5 are default prefixes, row 6 is an added one. The number and sync columns open
    // nothing and give no message on any row, unlike the locked cells of a default prefix.
    const Case cases[] = {
        { 3, 2, CellOutcome::Done, true },
        { 3, 1, CellOutcome::Done, true },
        { 5, 3, CellOutcome::Done, true },
        { 3, 5, CellOutcome::EditBox, false },
        { 6, 1, CellOutcome::EditBox, false },
        { 6, 3, CellOutcome::ChoiceList, false },
        { 6, 0, CellOutcome::Done, false },
        { 6, 11, CellOutcome::Done, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        RateRig r;
        ASSERT_TRUE(r.grid().setCurrent(c.row, c.col));
        EXPECT_EQ(r.rig.editor.doubleClick(), c.outcome);
        EXPECT_EQ(r.rig.ui.texts(),
            c.message ? QStringList { "默认费率字头、名称、类型不能删除和编辑，但可以修改费率、手续费等参数" }
                      : QStringList {});
    }
}

TEST(RateTable, EditsAreRangeCheckedAndStoredWithStateOne)
{
    struct Case {
        const char* what;
        int row, col;
        const char* input;
        const char* cell;    // afterwards
        const char* column;  // PabxFee column checked on 0571
        const char* stored;  // its value afterwards
        const char* state;   // 0571's State afterwards
        const char* message; // "" when taken
    };
    // The limits come from the line: a period is one byte, so 300 is refused, and the yuan of an
    // amount are one byte, so 255.99 passes and 256 does not. Amounts are stored in
    // ten-thousandths of a yuan, 0.50 as 5000. A refused input leaves the cell, the stored value
    // and State as they were. A new name is stored but keeps State 0, as the line has no field for
    // it.
    const Case cases[] = {
        { "a following charge", 6, 7, "0.5", "0.50", "TimeRation", "5000", "1", "" },
        { "a first period", 6, 4, "255", "255", "FirstTimes", "255", "1", "" },
        { "a period the line cannot carry", 6, 4, "300", "60", "FirstTimes", "60", "0",
            "参数只能在0到255之间" },
        { "an amount the line cannot carry", 6, 5, "256", "0.50", "FirstRation", "5000", "0",
            "参数只能在0到255.99之间" },
        { "an amount that is no number", 6, 8, "abc", "0.00", "HandFee", "0", "0",
            "参数只能在0到255.99之间" },
        { "the highest amount", 6, 9, "255.99", "255.99", "AddFee", "2559900", "1", "" },
        { "a percentage", 6, 10, "15", "15%", "AddPercent", "15", "1", "" },
        { "a name is not sent", 6, 2, "杭州市", "杭州市", "HeadName", "杭州市", "0", "" },
        { "a type", 6, 3, "市话2", "市话2", "HeadType", "10", "1", "" },
        { "a type not in the list", 6, 3, "长途", "国内长途1", "HeadType", "1", "0", "" },
        { "a prefix taken", 6, 1, "0755", "0571", "HeadStr", "0571", "0", "字头已经存在，请重新输入" },
        { "a prefix with a letter", 6, 1, "05a", "0571", "HeadStr", "0571", "0",
            "费率字头只能由0～9、*和#组成，长度1-16位" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RateRig r;
        r.edit(c.row, c.col, QString::fromUtf8(c.input));
        EXPECT_EQ(r.grid().text(c.row, c.col), QString::fromUtf8(c.cell));
        // Looking the row up by 0571 works because no case here has a new prefix accepted; that
        // would move the values to another key.
        EXPECT_EQ(r.stored(QStringLiteral("0571"), c.column), QString::fromUtf8(c.stored));
        EXPECT_EQ(r.stored(QStringLiteral("0571"), "State"), QString::fromUtf8(c.state));
        EXPECT_EQ(r.grid().text(c.row, RateTable::kStateCol),
            QString::fromUtf8(c.state) == QStringLiteral("1") ? QStringLiteral("√") : QStringLiteral("-"));
        const QString message = QString::fromUtf8(c.message);
        EXPECT_EQ(r.rig.ui.texts(), message.isEmpty() ? QStringList {} : QStringList { message });
        // An edit is only stored. Nothing goes to the exchange until the upload is asked for.
        EXPECT_TRUE(r.rig.queued().isEmpty());
    }
}

TEST(RateTable, ARenamedPrefixIsAnAddOfTheNewAndADeletionOfTheOld)
{
    RateRig r;
    r.edit(6, 1, QStringLiteral("0572"));
    // The edited row keeps its place and takes the new prefix with State 1. The old prefix comes
    // back as a new last row with State 2, so that the exchange can still be told to delete it.
    EXPECT_EQ(
        r.prefixes(), (QStringList { "00/0", "0/0", "1/0", "9/0", "8/0", "0572/1", "0755/0", "0571/2" }));
    EXPECT_EQ(r.grid().text(6, 1), QStringLiteral("0572"));
    EXPECT_EQ(r.grid().text(8, 1), QStringLiteral("0571"));
    EXPECT_EQ(r.grid().text(8, RateTable::kStateCol), QStringLiteral("√"));
    const auto lines = RateTable::uploadLines(r.rig.db);
    ASSERT_EQ(lines.size(), 2u);
    // The F after the digits shows where the prefix ends, so a longer one such as 05721 would not
    // match.
    EXPECT_TRUE(lines[0].line.startsWith("CC72000572F")) << lines[0].line.toStdString();
    EXPECT_TRUE(lines[1].line.startsWith("CC74000571F")) << lines[1].line.toStdString();
}

TEST(RateTable, ANewRowIsStoredWithItsDefaultsWhenItsPrefixIsCommitted)
{
    RateRig r;
    int editBoxes = 0;
    // Connected before the click, because the request is expected while toolbarClick is still
    // running.
    QObject::connect(&r.rig.editor, &ParamEditor::editBoxRequested, [&] { ++editBoxes; });
    r.rig.editor.toolbarClick(1);
    EXPECT_EQ(editBoxes, 1) << "the edit box opens on the new prefix";
    FlexGrid& g = r.grid();
    ASSERT_EQ(g.rows(), 9);
    // The sync cell is still empty at this point; the mark appears once the prefix has been
    // committed.
    EXPECT_EQ(g.rowTexts(8),
        (QStringList { "8", "", "", "国际长途1", "60", "0.10", "60", "0.10", "0.00", "0.00", "0%", "" }));
    EXPECT_EQ(g.currentRow(), 8);
    EXPECT_EQ(g.currentCol(), 1);
    r.edit(8, 1, QStringLiteral("0573"));
    EXPECT_EQ(r.stored("0573", "State"), QStringLiteral("1"));
    EXPECT_EQ(r.stored("0573", "HeadType"), QStringLiteral("0"));
    EXPECT_EQ(r.stored("0573", "FirstTimes"), QStringLiteral("60"));
    EXPECT_EQ(r.stored("0573", "FirstRation"), QStringLiteral("1000"));
    EXPECT_EQ(r.stored("0573", "TimeRation"), QStringLiteral("1000"));
    EXPECT_EQ(r.stored("0573", "AddPercent"), QStringLiteral("0"));
    EXPECT_EQ(g.text(8, RateTable::kStateCol), QStringLiteral("√"));
    const auto lines = RateTable::uploadLines(r.rig.db);
    ASSERT_EQ(lines.size(), 1u);
    // After the 16-character prefix field: type 00, 00 %, 3C = 60 s, 000A = 0.10, again 3C and
    // 000A, then two charges of 0000.
    EXPECT_EQ(lines[0].line, "CC72000573" + QString(12, 'F') + "00003C000A3C000A00000000");
}

TEST(RateTable, ADeletionIsAMarkUntilTheExchangeReportsIt)
{
    {
        // A rig of its own, so the refusal shown here does not count among the messages of the
        // second part.
        RateRig r;
        ASSERT_TRUE(r.grid().setCurrent(4, 5));
        r.rig.editor.toolbarClick(2);
        EXPECT_EQ(r.rig.ui.texts(), QStringList { "默认费率字头不能删除！" });
    }
    RateRig r;
    ASSERT_TRUE(r.grid().setCurrent(7, 2));
    // Only the first question is answered with Cancel, and the row stays at State 0. The second
    // click finds no queued answer and goes through, so it relies on the rig's default answer
    // being a yes.
    r.rig.ui.answers.enqueue(MsgAnswer::Cancel);
    r.rig.editor.toolbarClick(2);
    ASSERT_EQ(r.rig.ui.messages.size(), 1);
    EXPECT_EQ(r.rig.ui.messages[0].text,
        QStringLiteral("确定删除字头0755吗？\n删除的字头在费率下传和交换机同步数据后删除。"));
    EXPECT_EQ(r.rig.ui.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(r.stored("0755", "State"), QStringLiteral("0"));

    r.rig.editor.toolbarClick(2);
    EXPECT_EQ(r.stored("0755", "State"), QStringLiteral("2"));
    EXPECT_EQ(r.grid().text(7, RateTable::kStateCol), QStringLiteral("√"));
    EXPECT_EQ(r.grid().text(7, 1), QStringLiteral("0755"));

    // The exchange's report of a deletion carries the prefix alone, without a tariff. It removes
    // the marked row, from 8 grid rows to 7.
    r.rig.link.ComDataHandling("CC7400" + PadWithF("0755", 16));
    EXPECT_EQ(r.stored("0755", "State"), QString());
    EXPECT_EQ(r.grid().rows(), 7);
}

TEST(RateTable, TheUploadSendsStatesOneAndTwoInTableOrder)
{
    RateRig r;
    r.edit(2, 7, QStringLiteral("0.5")); // the default "0": State 1
    r.edit(6, 3, QStringLiteral("移动2"));
    ASSERT_TRUE(r.grid().setCurrent(7, 1));
    r.rig.editor.toolbarClick(2); // 0755: State 2
    // Written straight to the database, past the editor's check, to get a period of 300 that does
    // not fit in one byte. The row already has State 1 from the edit above.
    db::updateRow(
        r.rig.db, "PabxFee", "HeadStr", "0571", { { "FirstTimes", 300 } }); // stored before the check
    const auto lines = RateTable::uploadLines(r.rig.db);
    ASSERT_EQ(lines.size(), 3u);
    // The edited following charge of 0.50 is the 0032 near the end; the first charge of 0.30 is
    // 001E.
    EXPECT_EQ(lines[0].line, "CC72000" + QString(15, 'F') + "01003C001E3C003200000000");
    // A row that cannot be sent still takes its place in the list, with an empty line and a
    // problem that begins with its prefix. The rows after it are still built.
    EXPECT_EQ(lines[1].line, QString());
    EXPECT_TRUE(lines[1].problem.startsWith("0571：")) << lines[1].problem.toStdString();
    // A deletion line carries the tariff too, here with 003C for 0.60, unlike the exchange's
    // report of a deletion.
    EXPECT_EQ(lines[2].line, "CC74000755" + QString(12, 'F') + "01003C003C3C003C00000000");

    // Refused while the link is down: nothing queued.
    r.rig.editor.toolbarClick(4);
    EXPECT_TRUE(r.rig.queued().isEmpty());
    EXPECT_EQ(
        r.rig.ui.texts().back(), QStringLiteral("交换机通讯中断，费率没有下传。请在通讯恢复后再下传。"));
}

TEST(RateTable, ReportsWriteTheRowWithStateZero)
{
    RateRig r;
    r.rig.link.ComDataHandling(RateRig::report("0571", kTariff));
    EXPECT_EQ(r.stored("0571", "HeadType"), QStringLiteral("10")) << "a hex byte both ways";
    EXPECT_EQ(r.stored("0571", "AddPercent"), QStringLiteral("5"));
    EXPECT_EQ(r.stored("0571", "FirstTimes"), QStringLiteral("30"));
    EXPECT_EQ(r.stored("0571", "FirstRation"), QStringLiteral("15000"));
    EXPECT_EQ(r.stored("0571", "AddFee"), QStringLiteral("1000"));
    // The name stays, since a report has none to put in its place, and the sync cell shows State
    // 0.
    EXPECT_EQ(r.grid().rowTexts(6),
        (QStringList {
            "6", "0571", "杭州", "市话2", "30", "1.50", "60", "0.30", "0.00", "0.10", "5%", "-" }));

    // A prefix the table does not hold: a row with an empty name.
    r.rig.link.ComDataHandling(RateRig::report("020", kTariff));
    EXPECT_EQ(r.stored("020", "HeadName"), QString());
    EXPECT_EQ(r.stored("020", "State"), QStringLiteral("0"));
    EXPECT_EQ(r.grid().rows(), 9);
    EXPECT_EQ(r.grid().text(8, 1), QStringLiteral("020"));

    // A type no name has is kept and shown as an error; bad lines and
    // deletions of unknown prefixes change nothing.
    r.rig.link.ComDataHandling(RateRig::report("0571", "1F" + kTariff.mid(2)));
    // Hex 1F is 31. The number is stored as received, and only the grid replaces it with an error
    // text.
    EXPECT_EQ(r.stored("0571", "HeadType"), QStringLiteral("31"));
    EXPECT_EQ(r.grid().text(6, 3), QStringLiteral("错误！"));
    // Three lines that must be dropped whole: a type that is not hex, a tariff cut to 10
    // characters and a deletion of an unknown prefix. The cut line starts with type 0A, so taking
    // even its first field would turn the stored 31 into 10.
    r.rig.link.ComDataHandling(RateRig::report("0571", "0G" + kTariff.mid(2)));
    r.rig.link.ComDataHandling(RateRig::report("0571", kTariff.left(10)));
    r.rig.link.ComDataHandling("CC7400" + PadWithF("0999", 16));
    EXPECT_EQ(r.stored("0571", "HeadType"), QStringLiteral("31"));
    EXPECT_EQ(r.grid().rows(), 9);
}

TEST(RateTable, AFetchGreysEveryRowUntilReportedAndKeepsEditsNotUploaded)
{
    RateRig r;
    r.edit(7, 5, QStringLiteral("2")); // 0755: State 1
    r.rig.editor.toolbarClick(5);
    EXPECT_EQ(r.rig.queued(), QStringList { "CC7000FF" });
    FlexGrid& g = r.grid();
    // Starts at column 1, so the colour of the row number is not checked.
    for (int row = 1; row < g.rows(); ++row)
        for (int col = 1; col < g.cols(); ++col)
            ASSERT_EQ(g.foreColor(row, col), kGrey) << row << "," << col;

    r.rig.link.ComDataHandling(RateRig::report("0571", kTariff));
    r.rig.link.ComDataHandling(RateRig::report("0755", kTariff));
    EXPECT_EQ(g.foreColor(6, 1), FlexColor {});
    EXPECT_EQ(g.foreColor(7, 5), FlexColor {});
    EXPECT_EQ(g.foreColor(1, 1), kGrey) << "not reported: missing in the exchange";
    EXPECT_EQ(r.stored("0571", "HeadType"), QStringLiteral("10"));
    // The report held 1.50, which would be stored as 15000; the edit's 2.00 is 20000. The row
    // loses its grey all the same, because the exchange does have the prefix.
    EXPECT_EQ(r.stored("0755", "FirstRation"), QStringLiteral("20000")) << "the edit not uploaded is kept";
    EXPECT_EQ(r.stored("0755", "State"), QStringLiteral("1"));

    // The fetch ends once no report has come for kFetchQuietSec. Moving the rig's clock just past
    // that and polling once finishes the job without a real wait.
    r.rig.clock.advanceMs(int(RateTable::kFetchQuietSec * 1000) + 100);
    r.rig.link.jobs().poll();
    EXPECT_FALSE(r.rig.link.jobs().busy());
    ASSERT_EQ(r.rig.ui.notices.size(), 1);
    EXPECT_EQ(r.rig.ui.notices[0].text,
        QStringLiteral("有1个字头的修改或删除还没有下传，提取时保留了本机的数据。"));

    // After the fetch the exchange's echo of an upload brings it to 0.
    r.rig.link.ComDataHandling(RateRig::report("0755", kTariff));
    EXPECT_EQ(r.stored("0755", "State"), QStringLiteral("0"));
}
