// The dialling prefix lists (table 5): one type at a time, the add prompt,
// abbreviated numbers edited in place, the "52" and "54" reports into
// HeadNumber and HeadDisplace, and extracts that keep the old rows until the
// exchange answers and fill the grid once when its answers stop.
#include "ParamTestSupport.h"
#include "link/JobRunner.h"
#include "params/HeadTable.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Checks the prefix lists from both sides: what the toolbar and the grid queue, and what reports
// from the exchange do to HeadNumber and HeadDisplace. HeadRig holds an editor showing the one
// table, and its helpers read the grid, the stored rows and the toolbar caption, so a test can
// tell shown from stored. User actions only queue lines; the stored lists change when a line
// arrives through ComDataHandling(). An extract runs as a link job, which ends when the test moves
// the clock past the quiet time and polls.
constexpr int kPositions = 8;

QSqlDatabase headDatabase()
{
    QSqlDatabase db = periodDatabase();
    // Positions count from 1 here but from 0 in the commands: position 3 travels as 0002. A single
    // blank means that the position is empty.
    for (int p = 1; p <= kPositions; ++p)
        db::insertRow(db, QStringLiteral("HeadDisplace"), { { "CsIndex", p }, { "CsDisplaceNumber", " " } });
    // The order of these rows matters: stored() and the grid are both expected to list a type in
    // the order of insertion.
    const QList<std::pair<const char*, const char*>> rows
        = { { "0", "139" }, { "0", "010" }, { "2", "110" }, { "2", "119" }, { "3", "00" } };
    for (const auto& [type, number] : rows)
        db::insertRow(db, QStringLiteral("HeadNumber"),
            { { "CsHeadType", QString::fromUtf8(type) }, { "CsNumber", QString::fromUtf8(number) } });
    return db;
}

// Fills a number up to its sixteen places, so the digits and n must add up to 16: "0571" goes with
// f(12).
QString f(int n)
{
    return QString(n, QLatin1Char('F'));
}

struct HeadRig {
    HeadRig()
        : rig(registry(), headDatabase())
    {
        // A constructor cannot use ASSERT_TRUE, because that macro returns from the function; a
        // failure here is recorded and the test goes on.
        EXPECT_TRUE(rig.editor.showTable(HeadTable::kNumber));
        // The cast is valid because registry() puts nothing but a HeadTable into the editor.
        table = static_cast<HeadTable*>(rig.editor.table(HeadTable::kNumber));
    }
    // Static because the constructor calls it while rig is still being built.
    static ParamTableRegistry registry()
    {
        ParamTableRegistry r;
        r.add(std::make_unique<HeadTable>());
        return r;
    }
    void choose(int type) { rig.editor.toolbarMenuClick(1, type); }
    QStringList column(int col)
    {
        QStringList out;
        // Starts at row 1 to leave out the headings.
        for (int r = 1; r < rig.grid().rows(); ++r)
            out << rig.grid().text(r, col);
        return out;
    }
    // The stored numbers of a type in table order.
    QStringList stored(int type)
    {
        QSqlQuery q(rig.db);
        q.prepare(QStringLiteral("SELECT CsNumber FROM HeadNumber WHERE CsHeadType = ? ORDER BY rowid"));
        q.addBindValue(QString::number(type));
        QStringList out;
        // A query that fails gives an empty list, just like a type without numbers.
        if (q.exec())
            while (q.next())
                out << q.value(0).toString();
        return out;
    }
    QString position(int p)
    {
        return rig.value(QStringLiteral("HeadDisplace"), p, QStringLiteral("CsDisplaceNumber"));
    }
    QString caption() { return rig.editor.currentTable()->toolbar().front().caption; }

    ParamRig rig;
    HeadTable* table = nullptr;
};

} // namespace

TEST(HeadTable, ShowsOneTypeAtATimeAndComesBackWithTheLocalNetworkPrefixes)
{
    HeadRig h;
    const auto buttons = h.rig.editor.currentTable()->toolbar();
    QStringList captions;
    for (const ParamToolButton& b : buttons)
        captions << b.caption;
    // toolbarClick() counts from 1 and includes the separator, so the button at index 2 here is
    // click 3. Click 1 is the drop-down button itself, which opens the add prompt.
    EXPECT_EQ(captions,
        (QStringList {
            "本地网字头", "", "提取当前字头", "提取全部字头", "清除当前字头", "清除全部字头", "保存参数" }));
    EXPECT_EQ(buttons[0].kind, ParamToolButton::Kind::DropDown);
    EXPECT_EQ(buttons[0].menu,
        (QStringList { "本地网字头", "绝对限拨字头", "特服字头", "长途特许字头", "一般特许字头", "非限制号码",
            "缩位字头" }));
    EXPECT_EQ(buttons[1].kind, ParamToolButton::Kind::Separator);

    FlexGrid& g = h.rig.grid();
    EXPECT_EQ(g.rowTexts(0), (QStringList { "序号", "字头" }));
    EXPECT_EQ(g.colWidth(0), 1000);
    EXPECT_EQ(g.colWidth(1), 2000);
    EXPECT_EQ(g.fixedRowHeight(), 500);
    EXPECT_EQ(h.column(1), (QStringList { "139", "010" }));
    EXPECT_EQ(h.column(0), (QStringList { "1", "2" }));
    EXPECT_EQ(g.currentRow(), 1);

    h.choose(2);
    EXPECT_EQ(h.caption(), QStringLiteral("特服字头"));
    EXPECT_EQ(h.column(1), (QStringList { "110", "119" }));
    h.choose(6);
    EXPECT_EQ(h.caption(), QStringLiteral("缩位字头"));
    EXPECT_EQ(h.column(0), (QStringList { "1", "2", "3", "4", "5", "6", "7", "8" }));

    // Shown again: type 0, and the add button acts on it.
    ASSERT_TRUE(h.rig.editor.showTable(HeadTable::kNumber));
    EXPECT_EQ(h.caption(), QStringLiteral("本地网字头"));
    EXPECT_EQ(h.column(1), (QStringList { "139", "010" }));
    h.rig.ui.inputs.enqueue(QStringLiteral("0571"));
    h.rig.editor.toolbarClick(1);
    // The line is CC52, the type 00, then the number filled with F.
    EXPECT_EQ(h.rig.queued(), QStringList { "CC52000571" + f(12) });
}

TEST(HeadTable, TheAddPromptQueuesOnePrefixOfTheCurrentType)
{
    struct Case {
        int type;
        std::optional<QString> input;
        QString line;    // queued, or ""
        QString message; // shown, or ""
    };
    // A prefix may have 15 characters, which leaves at least one F in the field of 16. "*9#"
    // travels as B9C. A duplicate is refused only within its own type: 010 is held by type 0 but
    // may be added to type 2. An empty input and a cancelled prompt both end without a message.
    const std::vector<Case> cases = {
        { 5, QStringLiteral("955"), "CC5205955" + f(13), "" },
        { 0, QStringLiteral(" 8888 "), "CC52008888" + f(12), "" },
        { 1, QStringLiteral("*9#"), "CC5201B9C" + f(13), "" },
        { 0, QStringLiteral("010"), "", "字头已存在，请检查！" },
        { 2, QStringLiteral("010"), "CC5202010" + f(13), "" }, // another type may hold it
        { 0, QStringLiteral("123456789012345"), "CC5200123456789012345F", "" },
        { 0, QStringLiteral("1234567890123456"), "", "号码只能由0～9、*和#组成，长度1-15位" },
        { 0, QStringLiteral("12a"), "", "号码只能由0～9、*和#组成，长度1-15位" },
        { 0, QStringLiteral(""), "", "" },
        { 0, std::nullopt, "", "" },
        { 6, QStringLiteral("123"), "", "缩位号码直接在下方表格对应位置双击或回车修改" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            c.input.value_or(QStringLiteral("(cancel)")).toStdString() + " type " + std::to_string(c.type));
        // A new rig for each case, so one case's queue and messages cannot leak into the next.
        HeadRig h;
        h.choose(c.type);
        h.rig.ui.inputs.enqueue(c.input);
        h.rig.editor.toolbarClick(1);
        EXPECT_EQ(h.rig.queued(), c.line.isEmpty() ? QStringList {} : QStringList { c.line });
        EXPECT_EQ(h.rig.ui.texts(), c.message.isEmpty() ? QStringList {} : QStringList { c.message });
        EXPECT_EQ(h.stored(0), (QStringList { "139", "010" })) << "nothing stored before the echo";
    }
}

TEST(HeadTable, AnAbbreviatedNumberGoesOutWithItsPositionAndIsStoredByTheEcho)
{
    HeadRig h;
    h.choose(HeadTable::kAbbreviatedType);
    FlexGrid& g = h.rig.grid();
    ASSERT_TRUE(g.setCurrent(3, 1));
    ASSERT_EQ(h.rig.editor.doubleClick(), CellOutcome::EditBox);
    h.rig.editor.commitEdit(QStringLiteral("13912345678"));
    // Type 06, then 0002 for position 3, then eleven digits and five F.
    const QString line = "CC52060002" + QStringLiteral("13912345678") + f(5);
    EXPECT_EQ(h.rig.queued(), QStringList { line });
    EXPECT_EQ(g.text(3, 1), QStringLiteral("…"));
    EXPECT_EQ(h.position(3), QStringLiteral(" "));

    // Moves the cursor off the waiting cell before the echo, so the check below can show that the
    // echo fills row 3 without pulling the cursor back.
    ASSERT_TRUE(g.setCurrent(5, 1));
    h.rig.link.ComDataHandling(line); // the exchange's echo
    EXPECT_EQ(h.position(3), QStringLiteral("13912345678"));
    EXPECT_EQ(g.text(3, 1), QStringLiteral("13912345678"));
    EXPECT_FALSE(h.rig.editor.isPending(3, 1));
    EXPECT_EQ(g.currentRow(), 5) << "the cursor stays where it was";

    // An empty text clears the position: sixteen "F", stored as a blank.
    ASSERT_TRUE(g.setCurrent(3, 1));
    h.rig.editor.doubleClick();
    h.rig.editor.commitEdit(QString());
    EXPECT_EQ(h.rig.queued().back(), "CC52060002" + f(16));
    h.rig.link.ComDataHandling("CC52060002" + f(16));
    EXPECT_EQ(h.position(3), QStringLiteral(" "));

    // Over the field: refused before anything is sent.
    ASSERT_TRUE(g.setCurrent(4, 1));
    h.rig.editor.doubleClick();
    // Seventeen characters are one too many. Here all sixteen places may be used, one more than a
    // prefix may have.
    h.rig.editor.commitEdit(QStringLiteral("12345678901234567"));
    // Still the two lines from before: the refused text added none.
    EXPECT_EQ(h.rig.queued().size(), 2);
    EXPECT_EQ(h.rig.ui.texts(), QStringList { "缩位号码只能由0～9、*和#组成，长度不超过16位" });

    // Only the abbreviated numbers are edited.
    h.choose(0);
    ASSERT_TRUE(g.setCurrent(1, 1));
    // The prefix lists open no edit box on a double-click; they change through the add prompt and
    // the clear buttons.
    EXPECT_EQ(h.rig.editor.doubleClick(), CellOutcome::Done);
}

TEST(HeadTable, ReportsWriteTheListsWhateverTypeIsShown)
{
    struct Case {
        const char* what;
        QString line;
        QStringList type0, type2, type3;
        QString position2;
        QStringList shown; // column 1 with type 0 shown
    };
    const QStringList t0 { "139", "010" }, t2 { "110", "119" }, t3 { "00" };
    const std::vector<Case> cases = {
        { "a new prefix of another type", "CC5203028" + f(13), t0, t2, { "00", "028" }, " ", t0 },
        { "a new prefix of the type shown", "CC52000571" + f(12), { "139", "010", "0571" }, t2, t3, " ",
            { "139", "010", "0571" } },
        { "a prefix already stored", "CC5200139" + f(13), t0, t2, t3, " ", t0 },
        { "an empty prefix", "CC5201" + f(16), t0, t2, t3, " ", t0 },
        { "an abbreviated number", "CC52060001" + QStringLiteral("8001") + f(12), t0, t2, t3, "8001", t0 },
        { "a position not held", "CC520600FF" + QStringLiteral("8001") + f(12), t0, t2, t3, " ", t0 },
        { "a type that does not exist", "CC5209123" + f(13), t0, t2, t3, " ", t0 },
        { "a position that is not hex", "CC520600G1" + QStringLiteral("8001") + f(12), t0, t2, t3, " ", t0 },
        { "one list cleared", "CC5402FF", t0, {}, t3, " ", t0 },
        { "every list cleared", "CC54FFFF", {}, {}, {}, " ", {} },
        { "the abbreviated numbers cleared", "CC5406FF", t0, t2, t3, " ", t0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadRig h;
        // Position 3 starts filled so that a clearing shows, while position 2 starts blank so that
        // a write shows.
        db::updateRow(h.rig.db, QStringLiteral("HeadDisplace"), QStringLiteral("CsIndex"), 3,
            { { "CsDisplaceNumber", "555" } });
        h.rig.link.ComDataHandling(c.line);
        EXPECT_EQ(h.stored(0), c.type0);
        EXPECT_EQ(h.stored(2), c.type2);
        EXPECT_EQ(h.stored(3), c.type3);
        EXPECT_EQ(h.position(2), c.position2);
        // Only these two lines reach the abbreviated numbers; clearing type 2 must leave the 555
        // in place.
        const bool blanked = c.line == QLatin1String("CC54FFFF") || c.line == QLatin1String("CC5406FF");
        EXPECT_EQ(h.position(3), blanked ? QStringLiteral(" ") : QStringLiteral("555"));
        EXPECT_EQ(h.column(1), c.shown);
    }
}

TEST(HeadTable, AnExtractKeepsTheOldRowsUntilTheFirstAnswerAndFillsTheGridOnceItEnds)
{
    HeadRig h;
    h.choose(2);
    h.rig.editor.toolbarClick(3); // 提取当前字头
    // 51 asks for a list: 02 is the type, and FF stands where FFFF would ask for all of them.
    EXPECT_EQ(h.rig.queued(), QStringList { "CC5102FF" });
    EXPECT_TRUE(h.rig.link.jobs().busy());
    EXPECT_EQ(h.stored(2), (QStringList { "110", "119" })) << "nothing deleted before an answer";

    h.rig.link.ComDataHandling("CC5202120" + f(13));
    // The first answer deletes the old rows of the type and is then stored itself, so 110 is gone
    // until the exchange sends it again.
    EXPECT_EQ(h.stored(2), QStringList { "120" });
    EXPECT_EQ(h.stored(0), (QStringList { "139", "010" })) << "other types untouched";
    h.rig.link.ComDataHandling("CC5202110" + f(13));
    // Later answers only add. 110 now follows 120, as the rows keep the order of arrival.
    EXPECT_EQ(h.stored(2), (QStringList { "120", "110" }));
    EXPECT_EQ(h.column(1), (QStringList { "110", "119" })) << "the grid is filled when the answers end";

    // Goes just past the quiet time, counted in seconds and turned into milliseconds here. The job
    // notices the silence only when it is polled, and then fills the grid.
    h.rig.clock.advanceMs(int(HeadTable::kExtractQuietSec * 1000) + 100);
    h.rig.link.jobs().poll();
    EXPECT_FALSE(h.rig.link.jobs().busy());
    EXPECT_EQ(h.column(1), (QStringList { "120", "110" }));
}

TEST(HeadTable, AnExtractTheExchangeDoesNotAnswerLeavesTheListsAsTheyWere)
{
    for (const bool all : { false, true }) {
        SCOPED_TRACE(all ? "all" : "current");
        HeadRig h;
        // Gives the extract of all lists an abbreviated number that it could lose.
        db::updateRow(h.rig.db, QStringLiteral("HeadDisplace"), QStringLiteral("CsIndex"), 2,
            { { "CsDisplaceNumber", "8001" } });
        h.rig.editor.toolbarClick(all ? 4 : 3);
        EXPECT_EQ(h.rig.queued(), QStringList { all ? "CC51FFFF" : "CC5100FF" });
        // No answer arrives before the quiet time runs out, so the job ends without having deleted
        // a row.
        h.rig.clock.advanceMs(int(HeadTable::kExtractQuietSec * 1000) + 100);
        h.rig.link.jobs().poll();
        EXPECT_FALSE(h.rig.link.jobs().busy());
        EXPECT_EQ(h.stored(0), (QStringList { "139", "010" }));
        EXPECT_EQ(h.stored(2), (QStringList { "110", "119" }));
        EXPECT_EQ(h.position(2), QStringLiteral("8001"));
        EXPECT_EQ(h.column(1), (QStringList { "139", "010" }));
    }
}

TEST(HeadTable, AnExtractOfAllReplacesEveryListAtItsFirstAnswer)
{
    HeadRig h;
    db::updateRow(h.rig.db, QStringLiteral("HeadDisplace"), QStringLiteral("CsIndex"), 2,
        { { "CsDisplaceNumber", "8001" } });
    h.rig.editor.toolbarClick(4);
    // The first answer is for an abbreviated number, yet it empties the prefix lists and the other
    // positions too, because the extract covers them all. 0004 is position 5.
    h.rig.link.ComDataHandling("CC52060004" + QStringLiteral("8005") + f(12));
    EXPECT_EQ(h.stored(0), QStringList {});
    EXPECT_EQ(h.stored(2), QStringList {});
    EXPECT_EQ(h.position(2), QStringLiteral(" "));
    EXPECT_EQ(h.position(5), QStringLiteral("8005"));
}

TEST(HeadTable, ClearAndSaveQueueTheirCommandsAndChangeNothingHere)
{
    // The buttons clear the current list, clear all lists and save. Type 2 is chosen first, and
    // only the first line carries it.
    const std::vector<std::pair<int, QString>> cases
        = { { 5, "CC5402FF" }, { 6, "CC54FFFF" }, { 7, "CC0907" } };
    for (const auto& [button, line] : cases) {
        SCOPED_TRACE(line.toStdString());
        HeadRig h;
        h.choose(2);
        h.rig.editor.toolbarClick(button);
        EXPECT_EQ(h.rig.queued(), QStringList { line });
        // The rows stay until the exchange reports the clearing with its own "54" line.
        EXPECT_EQ(h.stored(2), (QStringList { "110", "119" }));
    }
}
