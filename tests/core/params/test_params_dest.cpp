// The ticket prefixes (table 9, Dest) over the parameter editor: edits are
// stored at once and never sent, the default prefixes keep their prefix and
// stay, a type name outside the list is refused, "*" and "#" are kept in the
// exchange's coding, the finds, a deletion that keeps rows not yet stored,
// and every change reaching ticket classification before the next ticket.
#include "ParamTestSupport.h"
#include "params/DestTable.h"
#include "tickets/DestinationFinder.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

constexpr int kPre = DestTable::kPrefixCol;
constexpr int kName = DestTable::kNameCol;
constexpr int kType = DestTable::kTypeCol;

// Insertion order fixes the grid rows that the tests address by number. Row 0 is the header, so
// "0" lands in row 1, "0571" in row 6, "139" in row 7 and "0852" in row 8. A prefix added in the
// middle shifts the row numbers in the case tables, and one added at the end changes the expected
// counts of 8.
QSqlDatabase destDatabase()
{
    QSqlDatabase db = periodDatabase();
    // Some rows overlap on purpose. "0571" also begins with "0", so a look-up has a shorter prefix
    // to fall back on, and two rows share the name 杭州, so a search by name has to pick one.
    const QList<std::tuple<const char*, const char*, int>> rows = {
        { "0", "国内长途", 1 }, { "00", "国际长途", 0 }, { "B", "星号业务", 6 }, { "C", "井号业务", 6 },
        { "D", "本局业务", 9 }, { "0571", "杭州", 1 }, { "139", "杭州", 3 },
        { "0852", "香港", 12 }, // a type no list holds
    };
    for (const auto& [pre, name, type] : rows)
        db::insertRow(db, QStringLiteral("Dest"),
            { { "csPre", QString::fromUtf8(pre) }, { "csDest", QString::fromUtf8(name) },
                { "csType", type } });
    return db;
}

// Joins the editor and the finder over one database: an edit made through the rig runs the table's
// callback, which counts it and passes it on to the finder. The callback holds this, so a rig must
// stay where it was built and is not to be copied or moved.
struct DestRig {
    DestRig()
        : rig(registry(), destDatabase())
        , finder(rig.db)
    {
        // The table must be on show before a test touches the grid. EXPECT is used because
        // googletest's ASSERT macros return from the function and cannot be used in a constructor.
        EXPECT_TRUE(rig.editor.showTable(DestTable::kNumber));
    }

    ParamTableRegistry registry()
    {
        ParamTableContext context;
        // This lambda is made while rig is being initialised, before finder exists. That works
        // because its body runs on a later change, when the whole struct has been built.
        context.destChanged = [this] {
            ++changes;
            finder.destChanged();
        };
        ParamTableRegistry r;
        r.add(std::make_unique<DestTable>(context));
        return r;
    }

    FlexGrid& grid() { return rig.grid(); }
    // Starts at row 1 to leave out the captions, so entry 0 of the result belongs to grid row 1.
    QStringList column(int col)
    {
        QStringList out;
        for (int r = 1; r < grid().rows(); ++r)
            out << grid().text(r, col);
        return out;
    }
    // The stored row of a prefix as "name/type", or "" when there is none.
    QString stored(const QString& pre)
    {
        // A row that exists gives at least "/", even with both values empty, so the empty string
        // can stand for a missing row without being mistaken for one.
        const auto row = db::readRow(rig.db, QStringLiteral("Dest"), QStringLiteral("csPre"), pre);
        return row ? row->value("csDest").toString() + "/" + row->value("csType").toString() : QString();
    }
    int storedCount()
    {
        QSqlQuery q(rig.db);
        // A failed query gives -1, which no expected count can equal, so a database error shows up
        // as a failed check and not as an empty table.
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM Dest")) && q.next() ? q.value(0).toInt() : -1;
    }
    // A double-click on the cell, then the edit box or the list committed.
    void edit(int row, int col, const QString& text)
    {
        // doubleClick takes no position and works on the current cell, so the cell is selected
        // first. A failed ASSERT here leaves this helper and not the calling test, which goes on
        // with its own checks.
        ASSERT_TRUE(grid().setCurrent(row, col));
        const CellOutcome outcome = rig.editor.doubleClick();
        // The outcome is checked as well as used: the type column must open the list and the other
        // columns the edit box. A default prefix also opens the edit box, so its refusal has to
        // come when the text is committed.
        if (col == kType) {
            ASSERT_EQ(outcome, CellOutcome::ChoiceList);
            rig.editor.chooseEntry(text);
        } else {
            ASSERT_EQ(outcome, CellOutcome::EditBox);
            rig.editor.commitEdit(text);
        }
    }

    // Members are initialised in the order declared here, whatever the constructor's list says.
    // The finder is built from rig.db, so it must stay below rig.
    int changes = 0;
    ParamRig rig;
    DestinationFinder finder;
};

} // namespace

TEST(DestTable, ShowsTheStoredPrefixesInTableOrderWithTheirTicketTypes)
{
    DestRig d;
    FlexGrid& g = d.grid();
    EXPECT_EQ(g.cols(), 4);
    EXPECT_EQ(g.fixedCols(), 1);
    EXPECT_EQ(g.fixedRowHeight(), 500);
    EXPECT_EQ(g.rowTexts(0), (QStringList { "序号", "字头", "地名", "字头类型" }));
    EXPECT_EQ(g.colWidth(0), 1000);
    EXPECT_EQ(g.colWidth(1), 1500);
    EXPECT_EQ(g.colWidth(2), 2000);
    EXPECT_EQ(g.colWidth(3), 1500);
    EXPECT_EQ(g.effectiveAlignment(1, kName), FlexAlign::Left);
    EXPECT_EQ(g.effectiveAlignment(0, kName), FlexAlign::Centre);
    EXPECT_EQ(d.column(0), (QStringList { "1", "2", "3", "4", "5", "6", "7", "8" }));
    EXPECT_EQ(d.column(kPre), (QStringList { "0", "00", "B", "C", "D", "0571", "139", "0852" }));
    // Stored type numbers are shown as names: 6 gives 特服电话 for both "B" and "C", while 12, which
    // has no name, gives an error text and not a blank cell.
    EXPECT_EQ(d.column(kType),
        (QStringList {
            "国内长途", "国际长途", "特服电话", "特服电话", "本局电话", "国内长途", "本地手机", "错误！" }));

    QStringList captions;
    for (const ParamToolButton& b : d.rig.editor.currentTable()->toolbar())
        captions << b.caption;
    // The order matters beyond looks: toolbarClick counts these buttons from 1, so the other tests
    // use 1 and 2 for the finds, 3 for a new row and 4 for a deletion.
    EXPECT_EQ(captions, (QStringList { "查找字头", "查找地名", "新增字头", "删除字头" }));
    EXPECT_EQ(d.rig.editor.currentTable()->column(kType)->values.size(), 10);
    EXPECT_EQ(d.rig.editor.currentTable()->caption(), QStringLiteral("话单字头参数"));
}

TEST(DestTable, EditsAreStoredAtOnceNeverSentAndTellTicketClassification)
{
    struct Case {
        const char* what;
        int row;
        int col;
        const char* input;
        const char* message; // "" when the edit is taken
        const char* cell;    // the cell afterwards
        const char* check;   // the prefix whose stored row is checked
        const char* stored;  // name/type after the edit ("" = no such row)
        int changes;         // times ticket classification is told
    };
    // Row 6 starts as 0571/杭州/1 and row 7 as 139/杭州/3. After a refusal the cell must show the old
    // value again: typing "139" into row 6 leaves "0571" in the grid and 杭州/1 in the database.
    const Case cases[] = {
        { "a default prefix keeps its prefix", 2, kPre, "01", "缺省字头不能编辑！", "00", "00", "国际长途/0",
            0 },
        { "a default prefix takes a new name", 2, kName, "国际", "", "国际", "00", "国际/0", 1 },
        { "a default prefix takes a new type", 4, kType, "港澳台", "", "港澳台", "C", "井号业务/8", 1 },
        { "a prefix is renamed", 6, kPre, "0572", "", "0572", "0572", "杭州/1", 1 },
        { "the old prefix is gone after a rename", 6, kPre, "0573", "", "0573", "0571", "", 1 },
        { "a prefix taken by another row", 6, kPre, "139", "字头已经存在，请重新输入", "0571", "0571",
            "杭州/1", 0 },
        { "a prefix typed with * and # is coded", 7, kPre, "*13#", "", "B13C", "B13C", "杭州/3", 1 },
        { "a prefix with another character", 7, kPre, "13a-", "字头只能由0～9、*、#和A～D组成，长度1-10位",
            "139", "139", "杭州/3", 0 },
        { "a prefix longer than ten", 7, kPre, "12345678901", "字头只能由0～9、*、#和A～D组成，长度1-10位",
            "139", "139", "杭州/3", 0 },
        { "a name", 7, kName, "湖州", "", "湖州", "139", "湖州/3", 1 },
        { "a type not in the list", 7, kType, "长途", "", "本地手机", "139", "杭州/3", 0 },
        { "a type outside the list mended", 8, kType, "港澳台", "", "港澳台", "0852", "香港/8", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig for each case keeps the counts exact and lets the cases stand in any order,
        // since none sees the edits of another.
        DestRig d;
        d.edit(c.row, c.col, QString::fromUtf8(c.input));
        // An empty message alone does not prove a change: the unlisted type 长途 is dropped without
        // a word. That case is told apart by its unchanged cell and its 0 changes.
        const bool taken = QString::fromUtf8(c.message).isEmpty();
        EXPECT_EQ(d.rig.ui.texts(), taken ? QStringList {} : QStringList { QString::fromUtf8(c.message) });
        EXPECT_EQ(d.grid().text(c.row, c.col), QString::fromUtf8(c.cell));
        EXPECT_EQ(d.stored(QString::fromUtf8(c.check)), QString::fromUtf8(c.stored));
        EXPECT_TRUE(d.rig.queued().isEmpty()) << d.rig.queued().join(' ').toStdString();
        EXPECT_EQ(d.changes, c.changes);
        EXPECT_EQ(d.rig.editor.pendingCount(), 0);
    }
}

TEST(DestTable, ANewRowIsStoredWhenItsPrefixIsCommittedWithItsNameAndType)
{
    DestRig d;
    d.rig.editor.toolbarClick(3); // 新增字头
    FlexGrid& g = d.grid();
    ASSERT_EQ(g.rows(), 10);
    // The table starts with a header and eight rows, so the new row is number 9. It already has a
    // type before anything is typed, while prefix and name are blank.
    EXPECT_EQ(g.rowTexts(9), (QStringList { "9", "", "", "本地网电话" }));
    EXPECT_EQ(g.currentRow(), 9);
    EXPECT_EQ(g.currentCol(), kPre);
    EXPECT_EQ(g.topRow(), 9);

    // Name and type before the prefix: only the grid holds them.
    d.edit(9, kName, QStringLiteral("宁波"));
    d.edit(9, kType, QStringLiteral("国内长途"));
    EXPECT_EQ(d.storedCount(), 8);
    EXPECT_EQ(d.changes, 0);

    d.edit(9, kPre, QStringLiteral("0574"));
    EXPECT_EQ(d.stored(QStringLiteral("0574")), QStringLiteral("宁波/1"));
    EXPECT_EQ(d.changes, 1);
    // The number begins with both "0" and "0574". Getting 宁波 and not 国内长途 shows that the longer
    // prefix wins and that the finder already knows the new row.
    EXPECT_EQ(d.finder.FindDestination(QStringLiteral("057488776655"))->name, QStringLiteral("宁波"));

    // A second new row may not take a prefix already stored.
    d.rig.editor.toolbarClick(3);
    // The first new row stays at 9, so this one is row 10. The refusal leaves nine stored rows:
    // the eight from the start and 0574.
    d.edit(10, kPre, QStringLiteral("0574"));
    EXPECT_EQ(d.rig.ui.texts(), QStringList { "字头已经存在，请重新输入" });
    EXPECT_EQ(d.storedCount(), 9);
    EXPECT_TRUE(d.rig.queued().isEmpty());
}

TEST(DestTable, TheNextLookUpUsesEveryChange)
{
    DestRig d;
    const QString number = QStringLiteral("05718765432");
    EXPECT_EQ(d.finder.FindDestination(number)->name, QStringLiteral("杭州"));
    d.edit(6, kName, QStringLiteral("杭州市"));
    EXPECT_EQ(d.finder.FindDestination(number)->name, QStringLiteral("杭州市"));
    d.edit(6, kType, QStringLiteral("异地手机"));
    EXPECT_EQ(d.finder.FindDestination(number)->type, 2);
    // Once 0571 has become 05719, the number 05718765432 no longer begins with it, and the look-up
    // falls back to the default "0", named 国内长途.
    d.edit(6, kPre, QStringLiteral("05719"));
    EXPECT_EQ(d.finder.FindDestination(number)->name, QStringLiteral("国内长途"));

    ASSERT_TRUE(d.grid().setCurrent(6, kPre));
    d.rig.editor.toolbarClick(4); // 删除字头
    EXPECT_EQ(d.finder.FindDestination(QStringLiteral("05719876"))->name, QStringLiteral("国内长途"));
    // Four changes: the name, the type, the prefix and the deletion.
    EXPECT_EQ(d.changes, 4);
}

TEST(DestTable, FindsTheFirstRowWithThePrefixOrName)
{
    struct Case {
        int button;
        const char* input;
        int row; // -1: not found
        const char* message;
    };
    // A find compares whole values, so "05" misses although "0571" begins with it.
    const Case cases[] = {
        { 1, "0571", 6, "" }, { 1, "*", 3, "" },                       // found as stored: "B"
        { 1, "05", -1, "要查找的字头不存在！" }, { 2, "杭州", 6, "" }, // the first of two
        { 2, "宁波", -1, "要查找的地名不存在！" }, { 2, "", -1, "" },  // nothing typed: nothing done
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        DestRig d;
        // Starting from a cell that no successful case ends on lets a failed search prove that it
        // left the selection alone.
        ASSERT_TRUE(d.grid().setCurrent(2, kName));
        // The click asks for the search text at once, so the answer has to be queued beforehand.
        d.rig.ui.inputs.enqueue(QString::fromUtf8(c.input));
        d.rig.editor.toolbarClick(c.button);
        const QString message = QString::fromUtf8(c.message);
        EXPECT_EQ(d.rig.ui.texts(), message.isEmpty() ? QStringList {} : QStringList { message });
        if (c.row > 0) {
            EXPECT_EQ(d.grid().currentRow(), c.row);
            EXPECT_EQ(d.grid().currentCol(), kPre);
            EXPECT_EQ(d.grid().topRow(), c.row);
            // The selection runs from the prefix to the type, marking the whole record found.
            EXPECT_EQ(d.grid().colSel(), kType);
        } else {
            EXPECT_EQ(d.grid().currentRow(), 2);
            EXPECT_EQ(d.grid().currentCol(), kName);
        }
    }
}

TEST(DestTable, DeletesAfterAskingButNeverADefaultAndKeepsRowsNotYetStored)
{
    {
        DestRig d;
        ASSERT_TRUE(d.grid().setCurrent(2, kName));
        d.rig.editor.toolbarClick(4);
        EXPECT_EQ(d.rig.ui.texts(), QStringList { "缺省字头不能删除！" });
        EXPECT_EQ(d.storedCount(), 8);
    }
    {
        DestRig d;
        ASSERT_TRUE(d.grid().setCurrent(7, kName));
        d.rig.ui.answers.enqueue(MsgAnswer::Cancel);
        d.rig.editor.toolbarClick(4);
        ASSERT_EQ(d.rig.ui.messages.size(), 1);
        EXPECT_EQ(d.rig.ui.messages[0].text, QStringLiteral("确定删除字头139吗？"));
        EXPECT_EQ(d.rig.ui.messages[0].icon, MsgIcon::Question);
        EXPECT_EQ(d.rig.ui.messages[0].buttons, MsgButtons::OkCancel);
        EXPECT_EQ(d.storedCount(), 8);
        EXPECT_EQ(d.changes, 0);
    }
    {
        DestRig d;
        d.rig.editor.toolbarClick(3);
        d.edit(9, kName, QStringLiteral("未存"));
        ASSERT_TRUE(d.grid().setCurrent(7, kName));
        // No answer is queued here, yet the deletion goes ahead, unlike the case above, which has
        // to queue Cancel to stop it.
        d.rig.editor.toolbarClick(4);
        EXPECT_EQ(d.stored(QStringLiteral("139")), QString());
        EXPECT_EQ(d.changes, 1);
        // With row 7 gone, 0852 moves up to 7 and the unsaved row to 8, and column 0 is numbered
        // afresh. Reloading the grid from the database would lose the unsaved row.
        EXPECT_EQ(d.column(kPre), (QStringList { "0", "00", "B", "C", "D", "0571", "0852", "" }));
        EXPECT_EQ(d.column(0), (QStringList { "1", "2", "3", "4", "5", "6", "7", "8" }));
        EXPECT_EQ(d.grid().text(8, kName), QStringLiteral("未存"));
        EXPECT_EQ(d.grid().currentRow(), 7);

        // The row not yet stored goes when it is the one deleted.
        ASSERT_TRUE(d.grid().setCurrent(8, kName));
        d.rig.editor.toolbarClick(4);
        EXPECT_EQ(d.grid().rows(), 8);
        EXPECT_EQ(d.storedCount(), 7);
        // Still 1 from deleting 139: dropping a row that was never stored alters no prefix, so
        // ticket classification is not told.
        EXPECT_EQ(d.changes, 1);
    }
}

TEST(DestTable, ExchangeCodingOfTypedPrefixes)
{
    // A null second value means the input must be refused. The pairs sit on the edges: ten
    // characters pass and eleven do not, "D" passes and "E" does not, and small letters come out
    // as capitals.
    const std::pair<const char*, const char*> cases[] = {
        { "0571", "0571" },
        { "*12#", "B12C" },
        { "b12c", "B12C" },
        { "D", "D" },
        { "", nullptr },
        { "12E", nullptr },
        { "1 2", nullptr },
        { "1234567890", "1234567890" },
        { "12345678901", nullptr },
    };
    for (const auto& [typed, coded] : cases) {
        SCOPED_TRACE(typed);
        const auto out = DestTable::exchangeCoding(QString::fromUtf8(typed));
        EXPECT_EQ(out.has_value(), coded != nullptr);
        if (coded) {
            EXPECT_EQ(*out, QString::fromUtf8(coded));
        }
    }
}
