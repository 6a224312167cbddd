#include "params/ExtBatchDialog.h"

#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/PortCounts.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "params/ExtItems.h"
#include "params/ParamTable.h"
#include "params/PortByCode.h"

#include <QSqlQuery>

namespace quorvel {

namespace {

// How a box's value becomes the value of its entry.
enum class Rule {
    Code,      // the first of consecutive extension numbers
    OffOn,     // 开 "01", 关 "00"
    Position,  // the line's position, two digits
    TwoDigits, // the number, two digits
    Decimal,   // the number
    Hex,       // ByteToHex of the number
    Fixed,     // one value (the box has one line)
    WakeTime,  // with the count, one entry
    WakeCount,
    HotLine,
    Forward,     // a forward number, 0-15 dial digits
    Whole,       // a whole number in min..max
    DepositMode, // 押金 "00", 非押金 "FF"
    DepositSum,  // kept by the program
    Balance,     // an amount the exchange keeps
    OneKey,      // up to 8 digits, padded with F
};

enum class Lines {
    None,
    OffOn,
    Class,
    Hundred,
    Attribute,
    TalkLimit,
    Password,
    HotLine,
    Transfer,
    NoDisturb,
    Deposit,
    HotTime
};

struct Spec {
    const char* caption;
    int item;
    Rule rule;
    Lines lines;
    const char* value; // the default; nullptr: the first line
    int min = 0;
    int max = 0;
    const char* fixed = nullptr;
};

// The 53 boxes in the dialog's order.
const Spec kSpecs[ExtBatchDialog::kItems] = {
    { "分机弹编", 0, Rule::Code, Lines::None, "8000" },
    { "启用AB等级", 2, Rule::OffOn, Lines::OffOn, nullptr },
    { "等级A", 3, Rule::TwoDigits, Lines::Class, nullptr },
    { "等级B", 4, Rule::TwoDigits, Lines::Class, nullptr },
    { "分机属性", 5, Rule::Position, Lines::Attribute, "普通分机" },
    { "组号", 6, Rule::Decimal, Lines::Hundred, nullptr },
    { "来显开关", 7, Rule::OffOn, Lines::OffOn, "开" },
    { "本地网权", 8, Rule::OffOn, Lines::OffOn, nullptr },
    { "一般特许权", 9, Rule::OffOn, Lines::OffOn, nullptr },
    { "长途特许权", 10, Rule::OffOn, Lines::OffOn, nullptr },
    { "特服电话权", 11, Rule::OffOn, Lines::OffOn, nullptr },
    { "转接来话权", 12, Rule::OffOn, Lines::OffOn, "开" },
    { "全局代挂权", 13, Rule::OffOn, Lines::OffOn, nullptr },
    { "通话限时", 14, Rule::Fixed, Lines::TalkLimit, nullptr, 0, 0, "00" },
    { "外线呼入权", 15, Rule::OffOn, Lines::OffOn, nullptr },
    { "中继组", 34, Rule::Decimal, Lines::Hundred, nullptr },
    { "密码", 17, Rule::Fixed, Lines::Password, nullptr, 0, 0, "FFFF" },
    { "密码等级", 16, Rule::TwoDigits, Lines::Class, nullptr },
    { "叫醒时间", 18, Rule::WakeTime, Lines::None, "0700" },
    { "叫醒次数", 18, Rule::WakeCount, Lines::None, "1" },
    { "排队开关", 20, Rule::OffOn, Lines::OffOn, nullptr },
    { "排队标志", 21, Rule::OffOn, Lines::OffOn, nullptr },
    { "热线方式", 22, Rule::HotLine, Lines::HotLine, "清除设置" },
    { "遇忙转移", 23, Rule::OffOn, Lines::OffOn, nullptr },
    { "离位转移", 24, Rule::OffOn, Lines::OffOn, nullptr },
    { "久呼不应转移", 25, Rule::OffOn, Lines::OffOn, nullptr },
    { "日服转移号码", 54, Rule::Forward, Lines::None, "8000" },
    { "夜服转移号码", 55, Rule::Forward, Lines::None, "8000" },
    { "转接回收权", 26, Rule::OffOn, Lines::OffOn, nullptr },
    { "转接方式", 19, Rule::Position, Lines::Transfer, nullptr },
    { "来话提示音", 27, Rule::OffOn, Lines::OffOn, nullptr },
    { "免打扰方式", 28, Rule::Position, Lines::NoDisturb, "取消" },
    { "广播权", 30, Rule::OffOn, Lines::OffOn, nullptr },
    { "允许被广播权", 31, Rule::OffOn, Lines::OffOn, nullptr },
    { "来话追查", 33, Rule::OffOn, Lines::OffOn, nullptr },
    { "连选总机", 36, Rule::OffOn, Lines::OffOn, nullptr },
    { "报话费开关", 37, Rule::OffOn, Lines::OffOn, nullptr },
    { "全局代接权", 38, Rule::OffOn, Lines::OffOn, nullptr },
    { "月租费", 41, Rule::Whole, Lines::None, "0", 0, 99 },
    { "来电显示费", 42, Rule::Whole, Lines::None, "0", 0, 99 },
    { "押金方式", 43, Rule::DepositMode, Lines::Deposit, "非押金" },
    { "累计押金", 44, Rule::DepositSum, Lines::None, "0", 0, 9999 },
    { "押金余额", 45, Rule::Balance, Lines::None, "0", -65535, 65535 },
    { "计费开关", 47, Rule::OffOn, Lines::OffOn, nullptr },
    { "监听权", 48, Rule::OffOn, Lines::OffOn, nullptr },
    { "监听开关", 49, Rule::OffOn, Lines::OffOn, nullptr },
    { "呼叫保护", 50, Rule::OffOn, Lines::OffOn, nullptr },
    { "呼叫抢答", 1, Rule::OffOn, Lines::OffOn, nullptr },
    { "桥路分机", 52, Rule::OffOn, Lines::OffOn, nullptr },
    { "排叉时长", 53, Rule::Whole, Lines::None, "60", 4, 240 },
    { "单键号码", 56, Rule::OneKey, Lines::None, "" },
    { "热线时间", 57, Rule::Hex, Lines::HotTime, "4" },
    { "夜服等级", 58, Rule::Hex, Lines::Class, nullptr },
};

QStringList linesOf(Lines lines)
{
    auto list = [](std::initializer_list<const char*> texts) {
        QStringList out;
        for (const char* t : texts)
            out << QString::fromUtf8(t);
        return out;
    };
    switch (lines) {
    case Lines::None:
        return {};
    case Lines::OffOn:
        return list({ "关", "开" });
    case Lines::Class:
        // The classes the grid takes.
        return PortBatchDialog::numbers(1, 8);
    case Lines::Hundred:
        return PortBatchDialog::numbers(0, 99);
    case Lines::Attribute:
        return list({ "特权分机", "普通分机", "跨组禁止", "本组禁止", "分机关闭" });
    case Lines::TalkLimit:
        return list({ "全部不限" });
    case Lines::Password:
        return list({ "清除密码" });
    case Lines::HotLine:
        return list({ "输入分机号码", "自动出局", "清除设置" });
    case Lines::Transfer:
        return list({ "二方通话", "三方通话" });
    case Lines::NoDisturb:
        return list({ "全免", "内线", "外线", "取消" });
    case Lines::Deposit:
        return list({ "押金", "非押金" });
    case Lines::HotTime:
        return PortBatchDialog::numbers(0, 7);
    }
    return {};
}

std::vector<PortBatchItem> itemsOf()
{
    std::vector<PortBatchItem> out;
    for (const Spec& s : kSpecs) {
        PortBatchItem i;
        i.caption = QString::fromUtf8(s.caption);
        i.item = s.item;
        i.lines = linesOf(s.lines);
        i.box = s.lines == Lines::None  ? PortBatchItem::Box::Text
            : s.lines == Lines::HotLine ? PortBatchItem::Box::EditableList
                                        : PortBatchItem::Box::List;
        i.value = s.value ? QString::fromUtf8(s.value) : i.lines.value(0);
        if (s.lines == Lines::HotLine)
            i.toolTip = QStringLiteral("选择自动出局或清除设置，要设为分机，在输入框输入分机号码");
        out.push_back(std::move(i));
    }
    return out;
}

bool allDigits(const QString& text)
{
    return !text.isEmpty() && ext::isDigitsOnly(text, false);
}

} // namespace

ExtBatchDialog::ExtBatchDialog(ParamTableHost& host, Engine engine)
    : PortBatchDialog(host, itemsOf(), std::move(engine))
{
    setStart(QStringLiteral("0"));
    setEnd(QString::number(std::max(inService(), 1) - 1));
    modeChanged();
}

int ExtBatchDialog::inService() const
{
    return counts().ExtPortCount;
}

void ExtBatchDialog::modeChanged()
{
    // The accumulated deposit is the program's own: there is nothing to
    // read from the exchange or send to it but one amount for the range.
    setEnabled(kDepositSumIndex, mode() == Mode::Unified);
}

std::vector<int> ExtBatchDialog::gangedWith(int index) const
{
    if (index == kWakeTimeIndex)
        return { kWakeCountIndex };
    if (index == kWakeCountIndex)
        return { kWakeTimeIndex };
    return {};
}

bool ExtBatchDialog::gatherCode(PortBatchChoice& choice)
{
    const QString first = trimmed(kCodeIndex);
    const int length = counts().ExtCodeLength;
    const bool lengthOk = length > 0 ? first.size() == length : first.size() <= 7;
    if (!allDigits(first) || !lengthOk)
        return refuse(length > 0 ? QStringLiteral("分机弹编号码应为%1位数字，请检查！").arg(length)
                                 : QStringLiteral("分机弹编号码只能是1到7位数字，请检查！"));
    // Port i of the range gets first + (i - start), counted as a number: a
    // leading 0 would not survive the count.
    if (first.startsWith(QLatin1Char('0')))
        return refuse(QStringLiteral("分机弹编号码不能以0开头，请检查！"));
    // Every number must keep the length and be free outside the range.
    const qint64 from = first.toLongLong();
    const qint64 to = from + (nEnd() - nStart());
    if (QString::number(to).size() != first.size())
        return refuse(QStringLiteral("从%1起的%2个号码超出%3位，请检查！")
                          .arg(first)
                          .arg(nEnd() - nStart() + 1)
                          .arg(first.size()));
    QSqlQuery q(host().switchDb());
    if (!db::execBound(q,
            QStringLiteral("SELECT CsIndex, TRIM(CsCode) FROM InsideExt WHERE CsIndex < ? OR CsIndex > ? "
                           "ORDER BY CsIndex"),
            { nStart(), nEnd() }))
        return refuse(QStringLiteral("读取分机参数失败，请重试！"));
    while (q.next()) {
        const QString code = q.value(1).toString();
        if (code.size() != first.size() || !allDigits(code))
            continue;
        const qint64 n = code.toLongLong();
        if (n >= from && n <= to)
            return refuse(QStringLiteral("号码") + code + QStringLiteral("已被物理号") + q.value(0).toString()
                + QStringLiteral("使用，请修改号码区间！"));
    }
    choice.colContent << twoDigits(0) + first;
    return true;
}

bool ExtBatchDialog::gatherWake(PortBatchChoice& choice)
{
    const QString time = trimmed(kWakeTimeIndex);
    if (time.isEmpty()) {
        choice.colContent << twoDigits(18) + QStringLiteral("FFFF00");
        return true;
    }
    if (time.size() != 4 || !allDigits(time) || time.left(2).toInt() > 23 || time.mid(2).toInt() > 59)
        return refuse(QStringLiteral("叫醒时间设置错误，请检查！"));
    const QString count = trimmed(kWakeCountIndex);
    if (count.size() > 3 || !allDigits(count) || count.toInt() > 255)
        return refuse(QStringLiteral("叫醒次数设置错误，请检查！"));
    choice.colContent << twoDigits(18) + ByteToHex(time.left(2).toInt()) + ByteToHex(time.mid(2).toInt())
            + ByteToHex(count.toInt());
    return true;
}

bool ExtBatchDialog::gatherHotLine(PortBatchChoice& choice)
{
    const QString text = trimmed(kHotLineIndex);
    if (text == QStringLiteral("自动出局")) {
        choice.colContent << twoDigits(22) + QStringLiteral("B000");
        return true;
    }
    if (text == QStringLiteral("清除设置")) {
        choice.colContent << twoDigits(22) + QStringLiteral("FFFF");
        return true;
    }
    if (!allDigits(text))
        return refuse(QStringLiteral("热线方式设置错误，请检查！"));
    // PortByCode tells why a number has no port in service.
    const int port = PortByCode(host().switchDb(), host().ui(), counts(), text, 255);
    if (port < 0 || port > 255)
        return refuse(QStringLiteral("热线方式分机不存在，请检查！"));
    choice.colContent << twoDigits(22) + QStringLiteral("A0") + ByteToHex(port);
    return true;
}

bool ExtBatchDialog::gather(int index, PortBatchChoice& choice)
{
    const Spec& s = kSpecs[index];
    const QString head = twoDigits(s.item);
    const int at = position(index);
    const bool listed = s.lines == Lines::None || s.lines == Lines::HotLine || at >= 0;
    if (!listed)
        return refuse(QString::fromUtf8(s.caption) + QStringLiteral("设置错误，请检查！"));
    UiServices& ui = host().ui();
    const QString text = trimmed(index);
    switch (s.rule) {
    case Rule::Code:
        return gatherCode(choice);
    case Rule::WakeTime:
        return true; // one entry, with the count
    case Rule::WakeCount:
        return gatherWake(choice);
    case Rule::HotLine:
        return gatherHotLine(choice);
    case Rule::OffOn:
        choice.colContent << head + (at == 1 ? QStringLiteral("01") : QStringLiteral("00"));
        return true;
    case Rule::Position:
        choice.colContent << head + twoDigits(at);
        return true;
    case Rule::TwoDigits:
        choice.colContent << head + twoDigits(text.toInt());
        return true;
    case Rule::Decimal:
        choice.colContent << head + QString::number(text.toInt());
        return true;
    case Rule::Hex:
        choice.colContent << head + ByteToHex(text.toInt());
        return true;
    case Rule::Fixed:
        choice.colContent << head + QString::fromLatin1(s.fixed);
        return true;
    case Rule::DepositMode:
        choice.colContent << head + (at == 0 ? QStringLiteral("00") : QStringLiteral("FF"));
        return true;
    case Rule::Forward:
        if (!CheckTextLength(ui, text, 0, 15))
            return false;
        if (!ext::isDigitsOnly(text, true))
            return refuse(QStringLiteral("转移号码只能由0～9、*和#组成"));
        choice.colContent << head + text;
        return true;
    case Rule::OneKey:
        if (!CheckTextLength(ui, text, 0, 8))
            return false;
        if (!ext::isDigitsOnly(text, false))
            return refuse(QStringLiteral("单键分机号码只能由数字0～9组成"));
        choice.colContent << head + PadWithF(text, 8);
        return true;
    case Rule::Whole: {
        const auto n = wholeIn(index, s.min, s.max);
        if (!n)
            return false;
        choice.colContent << head + QString::number(*n);
        return true;
    }
    case Rule::DepositSum: {
        const auto amount = amountIn(index, s.min, s.max);
        if (!amount)
            return false;
        choice.colContent << head + FormatMoney(*amount);
        choice.depositSum = *amount;
        return true;
    }
    case Rule::Balance: {
        // A balance out of range is left out; the other items still go.
        const auto n = numberFromText(text);
        if (!n || *n < s.min || *n > s.max) {
            refuse(QStringLiteral("押金余额超出最大值，请检查！"));
            return true;
        }
        choice.colContent << head + text;
        return true;
    }
    }
    return true;
}

} // namespace quorvel
