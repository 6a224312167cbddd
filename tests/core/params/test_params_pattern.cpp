// The pieces of the table pattern that no table of its own shows alone: rows
// chosen by a condition and kept in stored order, reports that insert and
// delete rows or find a row by a text key, amounts added to a stored value,
// text colours, after-commit hooks, marks that give a failure text back,
// buttons that carry their action, and the dialog seam.
#include "ParamTestSupport.h"
#include "app/DialogServices.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A "53" report puts this colour on a row, and the tests compare against it. The black of a "55"
// report takes its place in the reported cell.
constexpr FlexColor kGrey = FlexColor::rgb(192, 192, 192);

// A prefix list of one type, over HeadNumber (type + number is the key): "52"
// lines add a prefix ("CC52" + type + number), "54" lines clear a type, "53"
// lines grey a row out by its key, "55" lines report a row by its key.
class PrefixProbe final : public ParamTable {
public:
    // The counter is not owned. The after-commit hook writes through this pointer, so the counter
    // must outlive the table.
    explicit PrefixProbe(int* afterCommits)
        : m_afterCommits(afterCommits)
    {
        ParamColumn number;
        number.caption = QStringLiteral("号码");
        number.width = 1500;
        number.kind = ParamCellKind::Text;
        number.dbColumn = QStringLiteral("CsNumber");
        // The record is ignored and type 01 is written into the line, so an edit sends "CC5201" +
        // number whatever m_type selects.
        number.command = [](int, const QString& v) -> QString { return QStringLiteral("CC5201") + v; };
        ParamColumn type;
        type.caption = QStringLiteral("类型");
        type.width = 800;
        type.dbColumn = QStringLiteral("CsHeadType");
        // The number is built first but stands second. Column 1 in the reports and tests is the
        // number, column 0 the type.
        m_columns = { type, number };
    }
    int number() const override { return 5; }
    QString caption() const override { return QStringLiteral("字头参数"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    QString dbTable() const override { return QStringLiteral("HeadNumber"); }
    QString keyColumn() const override { return QStringLiteral("CsNumber"); }
    // The order matters: the "53" and "55" reports give their key values as type, then number. The
    // number alone would not do, since two types may hold the same prefix.
    QStringList keyColumns() const override
    {
        return { QStringLiteral("CsHeadType"), QStringLiteral("CsNumber") };
    }
    // The condition binds m_type afresh on each call, so a changed m_type takes effect at the next
    // refresh(). The last member is true here, and the test expects the rows as they were
    // inserted, not sorted by number.
    ParamRowSelection rowSelection() const override
    {
        return { QStringLiteral("CsHeadType = ?"), { m_type }, true };
    }
    std::vector<ParamReport> reports() const override
    {
        // Hook for the "52" report. It adds the number of updates written, which is one for a "52"
        // line. It captures the table itself, so it must not be called after the table is gone.
        auto count = [this](ParamTableHost&, const QString&, const std::vector<ParamCellUpdate>& written) {
            *m_afterCommits += int(written.size());
        };
        return {
            { 52, QStringLiteral("add"),
                [](const QString& line) {
                    // Offsets count from the "CC" at 0: in "CC5201028" the report type is at 2,
                    // the row type "01" at 4 and the number "028" runs from 6 to the end, so
                    // numbers may differ in length. The row is inserted whether or not its type is
                    // the one shown.
                    return std::vector<ParamCellUpdate> { ParamCellUpdate::insertRow(
                        { { QStringLiteral("CsHeadType"), line.mid(4, 2) },
                            { QStringLiteral("CsNumber"), line.mid(6) } }) };
                },
                count },
            { 54, QStringLiteral("clear"),
                [](const QString& line) {
                    // Naming just the type makes the deletion cover every row of that type:
                    // "CC5401" empties type 01 and leaves 02 alone.
                    return std::vector<ParamCellUpdate> { ParamCellUpdate::deleteRows(
                        { { QStringLiteral("CsHeadType"), line.mid(4, 2) } }) };
                } },
            { 53, QStringLiteral("grey"),
                [](const QString& line) {
                    // Neither a record nor a column is known here, hence -1 for both. The row is
                    // found by the key set on the next line, and the colour goes to the cells of
                    // the whole row.
                    auto u = ParamCellUpdate::colour(-1, -1, kGrey);
                    u.key = { line.mid(4, 2), line.mid(6) };
                    return std::vector<ParamCellUpdate> { u };
                } },
            { 55, QStringLiteral("report"),
                [](const QString& line) {
                    // The number serves as key part, stored value and shown text at once, so the
                    // report changes no text. What the test can see is the black set below, and it
                    // lands on column 1 alone.
                    auto u = ParamCellUpdate::byKey(
                        { line.mid(4, 2), line.mid(6) }, 1, line.mid(6), line.mid(6));
                    u.fore = FlexColor::rgb(0, 0, 0);
                    return std::vector<ParamCellUpdate> { u };
                } },
        };
    }
    // One button for each way a click can go: one with its own action, one disabled, and one
    // without an action, which falls through to toolbarClick().
    std::vector<ParamToolButton> toolbar() const override
    {
        ParamToolButton fetch;
        fetch.caption = QStringLiteral("提取当前字头");
        fetch.action = [](ParamTableHost& host) { host.send(QStringLiteral("CC5101FF")); };
        ParamToolButton off;
        off.caption = QStringLiteral("不可用");
        off.enabled = false;
        // The disabled button still has an action, so a click let through by mistake would show up
        // as "CC0000" in the queue.
        off.action = [](ParamTableHost& host) { host.send(QStringLiteral("CC0000")); };
        ParamToolButton byIndex;
        byIndex.caption = QStringLiteral("按序号");
        return { fetch, off, byIndex };
    }
    // Reached for a button that has no action of its own. The index counts from 1, so the third
    // button sends "index 3".
    void toolbarClick(ParamTableHost& host, int index) override
    {
        host.send(QStringLiteral("index %1").arg(index));
    }

    QString m_type = QStringLiteral("01");

private:
    std::vector<ParamColumn> m_columns;
    int* m_afterCommits;
};

// A percentage a report adds to (PabxTimes.InnerPercent1 by period), and a
// column whose kind differs by row.
class PercentProbe final : public ParamTable {
public:
    // Both variants of the percentage column share the caption and the database column and differ
    // in kind and command. The copy must therefore be taken after percent is filled in.
    PercentProbe()
    {
        ParamColumn index;
        index.caption = QStringLiteral("序号");
        index.dbColumn = QStringLiteral("CsIndex");
        ParamColumn percent;
        percent.caption = QStringLiteral("折价");
        percent.dbColumn = QStringLiteral("InnerPercent1");
        percent.kind = ParamCellKind::Fixed;
        m_columns = { index, percent };
        m_editable = percent;
        m_editable.kind = ParamCellKind::Toggle;
        // The record is padded to two digits and the value follows: record 1 switched on gives
        // "CC78" + "01" + "1" = "CC78011".
        m_editable.command = [](int record, const QString& v) -> QString {
            return QStringLiteral("CC78%1").arg(record, 2, 10, QLatin1Char('0')) + v;
        };
    }
    int number() const override { return 7; }
    QString caption() const override { return QStringLiteral("折价时段参数"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    QString dbTable() const override { return QStringLiteral("PabxTimes"); }
    // A limit of 4 selects the records 0 to 3. The limit is read at every call, so raising m_limit
    // shows more rows once the table is shown again.
    ParamRowSelection rowSelection() const override
    {
        return { QStringLiteral("CsIndex < ?"), { m_limit }, false };
    }
    // With true, countsChanged() shows the table again, so a new m_limit takes effect without
    // another showTable().
    bool followsCounts() const override { return true; }
    // Odd records get the toggle in column 1, everything else the ordinary column. Record 1 stands
    // in grid row 2, below the header and record 0. The pointer leads into this object, so it is
    // valid while the table lives.
    const ParamColumn* cellColumn(int record, int col) const override
    {
        return (col == 1 && record % 2 == 1) ? &m_editable : column(col);
    }
    std::vector<ParamReport> reports() const override
    {
        return { { 46, QStringLiteral("add"), [](const QString& line) {
                      // "CC460215" means record 02, amount 15, both read as decimal. The function
                      // at the end formats the sum for the grid, while the database keeps the bare
                      // number.
                      return std::vector<ParamCellUpdate> { ParamCellUpdate::add(line.mid(4, 2).toInt(), 1,
                          line.mid(6).toInt(),
                          [](const QVariant& v) -> QString { return v.toString() + "%"; }) };
                  } } };
    }
    int m_limit = 4;

private:
    std::vector<ParamColumn> m_columns;
    ParamColumn m_editable;
};

// Builds both tables, the database and the rig for one test, and keeps plain pointers to the
// tables so that a test can change their selection while they are in use.
struct Probe {
    Probe()
        : rig(registry(), database())
    { }
    // Called while rig is being built. The plain pointers must be taken before std::move hands the
    // tables to the registry, because the unique_ptr is empty afterwards.
    ParamTableRegistry registry()
    {
        ParamTableRegistry r;
        auto prefix = std::make_unique<PrefixProbe>(&afterCommits);
        prefixes = prefix.get();
        r.add(std::move(prefix));
        auto percent = std::make_unique<PercentProbe>();
        percents = percent.get();
        r.add(std::move(percent));
        return r;
    }
    static QSqlDatabase database()
    {
        QSqlDatabase db = periodDatabase();
        // Stored out of key order on purpose: the list shows them as stored.
        for (const char* n : { "139", "010", "0755", "021" })
            db::insertRow(db, QStringLiteral("HeadNumber"),
                { { "CsHeadType", QStringLiteral("01") }, { "CsNumber", QString::fromLatin1(n) } });
        // One row of another type, so that a selection that ignored the type would show a fifth
        // row.
        db::insertRow(db, QStringLiteral("HeadNumber"), { { "CsHeadType", "02" }, { "CsNumber", "110" } });
        return db;
    }
    // Starts at row 1 to leave out the header. The result is a copy of the texts at this moment,
    // so it has to be called again after a report.
    QStringList column(int col)
    {
        QStringList out;
        for (int r = 1; r < rig.grid().rows(); ++r)
            out << rig.grid().text(r, col);
        return out;
    }
    // These three must stay above rig. Members are initialised in the order of declaration, and
    // building rig calls registry(), which fills the two pointers. Declared below rig, they would
    // be reset to nullptr afterwards.
    int afterCommits = 0;
    PrefixProbe* prefixes = nullptr;
    PercentProbe* percents = nullptr;
    ParamRig rig;
};

// The least a dialog model needs here: a form name, which openDialog() matches against the name a
// form was registered under.
class RecordingModel final : public DialogModel {
public:
    QString formName() const override { return QStringLiteral("frmProbe"); }
};

} // namespace

TEST(ParamPattern, RowsComeFromTheSelectionInStoredOrderAndFollowInsertsAndDeletions)
{
    Probe p;
    ASSERT_TRUE(p.rig.editor.showTable(5));
    EXPECT_EQ(p.column(1), (QStringList { "139", "010", "0755", "021" }));

    // The cursor is put away from the first row, so that a refill that reset it would be noticed.
    p.rig.grid().setCurrent(3, 1);
    p.rig.link.ComDataHandling(QStringLiteral("CC5201028"));
    EXPECT_EQ(p.column(1), (QStringList { "139", "010", "0755", "021", "028" }));
    EXPECT_EQ(p.rig.grid().currentRow(), 3) << "the cursor stays where it was";
    EXPECT_EQ(p.afterCommits, 1) << "the after-commit hook hears what was written";
    p.rig.link.ComDataHandling(QStringLiteral("CC5202119"));
    EXPECT_EQ(p.column(1).size(), 5) << "a row of another type is stored, not shown";

    p.rig.link.ComDataHandling(QStringLiteral("CC5401"));
    EXPECT_TRUE(p.column(1).isEmpty());
    // Changing m_type alone leaves the grid as it is. refresh() asks for the selection again and
    // reads the rows of type 02, where "119" was stored by the earlier "CC5202119" while type 01
    // was on screen.
    p.prefixes->m_type = QStringLiteral("02");
    p.rig.editor.refresh();
    EXPECT_EQ(p.column(1), (QStringList { "110", "119" })) << "the other type is untouched";

    // A row that breaks the key (the same prefix twice) writes nothing.
    p.rig.link.ComDataHandling(QStringLiteral("CC5202110"));
    EXPECT_EQ(p.column(1), (QStringList { "110", "119" }));
}

TEST(ParamPattern, ReportsFindRowsByTheirKeyAndColourThem)
{
    Probe p;
    ASSERT_TRUE(p.rig.editor.showTable(5));
    // Splits into type "01" and number "01 0", which no row holds.
    p.rig.link.ComDataHandling(QStringLiteral("CC530101 0")); // no such key: nothing
    // Splits into type "01" and number "0755", the third row as stored and so grid row 3. Row 2 is
    // checked too, to show that the colour does not spread.
    p.rig.link.ComDataHandling(QStringLiteral("CC53010755"));
    EXPECT_EQ(p.rig.grid().foreColor(3, 0), kGrey);
    EXPECT_EQ(p.rig.grid().foreColor(3, 1), kGrey);
    EXPECT_FALSE(p.rig.grid().foreColor(2, 1).isSet());
    p.rig.link.ComDataHandling(QStringLiteral("CC55010755"));
    EXPECT_EQ(p.rig.grid().foreColor(3, 1), FlexColor::rgb(0, 0, 0)) << "a reported row is in step again";
    EXPECT_EQ(p.rig.grid().foreColor(3, 0), kGrey) << "only the reported cell changes";
}

TEST(ParamPattern, AnAddReportAddsToTheStoredValue)
{
    Probe p;
    ASSERT_TRUE(p.rig.editor.showTable(7));
    EXPECT_EQ(p.column(0), (QStringList { "0", "1", "2", "3" })) << "rows below the limit only";
    p.rig.link.ComDataHandling(QStringLiteral("CC460215"));
    p.rig.link.ComDataHandling(QStringLiteral("CC460205"));
    // The period starts at 100, so 15 and then 5 make 120. The second report must build on the
    // stored 115, not on the formatted text in the grid.
    EXPECT_EQ(p.rig.value(QStringLiteral("PabxTimes"), 2, QStringLiteral("InnerPercent1")), "120");
    EXPECT_EQ(p.rig.grid().text(3, 1), "120%");
    p.rig.link.ComDataHandling(QStringLiteral("CC460905")); // a period not shown: stored only
    EXPECT_EQ(p.rig.value(QStringLiteral("PabxTimes"), 9, QStringLiteral("InnerPercent1")), "105");

    // The records 0 to 5 now match, which makes six rows. Record 9, raised above, is still
    // outside.
    p.percents->m_limit = 6;
    p.rig.editor.countsChanged();
    EXPECT_EQ(p.column(0).size(), 6) << "a table that follows the counts is shown again";
}

TEST(ParamPattern, EditKindsFollowTheRow)
{
    Probe p;
    ASSERT_TRUE(p.rig.editor.showTable(7));
    p.rig.grid().setCurrent(1, 1);
    // A fixed cell sends nothing but moves the cursor down, which is why the next call acts on
    // record 1 without another setCurrent().
    p.rig.editor.doubleClick(); // record 0: fixed
    p.rig.editor.doubleClick(); // record 1: a toggle
    EXPECT_EQ(p.rig.queued(), QStringList { "CC78011" });
    EXPECT_TRUE(p.rig.editor.isPending(2, 1));
    // The toggle moved the cursor on, so it has to be put back on the waiting cell.
    p.rig.grid().setCurrent(2, 1);
    p.rig.editor.doubleClick();
    EXPECT_EQ(p.rig.queued(), QStringList { "CC78011" })
        << "a cell waiting for its echo is not toggled again";
}

TEST(ParamPattern, MarksGiveTheirFailureTextOrTheOldTextBack)
{
    Probe p;
    ASSERT_TRUE(p.rig.editor.showTable(7));
    // Two marks with different ends: this one lasts 3000 ms and leaves its own failure text, the
    // other lasts 1000 ms and, with no failure text, gives back what the cell showed before.
    ParamMark failing;
    failing.text = QStringLiteral("待收");
    failing.timeoutMs = 3000;
    failing.failText = QStringLiteral("失败");
    p.rig.editor.markPending(1, 1, failing);
    p.rig.editor.markPending(2, 1, ParamMark { QStringLiteral("…"), 1000, std::nullopt });
    EXPECT_EQ(p.rig.grid().text(1, 1), "待收");
    // Moving the clock does not end a mark by itself; expirePending() compares the times. At 1000
    // ms the second mark is over, while the first has 2000 ms left.
    p.rig.clock.advanceMs(1000);
    p.rig.editor.expirePending();
    EXPECT_EQ(p.rig.grid().text(2, 1), "100");
    EXPECT_EQ(p.rig.grid().text(1, 1), "待收");
    p.rig.clock.advanceMs(2000);
    p.rig.editor.expirePending();
    EXPECT_EQ(p.rig.grid().text(1, 1), "失败");
    // A mark can also be taken off by hand. clearMark() gives the old text back without waiting
    // for a timeout, and pendingCount() is then 0 because the other two have expired.
    p.rig.editor.markPending(3, 1, ParamMark {});
    p.rig.editor.clearMark(3, 1);
    EXPECT_EQ(p.rig.grid().text(3, 1), "100");
    EXPECT_EQ(p.rig.editor.pendingCount(), 0);
}

TEST(ParamPattern, ButtonsCarryTheirActionAndADisabledOneDoesNothing)
{
    Probe p;
    ASSERT_TRUE(p.rig.editor.showTable(5));
    // Clicks count from 1. The second button adds nothing to the queue, so two lines come from
    // three clicks.
    p.rig.editor.toolbarClick(1);
    p.rig.editor.toolbarClick(2);
    p.rig.editor.toolbarClick(3);
    EXPECT_EQ(p.rig.queued(), (QStringList { "CC5101FF", "index 3" }));
}

TEST(ParamPattern, DialogsOpenThroughTheFormTheUiRegistered)
{
    Probe p;
    auto model = std::make_shared<RecordingModel>();
    // Three stages follow: no services set, services without a matching form, and a registered
    // form. The first two must return false rather than fail.
    EXPECT_FALSE(p.rig.editor.openDialog(model)) << "no forms: nothing opens";

    DialogServices dialogs;
    p.rig.editor.setDialogs(&dialogs);
    EXPECT_FALSE(p.rig.editor.openDialog(model)) << "no form of that name";
    std::shared_ptr<DialogModel> shown;
    dialogs.registerForm(QStringLiteral("frmProbe"), [&shown](std::shared_ptr<DialogModel> m) { shown = m; });
    EXPECT_TRUE(p.rig.editor.openDialog(model));
    // The pointers are compared because the form must receive the caller's own model. Otherwise a
    // signal from the form's side would not reach what the caller connected to.
    EXPECT_EQ(shown.get(), model.get());
    int closed = 0;
    QObject::connect(model.get(), &DialogModel::closeRequested, [&closed] { ++closed; });
    model->requestClose();
    EXPECT_EQ(closed, 1);
}

// A handler that writes its tables itself asks whether its table is on
// screen before it refills the grid; a find asks the views to scroll a row
// to the top and to select its cells.
TEST(ParamPattern, TheHostSaysWhichTableIsShownAndTheGridCarriesTopRowAndColSel)
{
    Probe p;
    EXPECT_FALSE(p.rig.editor.shows(5));
    ASSERT_TRUE(p.rig.editor.showTable(5));
    EXPECT_TRUE(p.rig.editor.shows(5));
    EXPECT_FALSE(p.rig.editor.shows(7));
    EXPECT_FALSE(p.rig.editor.shows(9)) << "no such table";

    FlexGrid& g = p.rig.grid();
    // The signals are collected in lists, so a change reported twice or a rejected value that
    // still sent a signal would make the comparison fail.
    QList<int> tops;
    QList<int> sels;
    QObject::connect(&g, &FlexGrid::topRowChanged, [&](int row) { tops << row; });
    QObject::connect(&g, &FlexGrid::colSelChanged, [&](int col) { sels << col; });
    g.setTopRow(3);
    // Rows count from 0, so rows() is one past the last. The table has two columns, so column 5
    // below is refused in the same way.
    g.setTopRow(g.rows()); // no such row: nothing
    g.setColSel(1);
    g.setColSel(5);
    EXPECT_EQ(tops, QList<int> { 3 });
    EXPECT_EQ(g.topRow(), 3);
    EXPECT_EQ(sels, QList<int> { 1 });
    EXPECT_EQ(g.colSel(), 1);
}

// A routine that adds a row asks the pane for the edit box over it.
TEST(ParamPattern, ARoutineCanAskForTheEditBox)
{
    Probe p;
    int asked = 0;
    QObject::connect(&p.rig.editor, &ParamEditor::editBoxRequested, [&] { ++asked; });
    // Called through the interface a table routine is handed, not through the editor's own type.
    ParamTableHost& host = p.rig.editor;
    host.openEditBox();
    EXPECT_EQ(asked, 1);
}

namespace {

// Two-state and cycling cells whose texts are not "√" and whose cycle meets
// texts that are no entry: the description column of AutoTimes shows what
// the test puts there.
class ModeProbe final : public ParamTable {
public:
    ModeProbe()
    {
        ParamColumn index;
        index.caption = QStringLiteral("序号");
        index.dbColumn = QStringLiteral("CsIndex");
        ParamColumn tone;
        tone.kind = ParamCellKind::Toggle;
        tone.toggleOn = QStringLiteral("音频");
        tone.command = [](int, const QString& v) -> QString { return QStringLiteral("tone ") + v; };
        // unknownEntry keeps its default here: a text outside the list counts as the first entry,
        // so the second one is sent.
        ParamColumn asFirst;
        asFirst.kind = ParamCellKind::Cycle;
        asFirst.values = { QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙") };
        asFirst.command = [](int, const QString& v) -> QString { return QStringLiteral("first ") + v; };
        // Copied once the kind and values are set. The copies differ in what an unknown text
        // sends, and their own command word shows which column a queued line came from.
        ParamColumn toZero = asFirst;
        toZero.unknownEntry = 0;
        toZero.command = [](int, const QString& v) -> QString { return QStringLiteral("zero ") + v; };
        ParamColumn nothing = asFirst;
        nothing.unknownEntry = ParamColumn::kSendNothing;
        nothing.command = [](int, const QString& v) -> QString { return QStringLiteral("none ") + v; };
        m_columns = { index, tone, asFirst, toZero, nothing };
    }
    int number() const override { return 8; }
    QString caption() const override { return QStringLiteral("模式"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    QString dbTable() const override { return QStringLiteral("AutoTimes"); }

private:
    std::vector<ParamColumn> m_columns;
};

} // namespace

TEST(ParamPattern, TogglesCompareTheirOwnOnTextAndCyclesSayWhatAnUnknownTextSends)
{
    struct Case {
        int col;
        const char* shown;
        const char* line; // nullptr: nothing sent
    };
    // A cycle sends the index of the entry after the shown one: "丙" is 2 and wraps to 0, "乙" is 1
    // and sends 2. With unknownEntry 0 the entry sent is 0 itself, not the one after it. "√"
    // counts as off in a column whose on-text is "音频".
    const Case cases[] = {
        { 1, "音频", "tone 0" },
        { 1, "脉冲", "tone 1" },
        { 1, "√", "tone 1" },
        { 2, "丙", "first 0" },
        { 2, "错误", "first 1" }, // as if it showed the first entry
        { 3, "乙", "zero 2" },
        { 3, "错误", "zero 0" },
        { 4, "丙", "none 0" },
        { 4, "错误", nullptr },
    };
    for (const Case& c : cases) {
        // A new rig for each case, so that the queue holds nothing from the case before and no
        // cell is still waiting.
        ParamTableRegistry r;
        r.add(std::make_unique<ModeProbe>());
        ParamRig rig(std::move(r));
        ASSERT_TRUE(rig.editor.showTable(8));
        rig.grid().setText(2, c.col, QString::fromUtf8(c.shown));
        rig.grid().setCurrent(2, c.col);
        EXPECT_EQ(rig.editor.doubleClick(), CellOutcome::Done);
        EXPECT_EQ(rig.queued(), c.line ? QStringList { QString::fromUtf8(c.line) } : QStringList {})
            << c.col << " " << c.shown;
        EXPECT_EQ(rig.grid().currentRow(), 3) << "the cursor moves on either way";
    }
}

namespace {

// Eight two-character slots packed into AutoTimes.CsInfo: "47" lines
// ("CC47" + period + slot + two characters) replace one slot; a double-click
// on the slots opens a pop-up menu whose entry k sends "CC48" + period + k.
class SlotProbe final : public ParamTable {
public:
    SlotProbe()
    {
        ParamColumn index;
        index.caption = QStringLiteral("序号");
        index.dbColumn = QStringLiteral("CsIndex");
        ParamColumn slots;
        slots.caption = QStringLiteral("时段");
        slots.dbColumn = QStringLiteral("CsInfo");
        m_columns = { index, slots };
    }
    int number() const override { return 6; }
    QString caption() const override { return QStringLiteral("时段"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    QString dbTable() const override { return QStringLiteral("AutoTimes"); }
    std::vector<ParamReport> reports() const override
    {
        return { { 47, QStringLiteral("slot"),
            [](const QString& line) {
                // In "CC47021XY" the period is "02", the slot "1" and the new text "XY". Slots are
                // two characters wide, so slot 1 starts at offset 2. The brackets are added for
                // the grid and are not stored.
                return std::vector<ParamCellUpdate> { ParamCellUpdate::splice({ line.mid(4, 2).toInt() }, 1,
                    2 * line.mid(6, 1).toInt(), line.mid(7, 2),
                    [](const QVariant& v) -> QString { return QStringLiteral("[") + v.toString() + "]"; }) };
            } } };
    }
    // Returning PopupMenu makes the editor offer what popupMenu() returns for the cell; the choice
    // comes back later through popupChosen().
    CellOutcome cellAction(ParamTableHost&, int, int col, const QString&) override
    {
        return col == 1 ? CellOutcome::PopupMenu : CellOutcome::Done;
    }
    ParamPopupMenu popupMenu(int, int col) const override
    {
        return col == 1
            ? ParamPopupMenu { QStringLiteral("菜单"), { QStringLiteral("甲"), QStringLiteral("乙") } }
            : ParamPopupMenu {};
    }
    // Gets the record the menu was opened on, not the one under the cursor. Entries count from 0:
    // record 2 and the second entry give "CC4821". sendEdit() also marks the cell as waiting,
    // which shows as "…".
    void popupChosen(ParamTableHost& host, int record, int, int entry) override
    {
        host.sendEdit(record, 1, QStringLiteral("CC48%1%2").arg(record).arg(entry));
    }

private:
    std::vector<ParamColumn> m_columns;
};

ParamTableRegistry slotRegistry()
{
    ParamTableRegistry r;
    r.add(std::make_unique<SlotProbe>());
    return r;
}

} // namespace

TEST(ParamPattern, ASpliceReportReplacesOneSlotOfThePackedText)
{
    ParamRig rig(slotRegistry());
    // Written before showTable(), so the grid is filled from the packed text. Record 2 stands in
    // grid row 3.
    db::updateRow(rig.db, "AutoTimes", "CsIndex", 2, { { "CsInfo", "AABBCC" } });
    ASSERT_TRUE(rig.editor.showTable(6));
    rig.link.ComDataHandling(QStringLiteral("CC47021XY"));
    EXPECT_EQ(rig.value("AutoTimes", 2, "CsInfo"), "AAXYCC");
    EXPECT_EQ(rig.grid().text(3, 1), "[AAXYCC]");
    // Slot 4 starts at offset 8, but the stored text has six characters. Two zeros fill the gap
    // before "ZZ" is put in.
    rig.link.ComDataHandling(QStringLiteral("CC47024ZZ")); // beyond the stored text: filled first
    EXPECT_EQ(rig.value("AutoTimes", 2, "CsInfo"), "AAXYCC00ZZ");
    // Reads as period 40, slot 4. A splice changes existing rows and adds none.
    rig.link.ComDataHandling(QStringLiteral("CC47404ZZ")); // no such row
    EXPECT_EQ(rig.value("AutoTimes", 40, "CsInfo"), "");
}

TEST(ParamPattern, APopupMenuCellSendsTheEntryTakenForItsOwnRow)
{
    ParamRig rig(slotRegistry());
    ASSERT_TRUE(rig.editor.showTable(6));
    rig.grid().setCurrent(3, 1);
    EXPECT_EQ(rig.editor.doubleClick(), CellOutcome::PopupMenu);
    EXPECT_EQ(rig.editor.popupMenu().caption, "菜单");
    EXPECT_EQ(rig.editor.popupMenu().entries, (QStringList { "甲", "乙" }));
    EXPECT_EQ(rig.grid().currentRow(), 3) << "the cursor waits for the choice";
    rig.grid().setCurrent(5, 1); // the cursor moved meanwhile: the menu keeps its row
    rig.editor.choosePopupEntry(1);
    EXPECT_EQ(rig.queued(), QStringList { "CC4821" });
    EXPECT_EQ(rig.grid().text(3, 1), "…");
    rig.editor.choosePopupEntry(0);
    EXPECT_EQ(rig.queued().size(), 1) << "a menu is taken once";

    rig.grid().setCurrent(4, 1);
    rig.editor.doubleClick();
    // The menu has the entries 0 and 1, so 2 stands for closing it without a choice.
    rig.editor.choosePopupEntry(2); // no such entry: left without a choice
    EXPECT_EQ(rig.queued().size(), 1);
    rig.grid().setCurrent(4, 0);
    EXPECT_EQ(rig.editor.doubleClick(), CellOutcome::Done);
    EXPECT_TRUE(rig.editor.popupMenu().entries.isEmpty());
}

TEST(ParamPattern, ADisabledGridTakesNoDoubleClickNorMenuEntryUntilEnabledAgain)
{
    ParamRig rig(slotRegistry());
    ASSERT_TRUE(rig.editor.showTable(6));
    QList<bool> told;
    QObject::connect(&rig.editor, &ParamEditor::gridEnabledChanged, [&](bool on) { told << on; });
    EXPECT_TRUE(rig.editor.gridEnabled());

    rig.grid().setCurrent(3, 1);
    EXPECT_EQ(rig.editor.doubleClick(), CellOutcome::PopupMenu);
    ParamTableHost& host = rig.editor;
    host.setGridEnabled(false);
    // The repeated call changes nothing and must not send the signal again; the list checked below
    // holds one false.
    host.setGridEnabled(false);
    EXPECT_FALSE(host.gridEnabled());
    // Disabling has to drop the open menu as well. Otherwise this late choice would still send a
    // line for record 2.
    rig.editor.choosePopupEntry(1); // a menu left open when the grid was disabled
    EXPECT_TRUE(rig.queued().isEmpty());
    rig.grid().setCurrent(4, 1);
    EXPECT_EQ(rig.editor.doubleClick(), CellOutcome::Done);
    EXPECT_TRUE(rig.editor.popupMenu().entries.isEmpty());
    EXPECT_EQ(rig.grid().currentRow(), 4) << "a disabled grid keeps its cursor";

    host.setGridEnabled(true);
    EXPECT_EQ(told, (QList<bool> { false, true })) << "a change is told once";
    // The cursor is still on row 4, that is record 3, so entry 0 sends "CC4830".
    EXPECT_EQ(rig.editor.doubleClick(), CellOutcome::PopupMenu);
    rig.editor.choosePopupEntry(0);
    EXPECT_EQ(rig.queued(), QStringList { "CC4830" });
}
