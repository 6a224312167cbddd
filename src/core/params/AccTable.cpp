/*
 * Describes the table of dialling accounts and links its cells with the exchange and the database.
 * Edits of exchange settings go out as CC32 lines, and the reports that come back are turned into
 * cell updates by the two Handle methods. User information and accumulated deposit have no item at
 * the exchange, so commit() writes them straight to the database and then to the grid. A change of
 * the accumulated deposit that depends on the exchange waits in m_iniFore, under the line expected
 * back, until HandleAccReport() meets that line. Records count from 0, the account numbers shown
 * from 1.
 */
#include "params/AccTable.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/PortCounts.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "db/SqlValues.h"
#include "grid/FlexGrid.h"
#include "params/AccBatchDialog.h"
#include "params/AccItems.h"
#include "params/AccountDepositModel.h"
#include "params/PortTableFetch.h"
#include "params/RoamRangeModel.h"

namespace quorvel {

namespace {

using namespace acc;

const QString kIniFore = QStringLiteral("CsIniFore");
const QString kInfo = QStringLiteral("CsInfo");

QString moneyText(const QVariant& stored)
{
    return FormatMoney(db::toMoney(stored));
}

// What a stored sum of ten-thousandths reads as (an Add update keeps it as
// a double).
QString unitsText(const QVariant& stored)
{
    // 100500 units are 10.05. Rounding brings a sum kept as a double back to whole units before it
    // is formatted.
    return FormatMoney(Money::fromUnits(qRound64(stored.toDouble())));
}

} // namespace

AccTable::AccTable(ParamTableContext context)
    : m_context(std::move(context))
{
    // The roaming column's lambda keeps this pointer, so the object must live as long as the
    // columns are in use. It may be null; RoamText() then shows an empty text for a fixed
    // extension.
    const ExtCodes* codes = m_context.extCodes;
    auto col
        = [](const char* caption, int width, const char* field, const char* tipTitle, const char* tipText) {
              ParamColumn c;
              c.caption = QString::fromUtf8(caption);
              c.width = width;
              c.dbColumn = QString::fromLatin1(field);
              c.tipTitle = QString::fromUtf8(tipTitle);
              c.tipText = QString::fromUtf8(tipText);
              return c;
          };
    ParamColumn index = col("帐号", 800, "CsIndex", "帐号", "帐号显示帐号物理地址，从1到256");
    index.show = [](const QSqlRecord& row, int) -> QString {
        // CsIndex counts from 0, so record 0 is shown as account 1 and record 255 as 256.
        return QString::number(row.value(QStringLiteral("CsIndex")).toInt() + 1);
    };

    ParamColumn onOff = col("开关", 800, "CsOnOff", "开关", "设置帐号开关，鼠标双击或按回车键在开和关间切换");
    onOff.kind = ParamCellKind::Toggle;
    onOff.show = [](const QSqlRecord& row, int) -> QString {
        return FlagToMark(row.value(QStringLiteral("CsOnOff")).toString());
    };
    onOff.command = [](int record, const QString& v) -> QString {
        return accountLine(1, record, v == QLatin1String("1") ? QStringLiteral("01") : QStringLiteral("00"));
    };

    ParamColumn info = col("用户信息", 2000, "CsInfo", "用户信息",
        "设置输入用户信息以识别帐号，最多12个字符，\n输入完成后按回车确认");
    // Has no command: commit() handles this column itself.
    info.kind = ParamCellKind::Text;

    ParamColumn level = col("等级", 800, "CsLevelA", "等级",
        "设置等级，从1到8\n等级1：可拨打国际长途\n等级2：可拨打国内长途\n等级3：备用\n等级4：备用\n"
        "等级5：可拨打市话\n等级6：可拨打本交换机内部电话,能使用‘#’功能开头的功能号\n"
        "等级7：能呼入不能呼出\n完成后按回车键确认输入");
    level.kind = ParamCellKind::NumberRange;
    level.min = 1;
    level.max = 8;
    // The typed level becomes a hex byte after the item and the account: level 5 for record 0
    // gives "CC3202000005".
    level.command = [](int record, const QString& v) -> QString {
        return accountLine(2, record, ByteToHex(RoundHalfEven(lenientNumber(v))));
    };

    ParamColumn roam
        = col("漫游范围", 1500, "CsRoam", "漫游范围", "设置漫游范围，有[全局漫游][组内漫游][固定分机]供选择");
    // Sets no kind and no command, because cellAction() opens a dialog for this column. The
    // password, deposit mode and balance columns are likewise handled there.
    roam.show = [codes](const QSqlRecord& row, int) -> QString {
        return RoamText(row.value(QStringLiteral("CsRoam")).toString(), codes);
    };

    ParamColumn keep = col("维持时间(秒)", 1500, "CsKeep", "维持时间（秒）",
        "设置维持时间（秒），从5到99，设置使用密码开启帐号后，挂机后多少秒内无需再次输入密码");
    keep.kind = ParamCellKind::NumberRange;
    keep.min = 5;
    keep.max = 99;
    keep.command = [](int record, const QString& v) -> QString {
        return accountLine(5, record, ByteToHex(RoundHalfEven(lenientNumber(v))));
    };

    ParamColumn pass = col("密码", 800, "CsPass", "密码", "鼠标双击或按回车键清除帐号密码");
    pass.show = [](const QSqlRecord& row, int) -> QString {
        return PasswordSetMark(row.value(QStringLiteral("CsPass")).toString());
    };

    ParamColumn mode = col(
        "押金方式", 1500, "CsForeMode", "押金方式", "设置押金方式，鼠标双击或按回车键在押金和非押金间切换");
    mode.show = [](const QSqlRecord& row, int) -> QString {
        return DepositModeText(row.value(QStringLiteral("CsForeMode")).toString());
    };

    ParamColumn iniFore = col("累计押金", 1500, "CsIniFore", "累计押金", "设置累计押金，从0到9999");
    iniFore.kind = ParamCellKind::Text;
    iniFore.show = [](const QSqlRecord& row, int) -> QString { return moneyText(row.value(kIniFore)); };

    ParamColumn fore = col("押金余额", 1500, "CsFore", "押金余额", "设置押金余额");
    fore.show = [](const QSqlRecord& row, int) -> QString {
        return moneyText(row.value(QStringLiteral("CsFore")));
    };

    // The positions are the column numbers used by the item list in acc, by the k...Col constants
    // and by the plain 2 in commit(). Moving a column means changing all of them.
    m_columns = { index, onOff, info, level, roam, keep, pass, mode, iniFore, fore };
}

AccTable::~AccTable() = default;

ParamRowSelection AccTable::rowSelection() const
{
    // Without counts no condition is set. Otherwise a count of 64 selects the records 0 to 63.
    if (!m_context.counts)
        return {};
    return { QStringLiteral("CsIndex < ?"), { m_context.counts->AccountCount } };
}

std::vector<ParamToolButton> AccTable::toolbar() const
{
    ParamToolButton batch(ParamToolButton::Kind::Button, QStringLiteral("批量处理"),
        QStringLiteral("批量获取、修改、上传交换机数据"));
    batch.action
        = [](ParamTableHost& host) { PortBatchDialog::open(host, std::make_shared<AccBatchDialog>(host)); };
    ParamToolButton save(ParamToolButton::Kind::Button, QStringLiteral("保存参数"),
        QStringLiteral("在交换机端保存修改的数据"));
    save.action = [](ParamTableHost& host) { host.send(QStringLiteral("CC0907")); };
    ParamToolButton fetch(ParamToolButton::Kind::Button, QStringLiteral("提取全部帐号参数"),
        QStringLiteral("将交换机的全部帐号参数同步到电脑上"));
    // Captured by value, so the action does not need this table when it runs. The count is read at
    // the click, not when the toolbar is built.
    const ParamTableContext context = m_context;
    fetch.action = [context](ParamTableHost& host) {
        PortTableFetch f;
        f.caption = QStringLiteral("提取全部帐号参数");
        f.code = QStringLiteral("CC30");
        // The items decodeAccValue() can take; one missing here would not be refreshed by a full
        // fetch.
        f.items = { 1, 2, 4, 5, 6, 7, 10 };
        f.width = &acc::AccItemWidth;
        f.count = context.counts ? context.counts->AccountCount : 0;
        fetchPortTable(host, f);
    };
    return { batch, save, fetch };
}

// 32 is the echo of a single setting, 31 the answer to a range read. The handlers capture this, so
// they must not be called after the table is gone.
std::vector<ParamReport> AccTable::reports() const
{
    return { { 32, QStringLiteral("HandleAccReport"),
                 [this](const QString& line) { return HandleAccReport(line); } },
        { 31, QStringLiteral("HandleAccRangeReport"),
            [this](const QString& line) { return HandleAccRangeReport(line); } } };
}

// Takes over the columns that need a dialog, a question or a command of their own and leaves the
// rest to the base class. An edit box for the accumulated deposit leads on to commit().
CellOutcome AccTable::cellAction(ParamTableHost& host, int record, int col, const QString& text)
{
    UiServices& ui = host.ui();
    switch (col) {
    case kRoamCol:
        openRoamRange(host, record, text);
        return CellOutcome::Done;
    case kForeCol:
        openDeposit(host, record);
        return CellOutcome::Done;
    // A password can just be cleared here, not typed: FFFF is the value that PasswordSetMark()
    // shows as "-".
    case kPassCol:
        if (ui.messageBox(MsgIcon::Question, QStringLiteral("帐号密码清除"), QStringLiteral("是否清除密码？"),
                MsgButtons::YesNo)
            == MsgAnswer::Yes)
            host.sendEdit(record, col, accountLine(6, record, QStringLiteral("FFFF")));
        return CellOutcome::Done;
    case kModeCol:
        // Switching the deposit mode on loses nothing and is sent at once. Switching it off clears
        // two amounts, so it asks first.
        if (text != QStringLiteral("押金")) {
            host.sendEdit(record, col, accountLine(7, record, QStringLiteral("00")));
            return CellOutcome::Done;
        }
        askCancelDeposit(host, record);
        return CellOutcome::Done;
    case kIniForeCol:
        return CellOutcome::EditBox;
    default:
        return ParamTable::cellAction(host, record, col, text);
    }
}

void AccTable::askCancelDeposit(ParamTableHost& host, int record)
{
    if (host.ui().messageBox(MsgIcon::Question, QStringLiteral("提示"),
            QStringLiteral("取消押金方式将清除累计押金和押金余额，是否确认？"), MsgButtons::YesNo)
        != MsgAnswer::Yes)
        return;
    // The accumulated deposit goes back to 0 when the exchange has taken the
    // mode off, not before.
    const QString off = accountLine(7, record, QStringLiteral("FF"));
    IniForeChange reset;
    reset.reset = true;
    // Registered before the line is sent, so that the entry is already there when the echo
    // arrives.
    expectIniFore(off, reset);
    host.sendEdit(record, kModeCol, off);
    // The balance lives at the exchange and needs a command of its own; eight zeros are an amount
    // of 0 in the money format.
    host.sendEdit(record, kForeCol, accountLine(10, record, QStringLiteral("00000000")));
}

// Writes the two columns the exchange does not know and passes every other column to the base
// class. Input that is refused changes neither database nor grid.
void AccTable::commit(ParamTableHost& host, int record, int col, const QString& input)
{
    if (col != 2 && col != kIniForeCol) {
        ParamTable::commit(host, record, col, input);
        return;
    }
    QVariant stored;
    QString shown;
    const QString column = col == 2 ? kInfo : kIniFore;
    if (col == 2) {
        if (!CheckTextLength(host.ui(), input, 0, 12))
            return;
        stored = input;
        shown = input;
    } else {
        // A typo is refused, not stored as 0.
        const auto amount = numberFromText(input);
        const auto money = amount ? moneyFromDouble(*amount) : std::nullopt;
        // money is empty whenever amount is, so testing it first keeps *amount from being read
        // without a number. Both limits, 0 and 9999, are accepted.
        if (!money || *amount < 0 || *amount > 9999) {
            host.ui().messageBox(MsgIcon::Information, QString::fromUtf8(kProgramTitle),
                QStringLiteral("参数只能在0到9999之间"));
            return;
        }
        stored = db::moneyValue(*money);
        shown = FormatMoney(*money);
    }
    // The database comes first: if no row was changed, the grid keeps its old text and does not
    // show a value that was not stored.
    if (db::updateRow(host.switchDb(), dbTable(), keyColumn(), keyOf(record), { { column, stored } })
        != db::RowResult::Changed) {
        qCWarning(lcParams) << "account" << record << "has no row; column" << column << "not written";
        return;
    }
    // Record 0 sits in grid row 1.
    host.grid().setText(record + 1, col, shown);
}

void AccTable::expectIniFore(const QString& echo, IniForeChange change)
{
    m_iniFore.emplace(echo, change);
}

// Takes an echo laid out as accountLine() builds it: item at 4, account at 8, value from 10.
// "CC32070010FF" is item 7 of account 16 with the value FF. An item the table does not keep gives
// no updates.
std::vector<ParamCellUpdate> AccTable::HandleAccReport(const QString& line) const
{
    bool ok = false;
    const int item = line.mid(4, 2).toInt(&ok);
    // Twelve characters are the ten before the value plus the shortest value of two.
    if (!ok || line.size() < 12)
        throw ConversionError(QStringLiteral("an account report without item or account"));
    const int account = HexToLong(line.mid(8, 2));
    AccValue v;
    if (!decodeAccValue(item, line.mid(10), false, m_context.extCodes, &v))
        return {};
    std::vector<ParamCellUpdate> out { ParamCellUpdate::byKey(
        { account }, AccItemColumn(item), v.stored, v.text) };
    // A deposit or a cancelled deposit mode the exchange now confirms.
    const auto it = m_iniFore.find(line.trimmed());
    // The whole line is the key, so item, account and value must all agree; a different value for
    // the same account leaves the entry waiting.
    if (it != m_iniFore.end()) {
        const IniForeChange change = it->second;
        // Each entry serves one echo, so a repeated line does not apply the same change again. The
        // change is copied first because erasing ends the life of what it points to.
        m_iniFore.erase(it);
        if (change.reset) {
            out.push_back(ParamCellUpdate::byKey(
                { account }, kIniForeCol, db::moneyValue(Money {}), FormatMoney(Money {})));
        } else {
            // A deposit is added to whatever total is stored rather than replacing it. The row is
            // given as -1 and the account is set as the key instead; unitsText() then formats the
            // resulting sum.
            ParamCellUpdate add = ParamCellUpdate::add(
                -1, kIniForeCol, QVariant::fromValue<qlonglong>(change.delta.units), &unitsText);
            add.key = { account };
            out.push_back(std::move(add));
        }
    }
    return out;
}

std::optional<ParamCellUpdate> AccTable::StoreAccRangeValue(int account, int item, const QString& value) const
{
    AccValue v;
    if (!decodeAccValue(item, value, true, m_context.extCodes, &v))
        return std::nullopt;
    return ParamCellUpdate::byKey({ account }, AccItemColumn(item), v.stored, v.text);
}

// Splits a run of values of equal width for consecutive accounts. With item 05, first account 0010
// and values "1E0A", account 16 gets 30 and account 17 gets 10.
std::vector<ParamCellUpdate> AccTable::HandleAccRangeReport(const QString& line) const
{
    bool ok = false;
    const int item = line.mid(4, 2).toInt(&ok);
    if (!ok || line.size() < 10)
        throw ConversionError(QStringLiteral("an account range report without item or first account"));
    // The first account takes four hex digits here, against two in an echo.
    const int first = HexToLong(line.mid(6, 4));
    const int width = AccItemWidth(item);
    const QString values = line.mid(10);
    std::vector<ParamCellUpdate> out;
    if (AccItemColumn(item) == 0)
        return out;
    // Stops before a piece that is too short, which decodeAccValue() would answer with an
    // exception, losing the complete values already read.
    for (qsizetype at = 0, account = first; at + width <= values.size(); at += width, ++account) {
        if (auto u = StoreAccRangeValue(int(account), item, values.mid(at, width)))
            out.push_back(std::move(*u));
    }
    if (values.size() % width != 0)
        qCInfo(lcParams).noquote() << "an account range report ends with a piece cut short; left out:"
                                   << line;
    return out;
}

std::shared_ptr<RoamRangeModel> AccTable::openRoamRange(
    ParamTableHost& host, int account, const QString& cellText)
{
    // A new model for each call, shared between the host that shows it and the caller.
    auto model = std::make_shared<RoamRangeModel>(host, account, cellText);
    host.openDialog(model);
    return model;
}

std::shared_ptr<AccountDepositModel> AccTable::openDeposit(ParamTableHost& host, int account)
{
    auto model = std::make_shared<AccountDepositModel>(host, *this, account);
    host.openDialog(model);
    return model;
}

} // namespace quorvel
