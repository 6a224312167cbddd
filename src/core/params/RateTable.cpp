/*
 * Keeps the tariff rows of PabxFee in step between the database, the grid and the exchange. An
 * edit goes through commit(), which checks the input, writes the database and only then changes
 * the cell. upload() turns the rows in state 1 or 2 into lines but leaves their state alone; the
 * reports handled by HandleRateReport() and HandleRateDeleted() settle or remove them. fetch()
 * shares m_fetch with HandleRateReport(), so that rows with pending changes survive a fetch.
 * Throughout, a grid row is its record number plus one, and the prefix cell's text is the database
 * key.
 */
#include "params/RateTable.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/NameTables.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "db/SqlValues.h"
#include "grid/FlexGrid.h"
#include "grid/GridStriping.h"
#include "link/LinkJob.h"

#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

QString title()
{
    return QString::fromUtf8(kProgramTitle);
}

// A cell outside the grid reads as empty, the same as a blank one.
QString trimmedText(const FlexGrid& grid, int row, int col)
{
    return grid.contains(row, col) ? grid.text(row, col).trimmed() : QString();
}

// What a tariff column holds: its database column and whether it is money
// (0-255.99) or a byte (0-255).
struct TariffColumn {
    int col;
    const char* db;
    bool money;
};
// The column numbers must follow the order of the add() calls in the constructor: HandFee, for
// instance, is the ninth call and so column 8.
constexpr TariffColumn kTariff[] = {
    { 4, "FirstTimes", false },
    { 5, "FirstRation", true },
    { 6, "TimeLen", false },
    { 7, "TimeRation", true },
    { 8, "HandFee", true },
    { 9, "AddFee", true },
    { 10, "AddPercent", false },
};

// Null for a column that holds no tariff value; otherwise a pointer into kTariff, which stays
// valid.
const TariffColumn* tariffColumn(int col)
{
    for (const TariffColumn& t : kTariff)
        if (t.col == col)
            return &t;
    return nullptr;
}

// A NULL in the database reads as 0 here and is shown as "0".
QString byteText(const QSqlRecord& r, const char* column)
{
    return QString::number(r.value(QString::fromLatin1(column)).toLongLong());
}

QString moneyText(const QSqlRecord& r, const char* column)
{
    return FormatMoney(db::toMoney(r.value(QString::fromLatin1(column))));
}

// A typed tariff value, checked against what the line can carry: the stored
// value (a whole number, or money to the fen) and its cell text; nothing
// after telling the operator.
std::optional<std::pair<QVariant, QString>> tariffValue(
    UiServices& ui, const TariffColumn& t, const QString& input)
{
    if (!t.money) {
        if (!CheckRange(ui, input, 0, 255))
            return std::nullopt;
        const qint64 n = RoundHalfEven(lenientNumber(input));
        // The percent sign belongs to the cell text only; the database gets the bare number.
        return std::make_pair(QVariant(n), t.col == 10 ? QString::number(n) + "%" : QString::number(n));
    }
    const std::optional<double> amount = numberFromText(input);
    // Rounding to whole fen comes before the range check: 0.29 * 100 is slightly below 29 in a
    // double and still gives 29 fen, and 256 gives 25600 and is refused. Unreadable or infinite
    // input becomes -1 and so takes the same refusal as a negative amount.
    const qint64 fen = amount && std::isfinite(*amount) ? RoundHalfEven(*amount * 100) : -1;
    if (fen < 0 || fen > 25599) {
        ui.messageBox(MsgIcon::Information, title(), QStringLiteral("参数只能在0到255.99之间"));
        return std::nullopt;
    }
    const Money m = Money::fromFen(fen);
    return std::make_pair(db::moneyValue(m), FormatMoney(m));
}

// The prefix as the exchange takes it: digits, "*" and "#" (as "B" and "C"),
// 1 to 16 characters.
std::optional<QString> ratePrefix(const QString& typed)
{
    // The text is not trimmed first, so a blank anywhere in it is refused by the loop below.
    if (typed.isEmpty() || typed.size() > RateTable::kPrefixLength)
        return std::nullopt;
    for (const QChar c : typed)
        if (!c.isDigit() && c != QLatin1Char('*') && c != QLatin1Char('#'))
            return std::nullopt;
    // The result is the stored form, not the typed one; comparisons with database keys and grid
    // cells must use it.
    return DialToSwitchDigits(typed);
}

// Any result other than Changed counts as a failure, and the callers then leave the grid as it
// was.
bool setColumns(QSqlDatabase db, const QString& prefix, const db::ColumnValues& values)
{
    return db::updateRow(db, QStringLiteral("PabxFee"), QStringLiteral("HeadStr"), prefix, values)
        == db::RowResult::Changed;
}

} // namespace

// The order of the add() calls fixes the column numbers, which kPrefixCol, kNameCol, kTypeCol,
// kStateCol and kTariff repeat as constants. Inserting or moving a column means changing those
// too.
RateTable::RateTable()
{
    // The returned reference points into m_columns and may dangle once the next add() grows the
    // vector, so it must be used up before then.
    auto add = [this](const char* caption, int width, ParamCellKind kind, const char* db) -> ParamColumn& {
        ParamColumn c;
        c.caption = QString::fromUtf8(caption);
        c.width = width;
        c.kind = kind;
        c.dbColumn = QString::fromLatin1(db);
        m_columns.push_back(c);
        return m_columns.back();
    };
    add("序号", 1000, ParamCellKind::Fixed, "").show
        = [](const QSqlRecord&, int record) -> QString { return QString::number(record + 1); };
    // The prefix and name columns get no show function here, and fillRow() accordingly starts its
    // calls at the type column.
    add("费率字头", 1500, ParamCellKind::Text, "HeadStr");
    add("字头名称", 2000, ParamCellKind::Text, "HeadName");
    ParamColumn& type = add("字头类型", 1500, ParamCellKind::Choice, "HeadType");
    type.values = headTypeNames();
    type.show = [](const QSqlRecord& r, int) -> QString { return headTypeName(r.value("HeadType").toInt()); };
    add("首次时长(秒)", 1500, ParamCellKind::NumberRange, "FirstTimes").show
        = [](const QSqlRecord& r, int) -> QString { return byteText(r, "FirstTimes"); };
    add("首次费率", 1500, ParamCellKind::Text, "FirstRation").show
        = [](const QSqlRecord& r, int) -> QString { return moneyText(r, "FirstRation"); };
    add("计次时长(秒)", 1500, ParamCellKind::NumberRange, "TimeLen").show
        = [](const QSqlRecord& r, int) -> QString { return byteText(r, "TimeLen"); };
    add("计次费率", 1500, ParamCellKind::Text, "TimeRation").show
        = [](const QSqlRecord& r, int) -> QString { return moneyText(r, "TimeRation"); };
    add("手续费", 1500, ParamCellKind::Text, "HandFee").show
        = [](const QSqlRecord& r, int) -> QString { return moneyText(r, "HandFee"); };
    add("附加费", 1500, ParamCellKind::Text, "AddFee").show
        = [](const QSqlRecord& r, int) -> QString { return moneyText(r, "AddFee"); };
    add("附加百分比", 1500, ParamCellKind::NumberRange, "AddPercent").show
        = [](const QSqlRecord& r, int) -> QString { return byteText(r, "AddPercent") + "%"; };
    // States 1 and 2 look alike in the grid: a row marked for deletion carries the same tick as an
    // edited one.
    add("需要同步", 1000, ParamCellKind::Fixed, "State").show = [](const QSqlRecord& r, int) -> QString {
        return r.value("State").toInt() == 0 ? QStringLiteral("-") : QStringLiteral("√");
    };
    // The limits go to every column, but money is not bound by them: tariffValue() checks it in
    // fen, up to 25599.
    for (ParamColumn& c : m_columns) {
        c.min = 0;
        c.max = 255;
    }
}

// Built on the first call and kept. A name's position in the list is its type code, so the order
// matters to stored rows.
const QStringList& RateTable::headTypeNames()
{
    static const QStringList names = BuildHeadTypeNames();
    return names;
}

// A code outside the list gives an error text instead of reading past the end.
QString RateTable::headTypeName(int code)
{
    const QStringList& names = headTypeNames();
    return (code >= 0 && code < names.size()) ? names.at(code) : QStringLiteral("错误！");
}

// kDefaultRows is compared with record numbers, so any other order would protect the wrong rows.
ParamRowSelection RateTable::rowSelection() const
{
    ParamRowSelection s;
    s.rowidOrder = true; // the first five stored are the defaults
    return s;
}

// The actions capture this object, so it must outlive the buttons.
std::vector<ParamToolButton> RateTable::toolbar() const
{
    std::vector<ParamToolButton> b;
    b.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("新增字头"));
    b.back().action = [this](ParamTableHost& host) { addRow(host); };
    b.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("删除字头"));
    b.back().action = [this](ParamTableHost& host) { deleteRow(host); };
    b.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("保存字头"));
    // Sent straight through the host, without the link check of upload() or a LinkJob.
    b.back().action = [](ParamTableHost& host) { host.send(QStringLiteral("CC0907")); };
    b.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("费率下传"));
    b.back().action = [this](ParamTableHost& host) { upload(host); };
    b.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("费率提取"));
    b.back().action = [this](ParamTableHost& host) { fetch(host); };
    return b;
}

std::vector<ParamReport> RateTable::reports() const
{
    // Written here rather than as cell updates: a new row is appended to the
    // grid without showing the table again, which would lose the grey of the
    // rows a fetch has not reported yet.
    return {
        ParamReport(
            72, QStringLiteral("HandleRateReport"),
            [](const QString& line) {
                // Decoded here only to let a malformed line throw ConversionError; the result is
                // dropped and HandleRateReport() decodes the line again.
                parseReport(line);
                return std::vector<ParamCellUpdate> {};
            },
            [this](ParamTableHost& host, const QString& line, const std::vector<ParamCellUpdate>&) {
                HandleRateReport(host, line);
            }),
        ParamReport(
            74, QStringLiteral("HandleRateDeleted"),
            [](const QString& line) {
                // As above, only a line that is too short matters here; the handler takes the
                // prefix out itself.
                parseDeleted(line);
                return std::vector<ParamCellUpdate> {};
            },
            [this](ParamTableHost& host, const QString& line, const std::vector<ParamCellUpdate>&) {
                HandleRateDeleted(host, line);
            }),
    };
}

// The default rows are tested first, so in records 0 to 4 even the number column brings the
// message, while in later rows it is ignored silently.
CellOutcome RateTable::cellAction(ParamTableHost& host, int record, int col, const QString&)
{
    if (record < kDefaultRows && col <= kTypeCol) {
        host.ui().messageBox(MsgIcon::Information, title(),
            QStringLiteral("默认费率字头、名称、类型不能删除和编辑，但可以修改费率、手续费等参数"));
        return CellOutcome::Done;
    }
    if (col == 0 || col == kStateCol)
        return CellOutcome::Done;
    return col == kTypeCol ? CellOutcome::ChoiceList : CellOutcome::EditBox;
}

// Touches the cell only. The State in the database must have been written before, or the tick
// would promise an upload that does not happen.
void RateTable::markChanged(FlexGrid& grid, int row) const
{
    grid.setText(row, kStateCol, QStringLiteral("√"));
}

// A row with an empty prefix cell is new and not stored yet: its other cells are changed in the
// grid alone until a valid prefix is entered, which inserts the whole row.
void RateTable::commit(ParamTableHost& host, int record, int col, const QString& input)
{
    FlexGrid& grid = host.grid();
    const int row = record + 1;
    if (!grid.contains(row, col) || col == 0 || col == kStateCol)
        return;
    if (record < kDefaultRows && col <= kTypeCol)
        return; // the default prefixes keep prefix, name and type
    // The key of the stored row, read before the edit changes the cell.
    const QString p = trimmedText(grid, row, kPrefixCol);
    QSqlDatabase db = host.switchDb();

    if (col == kPrefixCol) {
        const std::optional<QString> prefix = ratePrefix(input);
        if (!prefix) {
            host.ui().messageBox(
                MsgIcon::Information, title(), QStringLiteral("费率字头只能由0～9、*和#组成，长度1-16位"));
            return;
        }
        // Must come before the duplicate check, which would otherwise find this very row.
        if (*prefix == p)
            return;
        // A row marked 2 still occupies its prefix, so that prefix cannot be entered again until
        // the exchange has reported the deletion and the row is gone.
        if (db::readRow(db, dbTable(), keyColumn(), *prefix) || gridRowOf(grid, *prefix) >= 0) {
            host.ui().messageBox(MsgIcon::Information, title(), QStringLiteral("字头已经存在，请重新输入"));
            return;
        }
        if (!p.isEmpty()) {
            // On the exchange a new prefix is a new row: the old one is
            // deleted there by the next upload (a row marked 2 at the end).
            const auto old = db::readRow(db, dbTable(), keyColumn(), p);
            if (!old)
                return;
            // The rename and the deletion mark belong together. With the rename alone, nothing
            // would remain to tell the exchange to drop the old prefix.
            db::Transaction tx(db);
            if (!tx.active() || !setColumns(db, p, { { "HeadStr", *prefix }, { "State", 1 } }))
                return;
            // A full copy of the old row, differing only in State. Renaming "01" to "02" leaves
            // "02" in state 1 and adds "01" in state 2, so the next upload sends a CC7200 line for
            // "02" and a CC7400 line for "01".
            db::ColumnValues gone;
            for (int i = 0; i < old->count(); ++i)
                gone.append({ old->fieldName(i), old->value(i) });
            for (auto& [name, value] : gone)
                if (name == QLatin1String("State"))
                    value = 2;
            if (!db::insertRow(db, dbTable(), gone) || !tx.commit())
                return;
            // The database now has a row that the grid lacks, so setting one cell would not be
            // enough.
            host.redisplayKeepingCursor();
            return;
        }
        // A new row: stored with what its cells show.
        const int type = GetHeadTypeToNum(headTypeNames(), trimmedText(grid, row, kTypeCol));
        // A type text that is not in the list is stored as code 0.
        db::ColumnValues values { { "HeadStr", *prefix }, { "HeadName", trimmedText(grid, row, kNameCol) },
            { "HeadType", type < 0 ? 0 : type } };
        // The cells are clamped without a message: 300 would be stored as 255, and 300.00 as 25599
        // fen. Values typed earlier have already passed tariffValue(), which refuses such input.
        for (const TariffColumn& t : kTariff) {
            const QString text = trimmedText(grid, row, t.col);
            if (t.money) {
                const qint64 fen = std::clamp<qint64>(RoundHalfEven(lenientNumber(text) * 100), 0, 25599);
                values.append({ QString::fromLatin1(t.db), db::moneyValue(Money::fromFen(fen)) });
            } else {
                values.append({ QString::fromLatin1(t.db),
                    std::clamp<qint64>(RoundHalfEven(lenientNumber(text)), 0, 255) });
            }
        }
        values.append({ "State", 1 });
        if (!db::insertRow(db, dbTable(), values))
            return;
        // The converted prefix is shown, not the typed text, because later edits read this cell as
        // the database key.
        grid.setText(row, col, *prefix);
        markChanged(grid, row);
        return;
    }

    if (col == kNameCol) {
        // The name is kept only here: nothing to upload.
        if (!p.isEmpty() && !setColumns(db, p, { { "HeadName", input } }))
            return;
        grid.setText(row, col, input);
        return;
    }

    if (col == kTypeCol) {
        // The grid keeps the name and the database the code, so the chosen text has to be found in
        // the list first.
        const int type = GetHeadTypeToNum(headTypeNames(), input);
        if (type < 0) {
            qCWarning(lcParams) << "prefix type" << input << "is not in the list; PabxFee unchanged";
            return;
        }
        if (!p.isEmpty() && !setColumns(db, p, { { "HeadType", type }, { "State", 1 } }))
            return;
        grid.setText(row, col, input);
        if (!p.isEmpty())
            markChanged(grid, row);
        return;
    }

    // Only the tariff columns 4 to 10 are left at this point.
    const TariffColumn* t = tariffColumn(col);
    if (!t)
        return;
    const auto value = tariffValue(host.ui(), *t, input);
    if (!value)
        return;
    // Value and State go out in one update, so a stored change cannot miss its upload mark. On a
    // row marked 2 this also sets the state back to 1: the next upload sends the row as a change,
    // no longer as a deletion.
    if (!p.isEmpty() && !setColumns(db, p, { { QString::fromLatin1(t->db), value->first }, { "State", 1 } }))
        return;
    grid.setText(row, col, value->second);
    if (!p.isEmpty())
        markChanged(grid, row);
}

// Adds the row to the grid only; commit() stores it once the prefix is accepted.
void RateTable::addRow(ParamTableHost& host) const
{
    FlexGrid& grid = host.grid();
    const int row = grid.rows();
    // The strings follow the column order. With a header and five rows, rows() is 6 beforehand, so
    // the new row lands at index 6 and is numbered 6.
    grid.insertRow(row,
        QStringList { QString::number(row), QString(), QString(), headTypeNames().at(0), "60", "0.10", "60",
            "0.10", "0.00", "0.00", "0%", QString() });
    StripeGridRowsKeep(grid, row, kPrefixCol);
    grid.setTopRow(row);
    host.openEditBox(); // the prefix is typed first
}

// Nothing is removed here: the row gets state 2 and stays visible until HandleRateDeleted() takes
// it out.
void RateTable::deleteRow(ParamTableHost& host) const
{
    FlexGrid& grid = host.grid();
    const int row = grid.currentRow();
    // The cursor may stand on the header or outside the rows.
    if (row < grid.fixedRows() || row >= grid.rows())
        return;
    if (row - 1 < kDefaultRows) {
        host.ui().messageBox(MsgIcon::Information, title(), QStringLiteral("默认费率字头不能删除！"));
        return;
    }
    const QString p = trimmedText(grid, row, kPrefixCol);
    if (host.ui().messageBox(MsgIcon::Question, title(),
            QStringLiteral("确定删除字头") + p
                + QStringLiteral("吗？\n删除的字头在费率下传和交换机同步数据后删除。"),
            MsgButtons::OkCancel)
        != MsgAnswer::Ok)
        return;
    if (p.isEmpty())
        return; // nothing stored
    if (setColumns(host.switchDb(), p, { { "State", 2 } }))
        markChanged(grid, row);
}

// The field order and widths must mirror parseReport(): 6 characters of command, 16 of prefix,
// then 24 of type, percentage, times and money, 46 in all. Bytes take two characters and money
// four.
RateTable::UploadLine RateTable::uploadLine(const QSqlRecord& r)
{
    const int state = r.value("State").toInt();
    // Neither a line nor a problem: a row in step with the exchange has nothing to send.
    if (state != 1 && state != 2)
        return {};
    try {
        const QString fields = PadWithF(r.value("HeadStr").toString(), kPrefixLength)
            + ByteToHex(r.value("HeadType").toLongLong()) + ByteToHex(r.value("AddPercent").toLongLong())
            + ByteToHex(r.value("FirstTimes").toLongLong()) + MoneyToHex(db::toMoney(r.value("FirstRation")))
            + ByteToHex(r.value("TimeLen").toLongLong()) + MoneyToHex(db::toMoney(r.value("TimeRation")))
            + MoneyToHex(db::toMoney(r.value("HandFee"))) + MoneyToHex(db::toMoney(r.value("AddFee")));
        // A deletion carries the same fields as a change; only the command differs.
        return { (state == 1 ? QStringLiteral("CC7200") : QStringLiteral("CC7400")) + fields, {} };
    } catch (const ConversionError& e) {
        // The failure is returned as text, so one row that cannot be encoded does not hold back
        // the others.
        return { {}, QStringLiteral("数值无法下传（") + e.message() + QStringLiteral("）") };
    }
}

std::vector<RateTable::UploadLine> RateTable::uploadLines(QSqlDatabase db)
{
    std::vector<UploadLine> out;
    QSqlQuery q(db);
    if (!db::execBound(q, QStringLiteral("SELECT * FROM PabxFee WHERE State IN (1, 2) ORDER BY rowid")))
        return out;
    while (q.next()) {
        UploadLine u = uploadLine(q.record());
        // The prefix is put in front because upload() lists the problems of several rows in one
        // message.
        if (!u.problem.isEmpty())
            u.problem = q.value("HeadStr").toString() + QStringLiteral("：") + u.problem;
        out.push_back(std::move(u));
    }
    return out;
}

// The states stay as they are, so a row whose report never arrives is sent again by the next
// upload.
void RateTable::upload(ParamTableHost& host) const
{
    if (!host.linkUp()) {
        host.ui().messageBox(MsgIcon::Information, title(),
            QStringLiteral("交换机通讯中断，费率没有下传。请在通讯恢复后再下传。"));
        return;
    }
    const std::vector<UploadLine> lines = uploadLines(host.switchDb());
    if (lines.empty()) {
        qCInfo(lcParams) << "rate upload: no row changed";
        return;
    }
    LinkJob job(QStringLiteral("费率下传"));
    job.stopWhenLinkDown();
    QStringList problems;
    for (const UploadLine& u : lines) {
        // uploadLines() selects states 1 and 2 only, so an entry without a line has a problem
        // text.
        if (!u.line.isEmpty())
            job.send(u.line).paceAfterWrite(kUploadPauseSec);
        else
            problems << u.problem;
    }
    if (!problems.isEmpty()) {
        UiServices* ui = &host.ui();
        // The step runs later, when this method may have returned, so it holds its own copy of the
        // list and a pointer to the UI services, which must outlive the job.
        job.run([ui, problems] {
            ui->messageBox(MsgIcon::Information, title(),
                QStringLiteral("下列字头没有下传：\n") + problems.join(QLatin1Char('\n')));
        });
    }
    host.startJob(std::move(job));
}

// The rows themselves are stored by HandleRateReport() as the reports arrive; the collecting step
// below only decides when the fetch is over and counts the lines for the log.
void RateTable::fetch(ParamTableHost& host) const
{
    ParamTableHost* h = &host;
    LinkJob job(QStringLiteral("费率提取"));
    // Every row grey until the exchange reports it: rows still grey at the
    // end are missing there.
    job.run([this, h] {
           // Set when the job starts, not when it is queued, and before the test for the shown
           // table, because the handler needs the flag for the database even when the grid shows
           // something else.
           m_fetch = Fetch { true, 0 };
           FlexGrid& grid = h->grid();
           if (!h->shows(kNumber))
               return;
           FlexGrid::RedrawSuspender hold(grid);
           for (int r = grid.fixedRows(); r < grid.rows(); ++r)
               for (int c = grid.fixedCols(); c < grid.cols(); ++c)
                   grid.setForeColor(r, c, kGrey);
       })
        .send(QStringLiteral("CC7000FF"))
        .collectUntilQuiet([](const QString& l) { return l.startsWith(QLatin1String("CC72")); }, {},
            kFetchQuietSec, kFetchBoundSec,
            [](int count) { qCInfo(lcParams) << "rate fetch:" << count << "prefixes"; });
    UiServices* ui = &host.ui();
    job.finally(LinkJob().run([this, ui] {
        // Taken before the reset, which clears the count. Once active is false, a report
        // overwrites pending rows again.
        const int kept = m_fetch.kept;
        m_fetch = Fetch {};
        if (kept > 0)
            ui->showNotice(MsgIcon::Information, title(),
                QStringLiteral("有%1个字头的修改或删除还没有下传，提取时保留了本机的数据。").arg(kept));
    }));
    host.startJob(std::move(job));
}

// The offsets are those of the line built by uploadLine(), counted from 0: prefix at 6, type at
// 22, first money field at 28, last at 42.
RateTable::Tariff RateTable::parseReport(const QString& line)
{
    // 46 is the end of the last field, 42 + 4. Characters beyond it are ignored.
    if (line.size() < 46)
        throw ConversionError(QStringLiteral("a rate report too short: ") + line);
    Tariff t;
    t.prefix = StripF(line.mid(6, kPrefixLength)).trimmed();
    // A field of nothing but padding would otherwise be stored under an empty key.
    if (t.prefix.isEmpty())
        throw ConversionError(QStringLiteral("a rate report without a prefix: ") + line);
    t.type = HexToLong(line.mid(22, 2));
    t.addPercent = HexToLong(line.mid(24, 2));
    t.firstTimes = HexToLong(line.mid(26, 2));
    t.firstRation = HexToMoney(line.mid(28, 4));
    t.timeLen = HexToLong(line.mid(32, 2));
    t.timeRation = HexToMoney(line.mid(34, 4));
    t.handFee = HexToMoney(line.mid(38, 4));
    t.addFee = HexToMoney(line.mid(42, 4));
    return t;
}

// Only the prefix is needed, so 22 characters (6 + 16) are enough and the tariff fields may be
// absent.
QString RateTable::parseDeleted(const QString& line)
{
    if (line.size() < 22)
        throw ConversionError(QStringLiteral("a rate deletion too short: ") + line);
    return StripF(line.mid(6, kPrefixLength)).trimmed();
}

// Compares exactly with the stored form of the prefix; -1 when the grid has no such row.
int RateTable::gridRowOf(const FlexGrid& grid, const QString& prefix) const
{
    for (int r = grid.fixedRows(); r < grid.rows(); ++r)
        if (grid.text(r, kPrefixCol).trimmed() == prefix)
            return r;
    return -1;
}

// Leaves the number, prefix and name cells alone; the caller sees to them.
void RateTable::fillRow(FlexGrid& grid, int row, const QSqlRecord& record) const
{
    for (int c = kTypeCol; c < int(m_columns.size()); ++c)
        grid.setText(row, c, m_columns[size_t(c)].show(record, row - 1));
    // Takes away the grey that fetch() gave the row, which marks it as reported.
    for (int c = kPrefixCol; c < grid.cols(); ++c)
        grid.setForeColor(row, c, FlexColor {});
}

// Outside a fetch the report wins and sets State to 0, which is how an uploaded change is settled.
// During a fetch a row in state 1 or 2 keeps its values and is only counted. HeadName is not among
// the values, so a local name survives either way.
void RateTable::HandleRateReport(ParamTableHost& host, const QString& line) const
{
    const Tariff t = parseReport(line);
    QSqlDatabase db = host.switchDb();
    const auto existing = db::readRow(db, dbTable(), keyColumn(), t.prefix);
    // An unknown prefix counts as state 0, so it is never kept back and gets inserted below.
    const int state = existing ? existing->value("State").toInt() : 0;
    const bool keep = m_fetch.active && state != 0;
    if (keep) {
        // A fetch does not overwrite an edit or deletion not yet uploaded.
        ++m_fetch.kept;
    } else {
        const db::ColumnValues values { { "HeadType", t.type }, { "AddPercent", t.addPercent },
            { "FirstTimes", t.firstTimes }, { "FirstRation", db::moneyValue(t.firstRation) },
            { "TimeLen", t.timeLen }, { "TimeRation", db::moneyValue(t.timeRation) },
            { "HandFee", db::moneyValue(t.handFee) }, { "AddFee", db::moneyValue(t.addFee) },
            { "State", 0 } };
        if (existing) {
            if (!setColumns(db, t.prefix, values))
                return;
        } else {
            db::ColumnValues row { { "HeadStr", t.prefix }, { "HeadName", QString() } };
            row += values;
            if (!db::insertRow(db, dbTable(), row))
                return;
        }
    }
    // The database is brought up to date even while another table is shown; only the grid work is
    // skipped.
    if (!host.shows(kNumber))
        return;
    FlexGrid& grid = host.grid();
    // Read back instead of using the report, so that a kept row shows its local values and also
    // loses its grey.
    const auto stored = db::readRow(db, dbTable(), keyColumn(), t.prefix);
    if (!stored)
        return;
    FlexGrid::RedrawSuspender hold(grid);
    int row = gridRowOf(grid, t.prefix);
    if (row < 0) {
        row = grid.rows();
        // Only number and prefix are given; fillRow() supplies the cells from the type on.
        grid.insertRow(row, QStringList { QString::number(row), t.prefix });
        StripeGridRowsKeep(grid, grid.currentRow(), grid.currentCol());
    }
    fillRow(grid, row, *stored);
}

// Acts whatever the row's state is, during a fetch as well. A prefix that is not stored deletes
// nothing, and the grid is still checked for it.
void RateTable::HandleRateDeleted(ParamTableHost& host, const QString& line) const
{
    const QString prefix = parseDeleted(line);
    QSqlQuery q(host.switchDb());
    if (!db::execBound(q, QStringLiteral("DELETE FROM PabxFee WHERE HeadStr = ?"), { prefix }))
        return;
    if (!host.shows(kNumber))
        return;
    FlexGrid& grid = host.grid();
    const int row = gridRowOf(grid, prefix);
    if (row < 0)
        return;
    FlexGrid::RedrawSuspender hold(grid);
    grid.removeRow(row);
    // The rows below have moved up by one: after removing row 7, the former row 8 is row 7 and
    // needs that number.
    for (int r = row; r < grid.rows(); ++r)
        grid.setText(r, 0, QString::number(r));
    // The cursor may have stood on the removed last row. With only the header left, rows() - 1 is
    // 0; the inner max keeps the upper limit at 1, since std::clamp needs it no lower than the
    // lower one.
    StripeGridRowsKeep(
        grid, std::clamp(grid.currentRow(), 1, std::max(grid.rows() - 1, 1)), grid.currentCol());
}

} // namespace quorvel
