/*
 * Runs the trunk grid, table 4: it describes the 31 columns, turns cell edits into "CC42" lines
 * and turns the exchange's reports into cell updates. The constructor gives each column its field,
 * its display function and the command for an edit; operator extensions and group calls need more
 * than that and are handled in commit() and cellAction(). The answers come back through the
 * handlers in reports(), which decode them with the trk functions and return updates keyed by
 * trunk. Trunks count from 0 in commands, reports and database, and from 1 on screen.
 */
#include "params/TrkTable.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/PortCounts.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "params/GroupCallModel.h"
#include "params/PortByCode.h"
#include "params/PortTableFetch.h"
#include "params/TrkBatchDialog.h"
#include "params/TrkItems.h"

namespace quorvel {

namespace {

using namespace trk;

// A port the exchange knows as no extension: an operator extension cleared.
constexpr int kNoPort = 0xFFFF;

QString title()
{
    return QString::fromUtf8(kProgramTitle);
}

// "CC42" + item + trunk + value.
QString setLine(int item, int trunk, const QString& value)
{
    // The item is two decimal digits, the trunk a hex word: item 3 of trunk 10 set to "01" gives
    // "CC4203000A01". The reports have item, trunk and value at the same positions.
    return QStringLiteral("CC42%1").arg(item, 2, 10, QLatin1Char('0')) + WordToHex(trunk) + value;
}

qint64 wholeNumber(const QString& text)
{
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    return RoundHalfEven(lenientNumber(text));
}

// An empty text passes, which lets the digit columns be cleared.
bool allDigits(const QString& text)
{
    for (const QChar ch : text)
        if (!(ch >= u'0' && ch <= u'9'))
            return false;
    return true;
}

// Up to maxLength digits; tooLong, when given, is the message of a text too
// long (else the standard length message).
bool checkDigits(UiServices& ui, const QString& text, int maxLength, const QString& tooLong = {})
{
    // Length is tested first, so a text that is both too long and not numeric brings one message
    // only.
    if (text.size() > maxLength) {
        if (tooLong.isEmpty())
            return CheckTextLength(ui, text, 0, maxLength);
        ui.messageBox(MsgIcon::Information, title(), tooLong);
        return false;
    }
    if (allDigits(text))
        return true;
    ui.messageBox(MsgIcon::Information, title(), QStringLiteral("只能输入数字0～9"));
    return false;
}

// The position in kDecls is the grid column. The constructor and the commands look up items by it,
// so a row inserted in the middle shifts the hard-coded column numbers below.
struct Decl {
    const char* caption;
    int width;
    int item; // 0: none
    const char* tipTitle;
    const char* tipText;
};

// Caption, width, item and tip of the 31 columns in grid order.
const Decl kDecls[] = {
    { "中\n继\n号", 500, 0, "中继号", "中继号显示中继物理地址，从1到32" },
    { "组\n号", 500, 9, "组号", "设置中继组号，从0到99，双击或回车开始编辑\n输入完成后按回车确认" },
    { "开\n关", 500, 3, "中继开关", "设置是否启用中继，鼠标双击或按回车键切换" },
    { "中继\n信息", 2000, 0, "中继信息", "设置输入中继信息用以识别中继线路，\n输入完成后按回车确认" },
    { "局\n号", 500, 8, "局号", "设置局号，从0～99，双击或回车开始编辑\n完成后按回车键确认输入" },
    { "出局\n方式", 800, 10, "出局方式",
        "设置出局方式，间局输入0～99局号，直局空白即可\n完成后按回车键确认输入" },
    { "类别", 1200, 2, "类别", "设置中继类别，鼠标双击或按回车键在环路中继和无线中继间切换" },
    { "计费\n方式", 700, 4, "计费方式", "设置计费方式，鼠标双击或按回车键在反极和延时间切换" },
    { "发码\n方式", 700, 5, "发码方式", "设置发码方式，鼠标双击或按回车键在双音频和脉冲间切换" },
    { "计费\n开关", 500, 24, "计费开关", "设置计费开关，\n双击或回车切换计费开关状态" },
    { "群呼分机", 500, 13, "群呼分机", "设置群呼分机，一条中继最多可设置8部分机" },
    { "直拨遇忙\n/误拨", 1200, 15, "直拨遇忙/误拨",
        "设置直拨遇忙/误拨情况如何处理，可设置为送忙音、转总机、允许重拨等。" },
    { "转接遇忙\n/误拨", 1200, 14, "转接遇忙/误拨", "设置转接遇忙/误拨，可设置为送忙音、返回等。" },
    { "日服方式", 700, 18, "日服方式", "设置日服方式，可设置为[直拨]、[转接]、[群呼]、[排队]、[抢答]等" },
    { "夜服方式", 700, 19, "夜服方式", "设置夜服方式，可设置为[直拨]、[转接]、[群呼]、[排队]、[抢答]等" },
    { "日服分机", 1000, 11, "日服分机", "设置日服分机，设定日间服务的分机，空白为不设置" },
    { "夜服分机", 1000, 12, "夜服分机", "设置夜服分机，设定夜间服务的分机，空白为不设置" },
    { "来显开关", 500, 20, "来显开关", "设置来显开关\n双击或回车切换来电显示开关状态" },
    { "来显方式", 600, 28, "来显方式", "设置来显方式\n双击或回车在FSK和DTMF之间切换" },
    { "通话保留", 350, 25, "通话保留", "设置通话保留\n双击或回车切换通话保留开关状态" },
    { "外呼\n回应", 800, 1, "外呼回应", "设置外呼回应\n双击或回车在回铃音和听音乐之间切换" },
    { "(IP)加发号码", 1000, 21, "IP加发号码", "设置IP加发号码，输入要加发的号码，最长8位数字" },
    { "加发方式", 1200, 22, "加发方式", "设置加发方式\n双击或回车在不加发和长途加发之间切换" },
    { "是否等位拨号", 800, 23, "是否等位拨号", "设置等位拨号\n双击或回车在等位和不等位之间切换" },
    { "局向路由", 600, 26, "局向路由", "设置局向路由，可设置0～255之间路由" },
    { "外线连选号码", 1500, 27, "外线连选号码", "设置外线连选号码，最长16位数字" },
    { "中继连选", 500, 30, "中继连选开关", "设置中继连选开关\n双击或回车切换中继连选开关状态" },
    { "连选主号", 500, 31, "连选主号开关",
        "设置连选主号开关，注意连选主号只能有一个，要切换到另一个，首先先关闭原来的再打开新的。\n"
        "双击或回车切换连选主号开关状态" },
    { "超时不拨号转总机", 1000, 40, "超时不拨号转总机",
        "设置超时不拨号转总机开关\n双击或回车切换超时不拨号转总机开关状态" },
    { "外线呼入时长", 1000, 33, "外线呼入时长",
        "设置外线呼入时长，范围为0-60（0ms-"
        "1200ms，一个单位20ms）\n功能简介：外线呼入时，等待多长时间接通外线" },
    { "发送\n出局号", 1000, 41, "发送出局号", "设置发送出局号开关\n双击或回车切换发送出局号开关状态" },
};

// Toggles: the column, the text of its "on" state.
struct ToggleDecl {
    // The column must have an item in kDecls, since the toggle's command is built from it.
    int col;
    const char* on;
};
const ToggleDecl kToggles[] = { { 2, "√" }, { 6, "无线中继" }, { 8, "音频" }, { 9, "√" }, { 17, "√" },
    { 18, "FSK" }, { 19, "√" }, { 20, "回铃音" }, { 22, "长途加发" }, { 23, "等位" }, { 26, "√" },
    { 27, "√" }, { 28, "√" }, { 30, "√" } };

} // namespace

// The order matters: all columns are created first, then the fields of columns without an item are
// set, then display functions, then edit kinds and commands. The later steps index into m_columns
// and rely on it being complete.
TrkTable::TrkTable(ParamTableContext context)
    : m_context(std::move(context))
{
    // The display functions of columns 15 and 16 hold this raw pointer, so the ExtCodes must
    // outlive the table.
    const ExtCodes* codes = m_context.extCodes;
    for (const Decl& d : kDecls) {
        ParamColumn c;
        c.caption = QString::fromUtf8(d.caption);
        c.width = d.width;
        c.tipTitle = QString::fromUtf8(d.tipTitle);
        c.tipText = QString::fromUtf8(d.tipText);
        c.dbColumn = d.item ? TrkItemField(d.item) : QString();
        m_columns.push_back(std::move(c));
    }
    auto show = [this](int col, std::function<QString(const QString&)> fn) {
        // The field name is copied now, so dbColumn must be set before show() is called for the
        // column.
        const QString field = m_columns[size_t(col)].dbColumn;
        m_columns[size_t(col)].show
            = [field, fn](const QSqlRecord& row, int) -> QString { return fn(row.value(field).toString()); };
    };
    // Column 0 has no item, so the loop left its field empty.
    m_columns[0].dbColumn = QStringLiteral("CsIndex");
    m_columns[0].show = [](const QSqlRecord& row, int) -> QString {
        // CsIndex counts from 0: index 0 is shown as trunk 1.
        return QString::number(row.value(QStringLiteral("CsIndex")).toInt() + 1);
    };
    m_columns[3].dbColumn = QStringLiteral("CsTrkInfo");
    // Columns 1, 4, 21, 24, 25 and 29 get no display function: decodeTrkValue() stores the very
    // text their cells show.
    for (int col : { 2, 9, 17, 19, 26, 27, 28, 30 })
        show(col, [](const QString& v) -> QString { return FlagToMark(v); });
    show(5, &OutTypeText);
    show(6, &TrkTypeName);
    show(7, &TrkFeeName);
    show(8, &SendTypeName);
    show(10, &GroupCallMark);
    show(11, &DirectBusyName);
    show(12, &ConnectBusyName);
    show(13, &ServiceWayName);
    show(14, &ServiceWayName);
    show(15, [codes](const QString& v) -> QString { return OperatorExtText(v, codes); });
    show(16, [codes](const QString& v) -> QString { return OperatorExtText(v, codes); });
    show(18, &ShowTypeName);
    show(20, &InCallAnswerName);
    show(22, &AddTypeName);
    show(23, &EqualDialName);

    // Two-state cells send "01" for the state the cell does not show.
    for (const ToggleDecl& t : kToggles) {
        ParamColumn& c = m_columns[size_t(t.col)];
        c.kind = ParamCellKind::Toggle;
        c.toggleOn = QString::fromUtf8(t.on);
        // Copied into the command, which then needs neither the table nor the column.
        const int item = kDecls[t.col].item;
        c.command = [item](int record, const QString& v) -> QString {
            return setLine(
                item, record, v == QLatin1String("1") ? QStringLiteral("01") : QStringLiteral("00"));
        };
    }
    // Cycles send the code of the next value; a text that is none of them
    // sends 00, except the service ways, which send nothing for it.
    auto cycle = [this](int col, QStringList values, int unknown) {
        ParamColumn& c = m_columns[size_t(col)];
        c.kind = ParamCellKind::Cycle;
        // The order of the values is the exchange's code and must match the name function of the
        // column, or the cell would show another value than the one sent.
        c.values = std::move(values);
        c.unknownEntry = unknown;
        const int item = kDecls[col].item;
        c.command = [item](int record, const QString& v) -> QString {
            // The leading "0" makes a two-character code from a single digit, so a list can hold
            // ten values at most. "智能" has code 2 and is sent as "02".
            return setLine(item, record, QStringLiteral("0") + v);
        };
    };
    cycle(7,
        { QStringLiteral("延时"), QStringLiteral("反极"), QStringLiteral("智能"), QStringLiteral("混合") },
        0);
    cycle(11, { QStringLiteral("送忙音"), QStringLiteral("转总机"), QStringLiteral("允许重拨") }, 0);
    cycle(12, { QStringLiteral("送忙音"), QStringLiteral("返回") }, 0);
    const QStringList ways { QStringLiteral("直拨"), QStringLiteral("转接"), QStringLiteral("群呼"),
        QStringLiteral("排队"), QStringLiteral("抢答") };
    cycle(13, ways, ParamColumn::kSendNothing);
    cycle(14, ways, ParamColumn::kSendNothing);

    // Typed values.
    auto number = [this](int col, qint64 min, qint64 max) {
        ParamColumn& c = m_columns[size_t(col)];
        // The ranges set below stay within 0 to 255, because the command sends a single byte: 60
        // goes out as "3C".
        c.kind = ParamCellKind::NumberRange;
        c.min = min;
        c.max = max;
        const int item = kDecls[col].item;
        c.command = [item](int record, const QString& v) -> QString {
            return setLine(item, record, ByteToHex(wholeNumber(v)));
        };
    };
    number(1, 0, 99);
    number(24, 0, 255);
    number(29, 0, 60);
    auto digits = [this](int col, int width, QString tooLong) {
        ParamColumn& c = m_columns[size_t(col)];
        c.kind = ParamCellKind::Text;
        // The check limits the text to the width that the command pads to; a longer one would not
        // fit the item's field.
        c.check = [width, tooLong](UiServices& ui, const QString& input) {
            return checkDigits(ui, input, width, tooLong);
        };
        const int item = kDecls[col].item;
        c.command = [item, width](int record, const QString& v) -> QString {
            // An empty text becomes all F, which is how these settings are cleared.
            return setLine(item, record, PadWithF(v, width));
        };
    };
    digits(4, 2, {});
    digits(5, 2, {});
    digits(21, 8, QStringLiteral("IP加发号码最长不能超过8位"));
    digits(25, 16, QStringLiteral("外线连选号码最长不能超过16位"));
    // No command is set for columns 15 and 16, because finding the port needs the database and may
    // end in a message.
    m_columns[15].kind = ParamCellKind::Text; // the number becomes a port in commit()
    m_columns[16].kind = ParamCellKind::Text;
    m_columns[size_t(kGroupCallCol)].kind = ParamCellKind::Fixed; // the dialog, in cellAction()
}

TrkTable::~TrkTable() = default;

ParamRowSelection TrkTable::rowSelection() const
{
    if (!m_context.counts)
        return {};
    // With 8 trunks this selects CsIndex 0 to 7, shown as 1 to 8.
    return { QStringLiteral("CsIndex < ?"), { m_context.counts->TrunkCount } };
}

std::vector<ParamToolButton> TrkTable::toolbar() const
{
    ParamToolButton batch(ParamToolButton::Kind::Button, QStringLiteral("批量处理"),
        QStringLiteral("批量获取、修改、上传交换机数据"));
    // A new dialog is made on each click, so its range and extension lists reflect the counts at
    // that moment.
    batch.action
        = [](ParamTableHost& host) { PortBatchDialog::open(host, std::make_shared<TrkBatchDialog>(host)); };
    ParamToolButton save(ParamToolButton::Kind::Button, QStringLiteral("保存参数"),
        QStringLiteral("在交换机端保存修改的数据"));
    save.action = [](ParamTableHost& host) { host.send(QStringLiteral("CC0907")); };
    ParamToolButton fetch(ParamToolButton::Kind::Button, QStringLiteral("提取全部中继参数"),
        QStringLiteral("将交换机的全部中继参数同步到电脑上"));
    // The action keeps its own copy of the context and so does not depend on this table object.
    const ParamTableContext context = m_context;
    fetch.action = [context](ParamTableHost& host) {
        PortTableFetch f;
        f.caption = QStringLiteral("提取全部中继参数");
        f.code = QStringLiteral("CC40");
        // Grid order, columns 1 to 30 without 3. An item added to kItems is not fetched until it
        // is listed here too.
        f.items = { 9, 3, 8, 10, 2, 4, 5, 24, 13, 15, 14, 18, 19, 11, 12, 20, 28, 25, 1, 21, 22, 23, 26, 27,
            30, 31, 40, 33, 41 };
        // The same widths HandleTrkRangeReport() uses to cut the answers apart.
        f.width = &trk::TrkItemWidth;
        // Read when the button is pressed, so a count that changed after the toolbar was built is
        // respected.
        f.count = context.counts ? context.counts->TrunkCount : 0;
        fetchPortTable(host, f);
    };
    return { batch, save, fetch };
}

std::vector<ParamReport> TrkTable::reports() const
{
    // Both handlers only return updates. The "42" echo has a further step that refreshes an open
    // group-call dialog; a "41" answer does not touch the dialog. The callbacks hold this, so the
    // table must outlive them.
    return { { 42, QStringLiteral("HandleTrkReport"),
                 [this](const QString& line) { return HandleTrkReport(line); },
                 [this](ParamTableHost&, const QString& line, const std::vector<ParamCellUpdate>&) {
                     afterEcho(line);
                 } },
        { 41, QStringLiteral("HandleTrkRangeReport"),
            [this](const QString& line) { return HandleTrkRangeReport(line); } } };
}

CellOutcome TrkTable::cellAction(ParamTableHost& host, int record, int col, const QString& text)
{
    // The group-call cell holds up to eight extensions, too many for an in-place edit, so a dialog
    // takes over and the base class never sees the action.
    if (col == kGroupCallCol) {
        openGroupCall(host, record);
        return CellOutcome::Done;
    }
    return ParamTable::cellAction(host, record, col, text);
}

void TrkTable::commit(ParamTableHost& host, int record, int col, const QString& input)
{
    // The other columns carry their own check and command, which the base class applies.
    if (col != 15 && col != 16) {
        ParamTable::commit(host, record, col, input);
        return;
    }
    // An empty entry clears the operator extension; any other must be the
    // number of an extension in service.
    int port = kNoPort;
    if (!input.trimmed().isEmpty()) {
        // PortByCode() takes the counts by reference, so an empty set stands in when the context
        // has none.
        static const PortCounts noCounts;
        port = PortByCode(
            host.switchDb(), host.ui(), m_context.counts ? *m_context.counts : noCounts, input, kNoPort);
        // No port was found for the number: nothing is sent.
        if (port < 0)
            return;
    }
    // Column 15 is item 11 and column 16 item 12. Port 12 for the day operator of trunk 0 gives
    // "CC42110000000C"; an empty entry sends "FFFF" as the port.
    host.sendEdit(record, col, setLine(col == 15 ? 11 : 12, record, WordToHex(port)));
}

// Reads the item at position 4, the trunk at 8 and the value from 10 on. With "04", "0002" and
// "02" from position 4, trunk 2 gets "2" stored in column 7 and shows "智能".
std::vector<ParamCellUpdate> TrkTable::HandleTrkReport(const QString& line) const
{
    bool ok = false;
    const int item = line.mid(4, 2).toInt(&ok);
    // Twelve characters are the least that holds a two-character value; wider items are checked in
    // decodeTrkValue(). mid() past the end gives an empty text, so a short line ends here too.
    if (!ok || line.size() < 12)
        throw ConversionError(QStringLiteral("a trunk report without item or trunk"));
    // Takes the low byte of the trunk word only, which covers trunks 0 to 255.
    const int trunk = HexToLong(line.mid(8, 2));
    TrkValue v;
    // An item the table does not keep is no error: it yields no update.
    if (!decodeTrkValue(item, line.mid(10), false, m_context.extCodes, &v))
        return {};
    return { ParamCellUpdate::byKey({ trunk }, TrkItemColumn(item), v.stored, v.text) };
}

// Writes nothing itself: it builds the update for one piece of a range report, or none for an item
// the table does not keep.
std::optional<ParamCellUpdate> TrkTable::StoreTrkRangeValue(int trunk, int item, const QString& value) const
{
    TrkValue v;
    if (!decodeTrkValue(item, value, true, m_context.extCodes, &v))
        return std::nullopt;
    return ParamCellUpdate::byKey({ trunk }, TrkItemColumn(item), v.stored, v.text);
}

// Cuts the values into pieces of the item's width, one per trunk counting up from the first. Item
// 9 from trunk 0 with "0105" puts group 1 on trunk 0 and group 5 on trunk 1.
std::vector<ParamCellUpdate> TrkTable::HandleTrkRangeReport(const QString& line) const
{
    bool ok = false;
    const int item = line.mid(4, 2).toInt(&ok);
    if (!ok || line.size() < 10)
        throw ConversionError(QStringLiteral("a trunk range report without item or first trunk"));
    const int first = HexToLong(line.mid(6, 4));
    const int width = TrkItemWidth(item);
    const QString values = line.mid(10);
    std::vector<ParamCellUpdate> out;
    // Stops before the loop for an unknown item, whose width is only the default and says nothing
    // about its values.
    if (TrkItemColumn(item) == 0)
        return out;
    // A last piece cut short is no value: it is left out.
    for (qsizetype at = 0, trunk = first; at + width <= values.size(); at += width, ++trunk) {
        // A ConversionError passes straight through, so one undecodable piece drops the updates of
        // the whole line.
        if (auto u = StoreTrkRangeValue(int(trunk), item, values.mid(at, width)))
            out.push_back(std::move(*u));
    }
    // The complete pieces are still returned; the remainder is only logged.
    if (values.size() % width != 0)
        qCInfo(lcParams).noquote() << "a trunk range report ends with a piece cut short; left out:" << line;
    return out;
}

void TrkTable::afterEcho(const QString& line) const
{
    // An open group-call dialog of this trunk shows what the exchange now holds.
    const auto model = m_groupCall.lock();
    // lock() gives null once the dialog's model is gone. Echoes of items other than 13 cannot
    // change what the dialog shows.
    if (!model || !model->isOpen() || line.mid(4, 2) != QLatin1String("13"))
        return;
    bool ok = false;
    // Parsed with a flag instead of HexToLong(), so an unreadable trunk is ignored here and does
    // not throw.
    const int trunk = line.mid(8, 2).toInt(&ok, 16);
    if (ok && trunk == model->trunk())
        model->setData(line.mid(10, kGroupCallWidth));
}

std::shared_ptr<GroupCallModel> TrkTable::openGroupCall(ParamTableHost& host, int trunk)
{
    // A missing row or value gives an empty text, and the dialog opens all the same.
    const QString data
        = db::readValue(host.switchDb(), dbTable(), keyColumn(), trunk, QStringLiteral("CsTrkGroupCall"))
              .value_or(QVariant())
              .toString();
    auto model = std::make_shared<GroupCallModel>(host, trunk, data);
    // Only a weak reference is kept, so the table does not hold a closed dialog alive. It is set
    // before openDialog() so that an echo arriving from then on finds the model. Opening another
    // dialog replaces it: afterEcho() follows the latest one only.
    m_groupCall = model;
    host.openDialog(model);
    return model;
}

} // namespace quorvel
