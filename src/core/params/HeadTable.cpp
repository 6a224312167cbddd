/*
 * Shows one prefix list, or the abbreviated numbers, in a two-column grid and turns edits and
 * button clicks into lines for the exchange. m_type picks the list, and with it the table, key
 * column, filter and button caption. Adding, editing and clearing send a line and leave the
 * database alone; HandleHeadReport and HandleHeadClear write it when the reports come, then refill
 * the grid through fillShown. While an extract runs, m_extract holds back those refills and makes
 * the first "52" report delete the old rows.
 */
#include "params/HeadTable.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "grid/FlexGrid.h"
#include "grid/GridStriping.h"
#include "link/LinkJob.h"

#include <QSqlQuery>
#include <algorithm>

namespace quorvel {

namespace {

QString title()
{
    return QString::fromUtf8(kProgramTitle);
}

QString twoDigits(int type)
{
    return PadLeft(QString::number(type), 2, QLatin1Char('0'));
}

// Digits, "*" and "#" ("*" and "#" in the exchange's coding, "B" and "C"),
// at most width characters; nothing otherwise.
std::optional<QString> dialNumber(const QString& typed, int width)
{
    // An empty text passes, so commit can send an empty number; addPrefix turns empty input away
    // before it calls this.
    if (typed.size() > width)
        return std::nullopt;
    for (const QChar c : typed)
        if (!c.isDigit() && c != QLatin1Char('*') && c != QLatin1Char('#'))
            return std::nullopt;
    return DialToSwitchDigits(typed);
}

bool exec(QSqlDatabase db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(db);
    return db::execBound(q, sql, values);
}

} // namespace

HeadTable::HeadTable()
{
    ParamColumn index;
    index.caption = QStringLiteral("序号");
    index.width = 1000;
    index.kind = ParamCellKind::Fixed;
    m_columns.push_back(index);

    ParamColumn number;
    number.caption = QStringLiteral("字头");
    number.width = 2000;
    number.kind = ParamCellKind::Text;
    m_columns.push_back(number);
}

// The index in this list is the type number, and the menu entry goes to chooseType unchanged, so
// the order is fixed and the count must equal kTypes.
const QStringList& HeadTable::typeNames()
{
    static const QStringList names { QStringLiteral("本地网字头"), QStringLiteral("绝对限拨字头"),
        QStringLiteral("特服字头"), QStringLiteral("长途特许字头"), QStringLiteral("一般特许字头"),
        QStringLiteral("非限制号码"), QStringLiteral("缩位字头") };
    return names;
}

QString HeadTable::dbTable() const
{
    return m_type == kAbbreviatedType ? QStringLiteral("HeadDisplace") : QStringLiteral("HeadNumber");
}

QString HeadTable::keyColumn() const
{
    return m_type == kAbbreviatedType ? QStringLiteral("CsIndex") : QStringLiteral("CsNumber");
}

// Types 0-5 share HeadNumber, so the type filters the rows, in the same rowid order as in
// FillHeadGrid. Type 6 has a table of its own and needs no filter.
ParamRowSelection HeadTable::rowSelection() const
{
    ParamRowSelection s;
    if (m_type != kAbbreviatedType) {
        s.where = QStringLiteral("CsHeadType = ?");
        s.values = { QString::number(m_type) };
        s.rowidOrder = true;
    }
    return s;
}

// The caption comes from the current m_type, so a type change has to be followed by
// toolbarChanged. The actions hold this and must not outlive the table.
std::vector<ParamToolButton> HeadTable::toolbar() const
{
    std::vector<ParamToolButton> b;
    b.emplace_back(ParamToolButton::Kind::DropDown, typeNames().at(m_type),
        QStringLiteral("点击按键可添加指定类型的字头，点下拉键头可选择类型"), typeNames());
    b.back().action = [this](ParamTableHost& host) { addPrefix(host); };
    b.back().menuAction = [this](ParamTableHost& host, int entry) { chooseType(host, entry); };
    b.emplace_back(ParamToolButton::Kind::Separator);
    b.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("提取当前字头"));
    b.back().action = [this](ParamTableHost& host) { extract(host, false); };
    b.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("提取全部字头"));
    b.back().action = [this](ParamTableHost& host) { extract(host, true); };
    b.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("清除当前字头"));
    b.back().action = [this](ParamTableHost& host) { clear(host, false); };
    b.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("清除全部字头"));
    b.back().action = [this](ParamTableHost& host) { clear(host, true); };
    b.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("保存参数"));
    b.back().action = [](ParamTableHost& host) { host.send(QStringLiteral("CC0907")); };
    return b;
}

std::vector<ParamReport> HeadTable::reports() const
{
    // The two tables are written here, not through cell updates: a report
    // may name either of them whatever type is shown. The parse checks the
    // line first, so a line that does not decode writes nothing.
    return {
        ParamReport(
            52, QStringLiteral("HandleHeadReport"),
            [](const QString& line) {
                // Parsed here just to throw on a bad line; the handler below parses it again for
                // the fields.
                parseReport(line);
                return std::vector<ParamCellUpdate> {};
            },
            [this](ParamTableHost& host, const QString& line, const std::vector<ParamCellUpdate>&) {
                HandleHeadReport(host, line);
            }),
        ParamReport(
            54, QStringLiteral("HandleHeadClear"),
            [](const QString& line) {
                parseClear(line);
                return std::vector<ParamCellUpdate> {};
            },
            [this](ParamTableHost& host, const QString& line, const std::vector<ParamCellUpdate>&) {
                HandleHeadClear(host, line);
            }),
    };
}

void HeadTable::display(ParamTableHost& host)
{
    // Shown again: the local-network prefixes, and the button says so.
    const bool captionChanges = m_type != 0;
    m_type = 0;
    if (captionChanges)
        host.toolbarChanged();
    FillHeadGrid(host);
}

// A number outside 0-6 is ignored and the shown list stays. The refill does not go through
// fillShown, so the choice shows at once even during an extract.
void HeadTable::chooseType(ParamTableHost& host, int type) const
{
    if (type < 0 || type >= kTypes)
        return;
    m_type = type;
    host.toolbarChanged();
    FillHeadGrid(host);
}

// Rebuilds the grid from the database. Column 0 is a running number for a prefix list but CsIndex
// for the abbreviated numbers, where commit and HandleHeadReport read it back to match a row with
// its position.
void HeadTable::FillHeadGrid(ParamTableHost& host) const
{
    FlexGrid& grid = host.grid();
    const int keepRow = grid.currentRow();
    const int keepCol = grid.currentCol();
    FlexGrid::RedrawSuspender hold(grid);
    grid.setRows(0);
    grid.setCols(2);
    grid.setRows(1);
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    grid.setFixedRowHeight(headerHeight());
    grid.setAllColAlignment(FlexAlign::Centre);
    grid.setAllFixedAlignment(FlexAlign::Centre);
    for (int c = 0; c < 2; ++c) {
        grid.setColWidth(c, m_columns[size_t(c)].width);
        grid.setText(0, c, m_columns[size_t(c)].caption);
    }
    QSqlQuery q(host.switchDb());
    const bool abbreviated = m_type == kAbbreviatedType;
    const bool read = abbreviated
        ? db::execBound(
            q, QStringLiteral("SELECT CsIndex, CsDisplaceNumber FROM HeadDisplace ORDER BY CsIndex"))
        : db::execBound(q,
            QStringLiteral("SELECT CsNumber FROM HeadNumber WHERE CsHeadType = ? ORDER BY rowid"),
            { QString::number(m_type) });
    int n = 0;
    while (read && q.next()) {
        ++n;
        if (abbreviated)
            grid.insertRow(grid.rows(), QStringList { q.value(0).toString(), q.value(1).toString() });
        else
            grid.insertRow(grid.rows(), QStringList { QString::number(n), q.value(0).toString() });
    }
    host.setRowKeys({});
    // std::clamp needs a lower bound no greater than the upper one, so a grid with just its header
    // (upper bound 0) must take the other branch. With 101 rows a kept row 0 becomes 1 and a kept
    // row 100 stays.
    if (abbreviated && grid.rows() > 1)
        StripeGridRowsKeep(grid, std::clamp(keepRow, 1, grid.rows() - 1), std::clamp(keepCol, 0, 1));
    else
        StripeGridRows(grid);
}

// While an extract is active this does nothing, so a hundred answers cost one fill at the end; the
// database is still written for each of them.
void HeadTable::fillShown(ParamTableHost& host) const
{
    if (host.shows(kNumber) && !m_extract.active)
        FillHeadGrid(host);
}

CellOutcome HeadTable::cellAction(ParamTableHost&, int, int col, const QString&)
{
    return (m_type == kAbbreviatedType && col == 1) ? CellOutcome::EditBox : CellOutcome::Done;
}

// Sends an edited abbreviated number. record does not count the header, hence grid row record + 1
// below. The database is left to the "52" echo.
void HeadTable::commit(ParamTableHost& host, int record, int col, const QString& input)
{
    if (m_type != kAbbreviatedType || col != 1)
        return;
    const std::optional<QString> number = dialNumber(input, kNumberField);
    if (!number) {
        host.ui().messageBox(MsgIcon::Information, title(),
            QStringLiteral("缩位号码只能由0～9、*和#组成，长度不超过%1位").arg(kNumberField));
        return;
    }
    // The row's position (CsIndex), 1-based; the line carries it 0-based.
    const int position = host.grid().text(record + 1, 0).toInt();
    if (position < 1)
        return;
    // Position 10 goes out as 9 in four hex digits, and parseReport adds the 1 again. The number
    // starts at index 10 of the line.
    host.sendEdit(record, col,
        QStringLiteral("CC52") + twoDigits(kAbbreviatedType) + WordToHex(position - 1)
            + PadWithF(*number, kNumberField));
}

void HeadTable::addPrefix(ParamTableHost& host) const
{
    if (m_type == kAbbreviatedType) {
        host.ui().messageBox(
            MsgIcon::Information, title(), QStringLiteral("缩位号码直接在下方表格对应位置双击或回车修改"));
        return;
    }
    const std::optional<QString> typed
        = host.ui().inputBox(QStringLiteral("请输入号码，长度1-15位"), QStringLiteral("字头输入"));
    if (!typed || typed->trimmed().isEmpty())
        return;
    // The limit is one less than the 16-character field, so a prefix added here leaves room for at
    // least one "F".
    const std::optional<QString> number = dialNumber(typed->trimmed(), kPrefixMaxLength);
    if (!number) {
        host.ui().messageBox(
            MsgIcon::Information, title(), QStringLiteral("号码只能由0～9、*和#组成，长度1-15位"));
        return;
    }
    // Looked up in the exchange's coding, because HandleHeadReport stores numbers as reported: a
    // typed "*1" is searched as "B1".
    QSqlQuery q(host.switchDb());
    if (db::execBound(q, QStringLiteral("SELECT 1 FROM HeadNumber WHERE CsHeadType = ? AND CsNumber = ?"),
            { QString::number(m_type), *number })
        && q.next()) {
        host.ui().messageBox(MsgIcon::Information, title(), QStringLiteral("字头已存在，请检查！"));
        return;
    }
    host.send(QStringLiteral("CC52") + twoDigits(m_type) + PadWithF(*number, kNumberField));
}

// Starts a job that asks for the list, gathers the "CC52" lines and refills the grid at the end;
// type 3 asks with "CC5103FF". The steps keep this and the address of host, so both must outlive
// the job.
void HeadTable::extract(ParamTableHost& host, bool all) const
{
    const QString line = all ? QStringLiteral("CC51FFFF") : QStringLiteral("CC51") + twoDigits(m_type) + "FF";
    LinkJob job(all ? QStringLiteral("提取全部字头") : QStringLiteral("提取当前字头"));
    job.run([this, all] {
           // Set when the job runs, not at the click. The type is copied, so choosing another list
           // while answers come does not change which rows dropExtracted deletes.
           m_extract = Extract { true, all, m_type, false };
       })
        .send(line)
        .collectUntilQuiet([](const QString& l) { return l.startsWith(QLatin1String("CC52")); }, {},
            kExtractQuietSec, kExtractBoundSec,
            [](int count) {
                if (count == 0)
                    qCWarning(lcParams) << "no prefix came for the extract; the lists stay as they were";
                else
                    qCInfo(lcParams) << "prefix extract:" << count << "lines";
            });
    ParamTableHost* h = &host;
    job.finally(LinkJob().run([this, h] {
        // Must be reset before fillShown, which does nothing while it is set.
        m_extract.active = false;
        fillShown(*h);
    }));
    host.startJob(std::move(job));
}

void HeadTable::clear(ParamTableHost& host, bool all) const
{
    host.send(all ? QStringLiteral("CC54FFFF") : QStringLiteral("CC54") + twoDigits(m_type) + "FF");
}

// The type is the digit at index 5. "CC52060009123FFF" gives type 6, position 10 and number "123";
// "CC52030123FFFF" gives type 3 and prefix "0123", which starts at index 6 because a prefix has no
// position field.
HeadTable::HeadReport HeadTable::parseReport(const QString& line)
{
    if (line.size() < 6)
        throw ConversionError(QStringLiteral("a prefix report too short: ") + line);
    HeadReport r;
    r.type = line.at(5).digitValue();
    if (r.type < 0 || r.type >= kTypes)
        throw ConversionError(QStringLiteral("no such prefix type: ") + line);
    if (r.type == kAbbreviatedType) {
        r.position = HexToLong(line.mid(8, 2)) + 1;
        r.number = StripF(line.mid(10, kNumberField));
    } else {
        r.number = StripF(line.mid(6, kNumberField));
    }
    return r;
}

int HeadTable::parseClear(const QString& line)
{
    if (line.size() < 6)
        throw ConversionError(QStringLiteral("a clear report too short: ") + line);
    // Tested before digitValue, which gives -1 for "F" and would make the range check throw.
    // "CC54FFFF" returns -1, "CC5403FF" returns 3.
    if (line.at(5) == QLatin1Char('F'))
        return -1;
    const int type = line.at(5).digitValue();
    if (type < 0 || type >= kTypes)
        throw ConversionError(QStringLiteral("no such prefix type: ") + line);
    return type;
}

// Runs on each "52" report, but answered limits the deletion to the first one of an extract;
// without it each answer would wipe out those stored before it.
void HeadTable::dropExtracted(ParamTableHost& host) const
{
    if (!m_extract.active || m_extract.answered)
        return;
    m_extract.answered = true;
    QSqlDatabase db = host.switchDb();
    if (m_extract.all) {
        exec(db, QStringLiteral("DELETE FROM HeadNumber"));
        // Blanked, not deleted: a report only updates this table, so a position whose row was gone
        // could not be filled again.
        exec(db, QStringLiteral("UPDATE HeadDisplace SET CsDisplaceNumber = ' '"));
    } else if (m_extract.type != kAbbreviatedType) {
        // The abbreviated numbers are overwritten position by position.
        exec(db, QStringLiteral("DELETE FROM HeadNumber WHERE CsHeadType = ?"),
            { QString::number(m_extract.type) });
    }
}

// The order matters: parseReport throws on a bad line before any old row is deleted, and the old
// rows go before the new one is stored, or it would be deleted with them.
void HeadTable::HandleHeadReport(ParamTableHost& host, const QString& line) const
{
    const HeadReport r = parseReport(line);
    dropExtracted(host);
    QSqlDatabase db = host.switchDb();
    if (r.type == kAbbreviatedType) {
        exec(db, QStringLiteral("UPDATE HeadDisplace SET CsDisplaceNumber = ? WHERE CsIndex = ?"),
            { r.number, r.position });
        // The echo of an edit: its mark goes, the refill shows what the
        // exchange stored.
        if (host.shows(kNumber) && m_type == kAbbreviatedType)
            for (int row = 1; row < host.grid().rows(); ++row)
                if (host.grid().text(row, 0).toInt() == r.position)
                    host.clearMark(row, 1);
    } else if (r.number.trimmed().isEmpty()) {
        // In an extract the old rows are already gone here, so a list answered with just an empty
        // prefix ends up empty. No refill is lost by returning, as the end of the job does it.
        qCInfo(lcParams) << "a prefix report without a number adds nothing:" << line;
        return;
    } else {
        exec(db, QStringLiteral("INSERT OR IGNORE INTO HeadNumber (CsHeadType, CsNumber) VALUES (?, ?)"),
            { QString::number(r.type), r.number });
    }
    fillShown(host);
}

void HeadTable::HandleHeadClear(ParamTableHost& host, const QString& line) const
{
    const int type = parseClear(line);
    QSqlDatabase db = host.switchDb();
    // Type -1 passes this test and the next one, emptying both lists; type 6 stops here, and types
    // 0-5 touch HeadNumber alone.
    if (type < 0 || type == kAbbreviatedType)
        exec(db, QStringLiteral("UPDATE HeadDisplace SET CsDisplaceNumber = ' '"));
    if (type < 0)
        exec(db, QStringLiteral("DELETE FROM HeadNumber"));
    else if (type != kAbbreviatedType)
        exec(db, QStringLiteral("DELETE FROM HeadNumber WHERE CsHeadType = ?"), { QString::number(type) });
    fillShown(host);
}

} // namespace quorvel
