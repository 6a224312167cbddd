/*
 * Turns the boxes of the trunk batch dialog into coded entries for a range of trunks. Each row of
 * kSpecs gives a box its item number, choices, starting value and Rule. itemsOf() builds the boxes
 * from these rows while the base dialog is being constructed, and gather() returns to the same row
 * by index to check the input and append item plus value to choice.colContent. Both depend on the
 * order of kSpecs, and so do the index constants of the class.
 */
#include "params/TrkBatchDialog.h"

#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/PortCounts.h"
#include "db/SqlAccess.h"
#include "params/ParamTable.h"
#include "params/PortByCode.h"

#include <QSqlQuery>

namespace quorvel {

namespace {

// The rule picks both the check and the encoding in gather(). Position, Decimal, Fixed and Text
// accept only a text found among the box's lines; Digits, Whole and Operator check what was typed.
enum class Rule {
    Position, // the line's position, two digits (it is the item's code)
    Decimal,  // the number
    Digits,   // up to width digits, padded with F
    Fixed,    // one value
    Operator, // an extension number, sent as its port
    Whole,    // a whole number in min..max
    Text,     // the text as chosen
};

struct Spec {
    const char* caption;
    int item;
    Rule rule;
    const char* lines;           // "|" between the lines; nullptr: free text
    const char* value = nullptr; // nullptr: the first line
    // Whole reads this as the lower bound and max as the upper one, so the 0 and 255 of item 26
    // admit 0 to 255.
    int width = 0;               // Digits; Whole: the range
    int max = 0;
    const char* tooLong = nullptr;
};

const char* const kOffOn = "关|开";
const char* const kWays = "直拨|转接|群呼|排队|抢答";

// The 29 boxes in the dialog's order.
const Spec kSpecs[TrkBatchDialog::kItems] = {
    { "中继组号", 9, Rule::Decimal, "" },
    { "中继开关", 3, Rule::Position, kOffOn },
    { "中继局号", 8, Rule::Digits, nullptr, "0", 2 },
    { "出局方式", 10, Rule::Digits, nullptr, "", 2 },
    { "中继类别", 2, Rule::Position, "环路中继|无线中继" },
    { "计费方式", 4, Rule::Position, "延时|反极|智能|混合" },
    { "发码方式", 5, Rule::Position, "脉冲|双音频" },
    { "计费开关", 24, Rule::Position, kOffOn },
    { "群呼分机", 13, Rule::Fixed, "清除设置" },
    { "直拨遇忙", 15, Rule::Position, "送忙音|转总机|允许重拨" },
    { "转接遇忙", 14, Rule::Position, "送忙音|返回" },
    { "日服方式", 18, Rule::Position, kWays },
    { "夜服方式", 19, Rule::Position, kWays },
    { "日服总机", 11, Rule::Operator, "" },
    { "夜服总机", 12, Rule::Operator, "" },
    { "来电显示", 20, Rule::Position, kOffOn },
    { "显示方式", 28, Rule::Position, "DTMF|FSK" },
    { "通话保留", 25, Rule::Position, kOffOn },
    { "外呼回应", 1, Rule::Position, "听音乐|回铃音" },
    { "IP加发号码", 21, Rule::Digits, nullptr, "", 8, 0, "IP加发号码最长不能超过8位" },
    { "IP加发方式", 22, Rule::Position, "不加发|长途加发" },
    { "是否等位", 23, Rule::Position, "不等位|等位" },
    { "局向路由", 26, Rule::Whole, nullptr, "0", 0, 255 },
    { "外线连选号码", 27, Rule::Digits, nullptr, "", 16, 0, "外线连选号码最长不能超过16位" },
    { "中继连选", 30, Rule::Position, kOffOn },
    { "连选主号", 31, Rule::Position, kOffOn },
    { "外线呼入时长", 33, Rule::Text, "", "12" },
    { "超时不拨转总机", 40, Rule::Position, kOffOn, "开" },
    { "发送出局号", 41, Rule::Position, kOffOn },
};

// The numbers of the extensions in service, by port.
QStringList extensionNumbers(ParamTableHost& host, int inService)
{
    // Stays empty when the query fails, which leaves the operator boxes without choices.
    QStringList out;
    QSqlQuery q(host.switchDb());
    if (!db::execBound(q,
            QStringLiteral("SELECT TRIM(CsCode) FROM InsideExt WHERE CsIndex < ? ORDER BY CsIndex"),
            { inService }))
        return out;
    // Extensions whose trimmed number is empty are skipped, so positions in this list are not port
    // numbers.
    while (q.next())
        if (const QString code = q.value(0).toString(); !code.isEmpty())
            out << code;
    return out;
}

std::vector<PortBatchItem> itemsOf(ParamTableHost& host, int extPorts)
{
    const QStringList numbers = extensionNumbers(host, extPorts);
    std::vector<PortBatchItem> out;
    for (const Spec& s : kSpecs) {
        PortBatchItem i;
        i.caption = QString::fromUtf8(s.caption);
        i.item = s.item;
        if (s.rule == Rule::Operator) {
            i.box = PortBatchItem::Box::EditableList;
            i.lines = numbers;
        } else if (s.item == 9) {
            // Items 9 and 33 must be tested before s.lines: their "" is not null and would split
            // into one empty line.
            i.lines = PortBatchDialog::numbers(0, 99);
        } else if (s.item == 33) {
            i.lines = PortBatchDialog::numbers(5, 60);
        } else if (s.lines) {
            i.lines = QString::fromUtf8(s.lines).split(u'|');
        } else {
            i.box = PortBatchItem::Box::Text;
        }
        // Without a stated value the box starts on its first line. value(0) gives an empty text
        // for an empty list, so an operator box starts empty when no extension was found.
        i.value = s.value ? QString::fromUtf8(s.value) : i.lines.value(0);
        if (s.item == 10)
            i.toolTip = QStringLiteral("输入间局字头即可设为间局，清空设为直局");
        out.push_back(std::move(i));
    }
    return out;
}

} // namespace

// The boxes are built in the base initialiser, so the count comes from the host's context; without
// counts it is 0 and the operator lists are empty.
TrkBatchDialog::TrkBatchDialog(ParamTableHost& host, Engine engine)
    : PortBatchDialog(host, itemsOf(host, host.context().counts ? host.context().counts->ExtPortCount : 0),
        std::move(engine))
{
    setStart(QStringLiteral("1"));
    setEnd(QString::number(inService()));
    // A base constructor cannot reach this class's override, so the starting state of the hunt
    // main box is set here.
    modeChanged();
}

int TrkBatchDialog::inService() const
{
    return counts().TrunkCount;
}

void TrkBatchDialog::modeChanged()
{
    // Only one trunk may be the hunt group's main number: it is never set
    // for a range.
    setEnabled(kHuntMainIndex, mode() == Mode::Read);
}

// Works in two passes: the first refuses a text that is not one of the box's lines, the second
// encodes the value according to its rule. A refused input appends nothing.
bool TrkBatchDialog::gather(int index, PortBatchChoice& choice)
{
    const Spec& s = kSpecs[index];
    const QString head = twoDigits(s.item);
    const QString text = trimmed(index);
    const int at = position(index);
    switch (s.rule) {
    case Rule::Position:
    case Rule::Decimal:
    case Rule::Fixed:
    case Rule::Text:
        if (at < 0)
            return refuse(QString::fromUtf8(s.caption) + QStringLiteral("设置错误，请检查！"));
        break;
    default:
        break;
    }
    switch (s.rule) {
    case Rule::Position:
        // The position in kSpecs' "|" list is the code, so reordering a list changes what is sent.
        // "智能" is third for item 4 and gives "0402".
        choice.colContent << head + twoDigits(at);
        return true;
    case Rule::Decimal:
        // The number goes out in decimal without padding: group 5 gives "095".
        choice.colContent << head + QString::number(text.toInt());
        return true;
    case Rule::Text:
        choice.colContent << head + text;
        return true;
    case Rule::Fixed:
        // 32 F characters fill the eight groups of four digits of a group-call value;
        // GroupCallMark() shows that value as "-".
        choice.colContent << head + QString(32, QLatin1Char('F'));
        return true;
    case Rule::Digits: {
        UiServices& ui = host().ui();
        // An empty text passes both checks and becomes all F; for item 10 that is "FF", which the
        // grid shows as "直局".
        if (text.size() > s.width) {
            if (!s.tooLong)
                return CheckTextLength(ui, text, 0, s.width);
            return refuse(QString::fromUtf8(s.tooLong));
        }
        // Compares with plain 0 to 9 because QChar::isDigit() would also accept digits of other
        // scripts.
        for (const QChar ch : text)
            if (ch < u'0' || ch > u'9')
                return refuse(QStringLiteral("只能输入数字0～9"));
        choice.colContent << head + PadWithF(text, s.width);
        return true;
    }
    case Rule::Whole: {
        const auto n = wholeIn(index, s.width, s.max);
        if (!n)
            return false;
        choice.colContent << head + QString::number(*n);
        return true;
    }
    case Rule::Operator: {
        // An empty box clears the operator extension, as the grid does: the
        // entry carries no port.
        if (text.isEmpty()) {
            choice.colContent << head;
            return true;
        }
        // A number without a port in service is told and left out.
        const int port = PortByCode(host().switchDb(), host().ui(), counts(), text, 255);
        // Port 12 as day operator gives "110012". A negative port appends nothing but still
        // returns true, so it does not count as a refused box.
        if (port >= 0)
            choice.colContent << head + QString::number(port).rightJustified(4, QLatin1Char('0'));
        return true;
    }
    }
    return true;
}

} // namespace quorvel
