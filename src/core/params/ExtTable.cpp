#include "params/ExtTable.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/PortCounts.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "db/SqlValues.h"
#include "params/ExtBatchDialog.h"
#include "params/ExtItems.h"
#include "params/ExtNumberGenerator.h"
#include "params/ExtReports.h"
#include "params/ExtServiceDialogs.h"

#include <QSqlQuery>

namespace quorvel {

namespace {

using namespace ext;

enum class Show {
    Stored,
    Flag,
    TypeName,
    TalkLimit,
    Password,
    WakeTime,
    WakeCount,
    HotLine,
    Transfer,
    NoDisturb,
    DepositMode,
    Money
};

enum class Act {
    None,
    Code,
    Info,
    Toggle,
    TransferToggle,
    Range,
    Menu,
    TalkLimit,
    Password,
    Wake,
    HotLine,
    ForwardNumber,
    OneKeyNumber,
    DepositMode,
    DepositSum,
    DepositRemain
};

struct Spec {
    const char* caption;
    int width;
    const char* db;
    Show show;
    Act act;
    int item;
    int min;
    int max;
    const char* switchTip; // a switch column's tip title
};

// The 55 columns of table 2, in grid order.
const Spec kSpecs[ExtTable::kColumns] = {
    { "物\n理\n号", 500, "CsIndex", Show::Stored, Act::None, -1, 0, 0, nullptr },
    { "弹性\n编码", 1000, "CsCode", Show::Stored, Act::Code, 0, 1, 7, nullptr },
    { "用户\n信息", 1000, "CsInfo", Show::Stored, Act::Info, -1, 0, 12, nullptr },
    { "启\n用\nAB\n等\n级", 350, "CsABGradeIn", Show::Flag, Act::Toggle, 2, 0, 0, nullptr },
    { "等\n级\nA", 350, "CsGradeA", Show::Stored, Act::Range, 3, 1, 8, nullptr },
    { "等\n级\nB\n/\n折\n价\n等\n级", 350, "CsGradeB", Show::Stored, Act::Range, 4, 1, 8, nullptr },
    { "夜\n服\n等\n级", 350, "CsNightGrade", Show::Stored, Act::Range, 58, 1, 8, nullptr },
    { "分机\n属性", 1000, "CsType", Show::TypeName, Act::Menu, 5, 0, 4, nullptr },
    { "组\n号", 350, "CsDept", Show::Stored, Act::Range, 6, 0, 99, nullptr },
    { "来\n显\n开\n关", 350, "CsShowCall", Show::Flag, Act::Toggle, 7, 0, 0, "来显开关" },
    { "本\n地\n网\n/\n郊\n县", 350, "CsGradeLand", Show::Flag, Act::Toggle, 8, 0, 0, "本地网/郊县开关" },
    { "一\n般\n特\n许\n权", 350, "CsGradeCommOnly", Show::Flag, Act::Toggle, 9, 0, 0, "一般特许权开关" },
    { "长\n途\n特\n许\n权", 350, "CsGradeDDD", Show::Flag, Act::Toggle, 10, 0, 0, "长途特许权开关" },
    { "特\n服\n电\n话\n权", 350, "CsGradeSever", Show::Flag, Act::Toggle, 11, 0, 0, "特服电话权开关" },
    { "转\n接\n来\n话\n权", 350, "CsCallInTrans", Show::Flag, Act::Toggle, 12, 0, 0, "转接来话权开关" },
    { "全\n局\n代\n挂\n权", 350, "CsCallOut", Show::Flag, Act::Toggle, 13, 0, 0, "全局代挂权开关" },
    { "通\n话\n限\n时", 350, "CsCallLimit", Show::TalkLimit, Act::TalkLimit, 14, 0, 0, nullptr },
    { "外\n线\n呼\n入", 350, "CsCalln", Show::Flag, Act::Toggle, 15, 0, 0, "外线呼入开关" },
    { "中\n继\n组", 350, "CsTrkGroup", Show::Stored, Act::Range, 34, 0, 99, nullptr },
    { "密\n码", 350, "CsPass", Show::Password, Act::Password, 17, 0, 0, nullptr },
    { "密\n码\n等\n级", 350, "CsPassGrade", Show::Stored, Act::Range, 16, 1, 8, nullptr },
    { "叫醒\n时间", 600, "CsWakeTime", Show::WakeTime, Act::Wake, 18, 0, 0, nullptr },
    { "叫醒\n次数", 550, "CsWakeType", Show::WakeCount, Act::Wake, 18, 0, 0, nullptr },
    { "排\n队\n开\n关", 350, "CsLine", Show::Flag, Act::Toggle, 20, 0, 0, "连选分机开关" },
    { "排\n队\n标\n志", 350, "CsLineInfo", Show::Flag, Act::Toggle, 21, 0, 0, "排队标志开关" },
    { "热线\n方式", 600, "CsHotType", Show::HotLine, Act::HotLine, 22, 0, 0, nullptr },
    { "热线\n时间", 500, "CsHotTime", Show::Stored, Act::Range, 57, 0, 7, nullptr },
    { "遇\n忙\n转\n移", 350, "CsBusyCall", Show::Flag, Act::Toggle, 23, 0, 0, "遇忙转移开关" },
    { "离\n位\n转\n移", 350, "CsLeaveCall", Show::Flag, Act::Toggle, 24, 0, 0, "离位转移开关" },
    { "久\n叫\n不\n应\n转\n移", 350, "CsLongCall", Show::Flag, Act::Toggle, 25, 0, 0, "久叫不应转移开关" },
    { "转移\n号码\n(日服)", 1200, "CsTransNumber1", Show::Stored, Act::ForwardNumber, 54, 0, 15, nullptr },
    { "转移\n号码\n(夜服)", 1200, "CsTransNumber2", Show::Stored, Act::ForwardNumber, 55, 0, 15, nullptr },
    { "单键\n分机号码", 1200, "CsSingleNumber", Show::Stored, Act::OneKeyNumber, 56, 0, 8, nullptr },
    { "转\n接\n回\n收\n权", 350, "CsGetTrans", Show::Flag, Act::Toggle, 26, 0, 0, "转接回收权开关" },
    { "转接方式", 1000, "CsTransBack", Show::Transfer, Act::TransferToggle, 19, 0, 0, nullptr },
    { "来\n话\n提\n示\n音", 350, "CsInCallHint", Show::Flag, Act::Toggle, 27, 0, 0, "来话提示音开关" },
    { "免打扰\n方式", 600, "CsNoFaze", Show::NoDisturb, Act::Menu, 28, 0, 3, nullptr },
    { "广\n播\n权", 350, "CsZoomOut", Show::Flag, Act::Toggle, 30, 0, 0, "广播权开关" },
    { "允\n许\n被\n广\n播", 350, "CsStrongInto", Show::Flag, Act::Toggle, 31, 0, 0, "允许被广播权开关" },
    { "来\n话\n追\n查", 350, "CsLookInCall", Show::Flag, Act::Toggle, 33, 0, 0, "来话追查开关" },
    { "连\n选\n总\n机", 350, "CsUniChief", Show::Flag, Act::Toggle, 36, 0, 0, "连选总机开关" },
    { "报\n话\n费\n开\n关", 350, "CsBillReport", Show::Flag, Act::Toggle, 37, 0, 0, "报话费开关" },
    { "全\n局\n代\n接\n权", 350, "CsAgentAll", Show::Flag, Act::Toggle, 38, 0, 0, "全局代接权开关" },
    { "月租费", 800, "CsRent", Show::Stored, Act::Range, 41, 0, 99, nullptr },
    { "来显费", 800, "CsShowIdFee", Show::Stored, Act::Range, 42, 0, 99, nullptr },
    { "押金\n方式", 900, "CsCreType", Show::DepositMode, Act::DepositMode, 43, 0, 0, nullptr },
    { "累计\n押金", 900, "CsIniFore", Show::Money, Act::DepositSum, -1, 0, 9999, nullptr },
    { "押金\n余额", 900, "CsFore", Show::Money, Act::DepositRemain, 45, 0, 999, nullptr },
    { "是\n否\n计\n费", 350, "CsFee", Show::Flag, Act::Toggle, 47, 0, 0, "计费开关" },
    { "监\n听\n权", 350, "CsListen", Show::Flag, Act::Toggle, 48, 0, 0, "监听权开关" },
    { "监\n听\n开\n关", 350, "CsListenIn", Show::Flag, Act::Toggle, 49, 0, 0, "监听开关" },
    { "呼\n叫\n保\n护", 350, "CsCallProtect", Show::Flag, Act::Toggle, 50, 0, 0, "呼叫保护开关" },
    { "呼\n叫\n抢\n答", 350, "CsCallRob", Show::Flag, Act::Toggle, 1, 0, 0, "呼叫抢答开关" },
    { "桥\n路\n分\n机", 350, "CsHighWayExt", Show::Flag, Act::Toggle, 52, 0, 0, "桥路分机开关" },
    { "拍叉\n时长", 500, "CsFlashTime", Show::Stored, Act::Range, 53, 4, 240, nullptr },
};

const QStringList kAttributeMenu { QStringLiteral("特权分机"), QStringLiteral("普通分机"),
    QStringLiteral("跨组禁止"), QStringLiteral("本组禁止"), QStringLiteral("关闭") };
const QStringList kNoDisturbMenu { QStringLiteral("全部"), QStringLiteral("内线"), QStringLiteral("外线"),
    QStringLiteral("关闭") };

QString title()
{
    return QString::fromUtf8(kProgramTitle);
}

QString classList()
{
    return QStringLiteral("等级1：可拨打国际长途\n等级2：可拨打国内长途\n等级3：备用\n等级4：备用\n"
                          "等级5：可拨打市话\n等级6：可拨打本交换机内部电话,能使用‘#’功能开头的功能号\n"
                          "等级7：能呼入不能呼出\n完成后按回车键确认输入");
}

QString shown(Show show, const QSqlRecord& row, const char* db, const ExtCodes* codes)
{
    const QString v = row.value(QString::fromLatin1(db)).toString();
    switch (show) {
    case Show::Stored:
        return v;
    case Show::Flag:
        return FlagToMark(v);
    case Show::TypeName:
        return ExtTypeName(v);
    case Show::TalkLimit:
        return TalkLimitMark(v);
    case Show::Password:
        return PasswordSetMark(v);
    case Show::WakeTime:
        return WakeTimeText(v);
    case Show::WakeCount:
        return WakeCountText(v, row.value(QStringLiteral("CsWakeTime")).toString());
    case Show::HotLine:
        return HotLineText(v, codes);
    case Show::Transfer:
        return TransferModeText(v);
    case Show::NoDisturb:
        return NoDisturbName(v);
    case Show::DepositMode:
        return DepositModeText(v);
    case Show::Money:
        return MoneyCellText(row.value(QString::fromLatin1(db)));
    }
    return v;
}

ParamTip tipOf(int col)
{
    const Spec& s = kSpecs[col];
    if (s.switchTip) {
        const QString t = QString::fromUtf8(s.switchTip);
        return { t,
            QStringLiteral("设置") + t + QStringLiteral("\n双击或回车切换") + t + QStringLiteral("状态") };
    }
    auto tip = [](const char* t, const QString& text) { return ParamTip { QString::fromUtf8(t), text }; };
    switch (col) {
    case 0:
        return tip("物理号", QStringLiteral("物理号显示分机物理地址，从0到255"));
    case 1:
        return tip("弹性编码",
            QStringLiteral("设置弹性编码，号长从1位到7位，双击或回车开始编辑,\n输入完成后按回车确认"));
    case 2:
        return tip("用户信息", QStringLiteral("设置输入用户信息用以识别用户，\n输入完成后按回车确认"));
    case 3:
        return tip("启用AB等级", QStringLiteral("设置是否启用AB等级，鼠标双击或按回车键切换"));
    case 4:
        return tip("等级A", QStringLiteral("设置等级A\n") + classList());
    case 5:
        return tip("等级B/折价等级", QStringLiteral("设置等级B/折价等级\n") + classList());
    case 6:
        return tip("夜服等级", QStringLiteral("设置等级B/折价等级\n") + classList());
    case 7:
        return tip("分机属性",
            QStringLiteral("设置分机属性\n0：特权分机\n1：普通分机\n2：跨组禁止\n3：本组禁止\n4：分机关闭"));
    case 8:
        return tip("组号", QStringLiteral("设置组号\n组号在0-99"));
    case 16:
        return tip(
            "通话限时", QStringLiteral("设置通话限时\n可以设置8种限时方式，设为0为不限时，限时区间1-255分"));
    case 18:
        return tip("中继组", QStringLiteral("设置中继组号\n中继组号在0-99"));
    case 19:
        return tip("密码", QStringLiteral("清除密码，清除分机上设置的密码\n设置密码只能在分机上操作"));
    case 20:
        return tip("密码等级", QStringLiteral("设置密码等级\n") + classList());
    case 21:
        return tip("叫醒时间和次数",
            QStringLiteral(
                "设置叫醒时间和次数，输入小时分钟次数，小时分钟各为2位，不足补0，如早上7点输入07\n"
                "如果要清除叫醒设置，则删除叫醒时间保持空白即可。\n例：07301\n注解：早上7点30分叫醒1次"));
    case 22:
        return tip("叫醒时间和次数",
            QStringLiteral("清除叫醒时间和次数，输入小时分钟次数，小时分钟各为2位，不足补0，如早上7点输入07\n"
                           "例：07301\n注解：早上7点30分叫醒1次"));
    case 25:
        return tip("热线方式", QStringLiteral("设置热线方式\n可设置分机、外线、取消热线等功能"));
    case 26:
        return tip("热\n线\n时\n间", QStringLiteral("设置热线时间\n可设置分机摘机后多少时间启动热线功能"));
    case 30:
        return tip("转移号码（日服）", QStringLiteral("设置转移号码（日服）\n转移号码（日服）最长为15位"));
    case 31:
        return tip("转移号码（夜服）", QStringLiteral("设置转移号码（夜服）\n转移号码（夜服）最长为15位"));
    case 32:
        return tip("单键分机号码",
            QStringLiteral("格式：单键+分机号码，比如分机要实现拨一个7，8009分机振铃，输入78009即可。"));
    case 34:
        return tip("转接方式开关", QStringLiteral("设置转接方式开关\n双击或回车切换两方通话和三方通话状态"));
    case 36:
        return tip("免打扰方式",
            QStringLiteral("设置免打扰方式\n可设置全部免打扰、内线免打扰、外线免打扰、取消免打扰等状态"));
    case 43:
        return tip("月租费", QStringLiteral("设置月租费"));
    case 44:
        return tip("来显费", QStringLiteral("设置来显费"));
    case 45:
        return tip("押金方式", QStringLiteral("设置押金方式\n双击或回车切换押金/非押金状态"));
    case 46:
        return tip("累计押金", QStringLiteral("设置累计押金"));
    case 47:
        return tip("押金余额", QStringLiteral("设置或增加用户押金"));
    case 54:
        return tip("排叉时长", QStringLiteral("设置排叉时长\n拍叉时长参数在4-240之间，默认为60"));
    default:
        return {};
    }
}

// CheckRange, and text that is no number at all is refused with the same
// message instead of counting as 0.
bool checkNumber(UiServices& ui, const QString& input, qint64 min, qint64 max)
{
    if (!numberFromText(input)) {
        ui.messageBox(MsgIcon::Information, title(),
            QStringLiteral("参数只能在") + QString::number(min) + QStringLiteral("到") + QString::number(max)
                + QStringLiteral("之间"));
        return false;
    }
    return CheckRange(ui, input, min, max);
}

} // namespace

namespace ext {

bool AwaitedEchoes::take(const QString& line)
{
    const QString key = line.trimmed().toUpper();
    const auto it = m_lines.find(key);
    if (it == m_lines.end())
        return false;
    if (--it.value() <= 0)
        m_lines.erase(it);
    return true;
}

} // namespace ext

ExtTable::ExtTable(ParamTableContext context)
    : m_context(std::move(context))
    , m_awaited(std::make_shared<ext::AwaitedEchoes>())
    , m_unsent(std::make_shared<std::set<int>>())
    , m_talkLimit(std::make_shared<std::weak_ptr<TalkLimitModel>>())
{
    const ExtCodes* codes = m_context.extCodes;
    for (int col = 0; col < kColumns; ++col) {
        const Spec& s = kSpecs[col];
        ParamColumn c;
        c.caption = QString::fromUtf8(s.caption);
        c.width = s.width;
        c.dbColumn = QString::fromLatin1(s.db);
        switch (s.act) {
        case Act::None:
            c.kind = ParamCellKind::Fixed;
            break;
        case Act::Toggle:
        case Act::TransferToggle:
        case Act::DepositMode:
            c.kind = ParamCellKind::Toggle;
            break;
        case Act::Range:
        case Act::DepositSum:
            c.kind = ParamCellKind::NumberRange;
            c.min = s.min;
            c.max = s.max;
            break;
        case Act::Code:
        case Act::Info:
        case Act::ForwardNumber:
        case Act::OneKeyNumber:
            c.kind = ParamCellKind::Text;
            break;
        default:
            c.kind = ParamCellKind::Fixed; // a menu or a dialog
            break;
        }
        const Show show = s.show;
        const char* db = s.db;
        c.show = [show, db, codes](
                     const QSqlRecord& row, int) -> QString { return shown(show, row, db, codes); };
        const ParamTip tip = tipOf(col);
        c.tipTitle = tip.title;
        c.tipText = tip.text;
        m_columns.push_back(std::move(c));
    }
}

ExtTable::~ExtTable() = default;

ParamRowSelection ExtTable::rowSelection() const
{
    const int count = m_context.counts ? m_context.counts->ExtPortCount : ext::kPorts;
    return { QStringLiteral("CsIndex < ?"), { count } };
}

void ExtTable::display(ParamTableHost& host)
{
    ParamTable::display(host);
    FlexGrid& grid = host.grid();
    for (int row = 1; row < grid.rows(); ++row)
        if (m_unsent->count(grid.text(row, 0).toInt()) > 0)
            grid.setForeColor(row, ext::kCodeCol, kUnsentFore);
}

std::vector<ParamToolButton> ExtTable::toolbar() const
{
    ParamToolButton batch(ParamToolButton::Kind::Button, QStringLiteral("批量处理"),
        QStringLiteral("批量获取、修改、上传交换机数据"));
    batch.action
        = [](ParamTableHost& host) { PortBatchDialog::open(host, std::make_shared<ExtBatchDialog>(host)); };
    ParamToolButton save(ParamToolButton::Kind::Button, QStringLiteral("保存参数"),
        QStringLiteral("在交换机端保存修改的数据"));
    save.action = [](ParamTableHost& host) { host.send(QStringLiteral("CC0907")); };
    ParamToolButton find(
        ParamToolButton::Kind::Button, QStringLiteral("查找分机"), QStringLiteral("查找定位指定分机"));
    find.action = [this](ParamTableHost& host) { findExtension(host); };
    ParamToolButton generate(
        ParamToolButton::Kind::Button, QStringLiteral("批建号码"), QStringLiteral("批量建立分机弹性编码"));
    generate.action = [this](ParamTableHost& host) { openNumberGenerator(host); };
    return { batch, save, find, generate };
}

std::vector<ParamReport> ExtTable::reports() const
{
    const ExtCodes* codes = m_context.extCodes;
    const auto awaited = m_awaited;
    auto after = [this](ParamTableHost& host, const QString& line,
                     const std::vector<ParamCellUpdate>& written) { afterReport(host, line, written); };
    ParamReport::Parse echo = [codes, awaited](const QString& line) {
        std::vector<ParamCellUpdate> updates = ext::HandleExtReport(line, codes);
        const ext::ReportAddress a = ext::addressOf22(line);
        if (a.item == 46 && !awaited->take(line)) {
            // A second echo of one addition (a retry, a doubled line).
            qCInfo(lcParams).noquote()
                << "deposit addition" << line << "already applied or never sent; not added";
            return std::vector<ParamCellUpdate> {};
        }
        if (a.item == 45 && awaited->take(line))
            // The exchange confirmed the end of deposit mode: the
            // accumulated deposit goes with the balance.
            updates.push_back(ParamCellUpdate::byKey(
                { a.port }, ext::kDepositSumCol, db::moneyValue(Money {}), FormatMoney(Money {})));
        return updates;
    };
    ParamReport::Parse range
        = [codes](const QString& line) { return ext::HandleExtRangeReport(line, codes); };
    return { { 22, QStringLiteral("HandleExtReport"), echo, after },
        { 21, QStringLiteral("HandleExtRangeReport"), range, after } };
}

void ExtTable::afterReport(ParamTableHost&, const QString&, const std::vector<ParamCellUpdate>& written) const
{
    for (const ParamCellUpdate& u : written) {
        if (u.key.isEmpty())
            continue;
        const int port = u.key.front().toInt();
        if (u.col == ext::kCodeCol) {
            m_unsent->erase(port);
            if (m_context.setExtCode)
                m_context.setExtCode(port, u.value.toString());
        }
        if (u.col == ext::kTalkLimitCol) {
            if (auto open = m_talkLimit->lock(); open && open->port() == port)
                open->setLimits(u.value.toString());
        }
    }
}

int ExtTable::portOf(ParamTableHost& host, int record)
{
    bool ok = false;
    const int port = host.grid().text(record + 1, 0).toInt(&ok);
    return ok && port >= 0 && port < ext::kPorts ? port : -1;
}

bool ExtTable::checkCode(ParamTableHost& host, int port, const QString& code)
{
    UiServices& ui = host.ui();
    if (!CheckTextLength(ui, code, 1, 7))
        return false;
    if (!ext::isDigitsOnly(code, false)) {
        ui.messageBox(MsgIcon::Information, title(), QStringLiteral("弹性编码只能由数字0～9组成"));
        return false;
    }
    QSqlQuery q(host.switchDb());
    if (db::execBound(q,
            QStringLiteral("SELECT CsIndex FROM InsideExt WHERE TRIM(CsCode) = ? AND CsIndex <> ? LIMIT 1"),
            { code, port })
        && q.next()) {
        ui.messageBox(MsgIcon::Information, title(),
            QStringLiteral("弹性号码已被其他分机使用，请核对！端口是：") + q.value(0).toString());
        return false;
    }
    return true;
}

CellOutcome ExtTable::cellAction(ParamTableHost& host, int record, int col, const QString& text)
{
    if (col < 0 || col >= kColumns)
        return CellOutcome::Done;
    const Spec& s = kSpecs[col];
    const int port = portOf(host, record);
    if (port < 0)
        return CellOutcome::Done;
    switch (s.act) {
    case Act::None:
        return CellOutcome::Done;
    case Act::Code:
    case Act::Info:
    case Act::Range:
    case Act::ForwardNumber:
    case Act::OneKeyNumber:
    case Act::DepositSum:
        return CellOutcome::EditBox;
    case Act::Toggle:
        host.sendEdit(record, col,
            ExtCommand(
                s.item, port, text != QStringLiteral("√") ? QStringLiteral("01") : QStringLiteral("00")));
        return CellOutcome::Done;
    case Act::TransferToggle:
        host.sendEdit(record, col,
            ExtCommand(s.item, port,
                text != QStringLiteral("三方通话") ? QStringLiteral("01") : QStringLiteral("00")));
        return CellOutcome::Done;
    case Act::Menu:
        return CellOutcome::PopupMenu;
    case Act::Password:
        if (host.ui().messageBox(MsgIcon::Question, QStringLiteral("分机密码清除"),
                QStringLiteral("是否清除密码？"), MsgButtons::YesNo)
            == MsgAnswer::Yes)
            host.sendEdit(record, col, ExtCommand(s.item, port, QStringLiteral("FFFF")));
        return CellOutcome::Done;
    case Act::DepositMode:
        if (text != QStringLiteral("押金")) {
            host.sendEdit(record, col, ExtCommand(43, port, QStringLiteral("00")));
        } else if (host.ui().messageBox(MsgIcon::Question, QStringLiteral("提示"),
                       QStringLiteral("取消押金方式将清除押金余额和累计押金！是否继续？"), MsgButtons::YesNo)
            == MsgAnswer::Yes) {
            host.sendEdit(record, col, ExtCommand(43, port, QStringLiteral("FF")));
            const QString zero = ExtCommand(45, port, QStringLiteral("00000000"));
            m_awaited->expect(zero);
            host.sendEdit(record, ext::kDepositRemainCol, zero);
        }
        return CellOutcome::Done;
    case Act::TalkLimit: {
        QString limits;
        if (auto v
            = db::readValue(host.switchDb(), dbTable(), keyColumn(), port, QStringLiteral("CsCallLimit")))
            limits = v->toString();
        auto model = std::make_shared<TalkLimitModel>(host, record, port, limits);
        *m_talkLimit = model;
        host.openDialog(model);
        return CellOutcome::Done;
    }
    case Act::Wake:
        host.openDialog(std::make_shared<WakeTimeModel>(host, record, port));
        return CellOutcome::Done;
    case Act::HotLine:
        host.openDialog(std::make_shared<HotTypeModel>(host, record, port));
        return CellOutcome::Done;
    case Act::DepositRemain:
        host.openDialog(std::make_shared<DepositRemainModel>(host, record, port, m_awaited));
        return CellOutcome::KeepRow;
    }
    return CellOutcome::Done;
}

void ExtTable::commit(ParamTableHost& host, int record, int col, const QString& input)
{
    if (col < 0 || col >= kColumns)
        return;
    const Spec& s = kSpecs[col];
    const int port = portOf(host, record);
    if (port < 0)
        return;
    UiServices& ui = host.ui();
    switch (s.act) {
    case Act::Code:
        if (checkCode(host, port, input))
            host.sendEdit(record, col, ExtCommand(0, port, PadWithF(input, 8)));
        return;
    case Act::Info:
        if (!CheckTextLength(ui, input, 0, 12))
            return;
        if (db::updateRow(host.switchDb(), dbTable(), keyColumn(), port, { { "CsInfo", input } })
            == db::RowResult::Changed)
            host.grid().setText(record + 1, col, input);
        return;
    case Act::Range:
        if (checkNumber(ui, input, s.min, s.max))
            host.sendEdit(
                record, col, ExtCommand(s.item, port, ByteToHex(RoundHalfEven(lenientNumber(input)))));
        return;
    case Act::ForwardNumber:
        if (!CheckTextLength(ui, input, 0, s.max))
            return;
        if (!ext::isDigitsOnly(input, true)) {
            ui.messageBox(MsgIcon::Information, title(), QStringLiteral("转移号码只能由0～9、*和#组成"));
            return;
        }
        host.sendEdit(record, col, ExtCommand(s.item, port, PadWithF(DialToSwitchDigits(input), 16)));
        return;
    case Act::OneKeyNumber:
        if (!CheckTextLength(ui, input, 0, s.max))
            return;
        if (!ext::isDigitsOnly(input, false)) {
            ui.messageBox(MsgIcon::Information, title(), QStringLiteral("单键分机号码只能由数字0～9组成"));
            return;
        }
        host.sendEdit(record, col, ExtCommand(s.item, port, PadWithF(input, 8)));
        return;
    case Act::DepositSum: {
        if (!checkNumber(ui, input, s.min, s.max))
            return;
        const auto amount = moneyFromDouble(*numberFromText(input));
        if (!amount)
            return;
        if (db::updateRow(
                host.switchDb(), dbTable(), keyColumn(), port, { { "CsIniFore", db::moneyValue(*amount) } })
            == db::RowResult::Changed)
            host.grid().setText(record + 1, col, FormatMoney(*amount));
        return;
    }
    default:
        return;
    }
}

ParamPopupMenu ExtTable::popupMenu(int, int col) const
{
    if (col == 7)
        return { QStringLiteral("分机属性"), kAttributeMenu };
    if (col == 36)
        return { QStringLiteral("免打扰方式"), kNoDisturbMenu };
    return {};
}

void ExtTable::popupChosen(ParamTableHost& host, int record, int col, int entry)
{
    const ParamPopupMenu menu = popupMenu(record, col);
    const int port = portOf(host, record);
    if (port < 0 || entry < 0 || entry >= menu.entries.size())
        return;
    host.sendEdit(record, col, ExtCommand(kSpecs[col].item, port, ByteToHex(entry)));
}

ParamTip ExtTable::toolTip(int col) const
{
    return (col >= 0 && col < kColumns) ? tipOf(col) : ParamTip {};
}

void ExtTable::findExtension(ParamTableHost& host) const
{
    const auto answer
        = host.ui().inputBox(QStringLiteral("请输入要查找的分机号码"), QStringLiteral("查找分机"));
    const QString wanted = answer ? answer->trimmed() : QString();
    if (wanted.isEmpty())
        return;
    FlexGrid& grid = host.grid();
    for (int row = 1; row < grid.rows(); ++row) {
        if (grid.text(row, ext::kCodeCol).trimmed() == wanted) {
            grid.setCurrent(row, ext::kCodeCol);
            return;
        }
    }
    host.ui().messageBox(MsgIcon::Information, title(), QStringLiteral("要查找的号码不存在！"));
}

void ExtTable::openNumberGenerator(ParamTableHost& host) const
{
    const int count = m_context.counts ? m_context.counts->ExtPortCount : ext::kPorts;
    auto unsent = m_unsent;
    host.openDialog(
        std::make_shared<NumberGeneratorModel>(host, count, [unsent](int port) { unsent->insert(port); }));
}

} // namespace quorvel
