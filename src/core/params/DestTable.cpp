#include "params/DestTable.h"

#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/NameTables.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "grid/FlexGrid.h"
#include "grid/GridStriping.h"

#include <QSqlQuery>
#include <algorithm>

namespace quorvel {

namespace {

QString title()
{
    return QString::fromUtf8(kProgramTitle);
}

QString trimmedText(const FlexGrid& grid, int row, int col)
{
    return grid.contains(row, col) ? grid.text(row, col).trimmed() : QString();
}

const QString& newRowType()
{
    static const QString type = QStringLiteral("本地网电话");
    return type;
}

} // namespace

DestTable::DestTable(ParamTableContext context)
    : m_context(std::move(context))
{
    ParamColumn index;
    index.caption = QStringLiteral("序号");
    index.width = 1000;
    index.kind = ParamCellKind::Fixed;
    index.show = [](const QSqlRecord&, int record) -> QString { return QString::number(record + 1); };
    m_columns.push_back(index);

    ParamColumn prefix;
    prefix.caption = QStringLiteral("字头");
    prefix.width = 1500;
    prefix.kind = ParamCellKind::Text;
    prefix.dbColumn = QStringLiteral("csPre");
    prefix.align = FlexAlign::Left;
    m_columns.push_back(prefix);

    ParamColumn name;
    name.caption = QStringLiteral("地名");
    name.width = 2000;
    name.kind = ParamCellKind::Text;
    name.dbColumn = QStringLiteral("csDest");
    name.align = FlexAlign::Left;
    m_columns.push_back(name);

    ParamColumn type;
    type.caption = QStringLiteral("字头类型");
    type.width = 1500;
    type.kind = ParamCellKind::Choice;
    type.dbColumn = QStringLiteral("csType");
    type.values = ticketTypeNames();
    type.align = FlexAlign::Left;
    type.show = [](const QSqlRecord& r, int) -> QString {
        bool ok = false;
        const int code = r.value(QStringLiteral("csType")).toInt(&ok);
        return TicketTypeName(ok ? code : -1);
    };
    m_columns.push_back(type);
}

const QStringList& DestTable::ticketTypeNames()
{
    static const QStringList names = BuildTicketTypeNames();
    return names;
}

QString DestTable::TicketTypeName(int code)
{
    const QStringList& names = ticketTypeNames();
    return (code >= 0 && code < names.size()) ? names.at(code) : QStringLiteral("错误！");
}

bool DestTable::isDefaultPrefix(const QString& prefix)
{
    static const QStringList defaults { QStringLiteral("0"), QStringLiteral("00"), QStringLiteral("B"),
        QStringLiteral("C"), QStringLiteral("D") };
    return defaults.contains(prefix);
}

std::optional<QString> DestTable::exchangeCoding(const QString& typed)
{
    if (typed.isEmpty() || typed.size() > kMaxPrefixLength)
        return std::nullopt;
    QString out;
    out.reserve(typed.size());
    for (const QChar ch : typed) {
        const QChar c = ch.toUpper();
        if (c == QLatin1Char('*'))
            out += QLatin1Char('B');
        else if (c == QLatin1Char('#'))
            out += QLatin1Char('C');
        else if ((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('D')))
            out += c;
        else
            return std::nullopt;
    }
    return out;
}

ParamRowSelection DestTable::rowSelection() const
{
    ParamRowSelection s;
    s.rowidOrder = true; // the order the prefixes were stored in
    return s;
}

std::vector<ParamToolButton> DestTable::toolbar() const
{
    std::vector<ParamToolButton> buttons;
    buttons.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("查找字头"));
    buttons.back().action = [this](ParamTableHost& host) { findPrefix(host); };
    buttons.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("查找地名"));
    buttons.back().action = [this](ParamTableHost& host) { findName(host); };
    buttons.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("新增字头"));
    buttons.back().action = [this](ParamTableHost& host) { addRow(host); };
    buttons.emplace_back(ParamToolButton::Kind::Button, QStringLiteral("删除字头"));
    buttons.back().action = [this](ParamTableHost& host) { deleteRow(host); };
    return buttons;
}

void DestTable::changed() const
{
    if (m_context.destChanged)
        m_context.destChanged();
    else
        qCInfo(lcParams) << "Dest changed; no ticket intake to tell";
}

int DestTable::findRow(const FlexGrid& grid, int col, const QString& text)
{
    for (int r = grid.fixedRows(); r < grid.rows(); ++r)
        if (grid.text(r, col) == text)
            return r;
    return -1;
}

bool DestTable::storedPrefixExists(ParamTableHost& host, const QString& prefix) const
{
    return db::readRow(host.switchDb(), dbTable(), keyColumn(), prefix).has_value();
}

CellOutcome DestTable::cellAction(ParamTableHost&, int, int col, const QString&)
{
    if (col == kTypeCol)
        return CellOutcome::ChoiceList;
    if (col == kPrefixCol || col == kNameCol)
        return CellOutcome::EditBox;
    return CellOutcome::Done; // the running number is nothing to edit
}

void DestTable::commit(ParamTableHost& host, int record, int col, const QString& input)
{
    FlexGrid& grid = host.grid();
    const int row = record + 1;
    if (!grid.contains(row, col))
        return;
    const QString p = trimmedText(grid, row, kPrefixCol);
    QSqlDatabase db = host.switchDb();

    if (col == kPrefixCol) {
        if (!p.isEmpty() && isDefaultPrefix(p)) {
            host.ui().messageBox(MsgIcon::Information, title(), QStringLiteral("缺省字头不能编辑！"));
            return;
        }
        const std::optional<QString> coded = exchangeCoding(input);
        if (!coded) {
            host.ui().messageBox(MsgIcon::Information, title(),
                QStringLiteral("字头只能由0～9、*、#和A～D组成，长度1-%1位").arg(kMaxPrefixLength));
            return;
        }
        if (*coded == p)
            return;
        if (storedPrefixExists(host, *coded) || findRow(grid, kPrefixCol, *coded) >= 0) {
            host.ui().messageBox(MsgIcon::Information, title(), QStringLiteral("字头已经存在，请重新输入"));
            return;
        }
        if (!p.isEmpty()) {
            if (db::updateRow(db, dbTable(), keyColumn(), p, { { keyColumn(), *coded } })
                != db::RowResult::Changed)
                return; // logged
        } else {
            const int type = GetTicketHeadTypeToNum(ticketTypeNames(), trimmedText(grid, row, kTypeCol));
            if (type < 0) {
                host.ui().messageBox(MsgIcon::Information, title(), QStringLiteral("请选择正确的字头类型"));
                return;
            }
            if (!db::insertRow(db, dbTable(),
                    { { QStringLiteral("csPre"), *coded },
                        { QStringLiteral("csDest"), trimmedText(grid, row, kNameCol) },
                        { QStringLiteral("csType"), type } }))
                return; // logged
        }
        grid.setText(row, col, *coded);
        changed();
        return;
    }

    if (col == kNameCol) {
        if (!p.isEmpty()
            && db::updateRow(db, dbTable(), keyColumn(), p, { { QStringLiteral("csDest"), input } })
                != db::RowResult::Changed)
            return;
        grid.setText(row, col, input);
        if (!p.isEmpty())
            changed();
        return;
    }

    if (col == kTypeCol) {
        // A name that is not a ticket type would be stored as type 10 and
        // reach the tickets; it is refused.
        const int type = GetTicketHeadTypeToNum(ticketTypeNames(), input);
        if (type < 0) {
            qCWarning(lcParams) << "ticket type" << input << "is not in the list; Dest unchanged";
            return;
        }
        if (!p.isEmpty()
            && db::updateRow(db, dbTable(), keyColumn(), p, { { QStringLiteral("csType"), type } })
                != db::RowResult::Changed)
            return;
        grid.setText(row, col, input);
        if (!p.isEmpty())
            changed();
    }
}

void DestTable::find(ParamTableHost& host, int col, const QString& prompt, const QString& boxTitle,
    const QString& missing) const
{
    const std::optional<QString> typed = host.ui().inputBox(prompt, boxTitle);
    if (!typed || typed->isEmpty())
        return;
    QString wanted = *typed;
    // A prefix is found as it is stored: "*" and "#" in the exchange's coding.
    if (col == kPrefixCol)
        wanted = exchangeCoding(wanted).value_or(wanted);
    FlexGrid& grid = host.grid();
    const int row = findRow(grid, col, wanted);
    if (row < 0) {
        host.ui().messageBox(MsgIcon::Information, title(), missing);
        return;
    }
    grid.setTopRow(row);
    grid.setCurrent(row, kPrefixCol);
    grid.setColSel(grid.cols() - 1);
}

void DestTable::findPrefix(ParamTableHost& host) const
{
    find(host, kPrefixCol, QStringLiteral("请输入要查找的字头"), QStringLiteral("查找字头"),
        QStringLiteral("要查找的字头不存在！"));
}

void DestTable::findName(ParamTableHost& host) const
{
    find(host, kNameCol, QStringLiteral("请输入要查找的地名"), QStringLiteral("查找地名"),
        QStringLiteral("要查找的地名不存在！"));
}

void DestTable::addRow(ParamTableHost& host) const
{
    FlexGrid& grid = host.grid();
    const int row = grid.rows();
    grid.insertRow(row, { QString::number(row), QString(), QString(), newRowType() });
    StripeGridRowsKeep(grid, row, kPrefixCol);
    grid.setTopRow(row);
}

void DestTable::redisplayKeepingNewRows(ParamTableHost& host, int skipRow) const
{
    FlexGrid& grid = host.grid();
    std::vector<QStringList> added;
    for (int r = grid.fixedRows(); r < grid.rows(); ++r)
        if (r != skipRow && trimmedText(grid, r, kPrefixCol).isEmpty())
            added.push_back(grid.rowTexts(r));
    host.redisplayKeepingCursor();
    for (QStringList texts : added) {
        texts[0] = QString::number(grid.rows());
        grid.insertRow(grid.rows(), texts);
    }
    if (!added.empty())
        StripeGridRowsKeep(grid, 1, kPrefixCol);
    // The cursor stays on the row that took the deleted one's place.
    if (grid.rows() > grid.fixedRows())
        grid.setCurrent(std::min(skipRow, grid.rows() - 1), kPrefixCol);
}

void DestTable::deleteRow(ParamTableHost& host) const
{
    FlexGrid& grid = host.grid();
    const int row = grid.currentRow();
    if (row < grid.fixedRows() || row >= grid.rows())
        return;
    const QString p = trimmedText(grid, row, kPrefixCol);
    if (isDefaultPrefix(p)) {
        host.ui().messageBox(MsgIcon::Information, title(), QStringLiteral("缺省字头不能删除！"));
        return;
    }
    if (host.ui().messageBox(MsgIcon::Question, title(),
            QStringLiteral("确定删除字头") + p + QStringLiteral("吗？"), MsgButtons::OkCancel)
        != MsgAnswer::Ok)
        return;
    if (!p.isEmpty()) {
        QSqlQuery q(host.switchDb());
        if (!db::execBound(q, QStringLiteral("DELETE FROM Dest WHERE csPre = ?"), { p }))
            return; // logged
        changed();
    }
    redisplayKeepingNewRows(host, row);
}

} // namespace quorvel
