#include "params/ExtItems.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "db/SqlValues.h"
#include "monitor/ExtCodes.h"

#include <array>
#include <cmath>

namespace quorvel::ext {

namespace {

struct Item {
    int item;
    int col;
    const char* field;
};

// Every item the program keeps, with its grid column and InsideExt column.
constexpr std::array<Item, 52> kItems { {
    { 0, 1, "CsCode" },
    { 1, 52, "CsCallRob" },
    { 2, 3, "CsABGradeIn" },
    { 3, 4, "CsGradeA" },
    { 4, 5, "CsGradeB" },
    { 5, 7, "CsType" },
    { 6, 8, "CsDept" },
    { 7, 9, "CsShowCall" },
    { 8, 10, "CsGradeLand" },
    { 9, 11, "CsGradeCommOnly" },
    { 10, 12, "CsGradeDDD" },
    { 11, 13, "CsGradeSever" },
    { 12, 14, "CsCallInTrans" },
    { 13, 15, "CsCallOut" },
    { 14, 16, "CsCallLimit" },
    { 15, 17, "CsCalln" },
    { 16, 20, "CsPassGrade" },
    { 17, 19, "CsPass" },
    { 18, 21, "CsWakeTime,CsWakeType" },
    { 19, 34, "CsTransBack" },
    { 20, 23, "CsLine" },
    { 21, 24, "CsLineInfo" },
    { 22, 25, "CsHotType" },
    { 23, 27, "CsBusyCall" },
    { 24, 28, "CsLeaveCall" },
    { 25, 29, "CsLongCall" },
    { 26, 33, "CsGetTrans" },
    { 27, 35, "CsInCallHint" },
    { 28, 36, "CsNoFaze" },
    { 30, 37, "CsZoomOut" },
    { 31, 38, "CsStrongInto" },
    { 32, -1, "" },
    { 33, 39, "CsLookInCall" },
    { 34, 18, "CsTrkGroup" },
    { 36, 40, "CsUniChief" },
    { 37, 41, "CsBillReport" },
    { 38, 42, "CsAgentAll" },
    { 41, 43, "CsRent" },
    { 42, 44, "CsShowIdFee" },
    { 43, 45, "CsCreType" },
    { 44, 46, "" },
    { 45, 47, "CsFore" },
    { 47, 48, "CsFee" },
    { 48, 49, "CsListen" },
    { 49, 50, "CsListenIn" },
    { 50, 51, "CsCallProtect" },
    { 52, 53, "CsHighWayExt" },
    { 53, 54, "CsFlashTime" },
    { 54, 30, "CsTransNumber1" },
    { 55, 31, "CsTransNumber2" },
    { 56, 32, "CsSingleNumber" },
    { 57, 26, "CsHotTime" },
} };

// Item 58 is kept apart so the table above stays in item order to 57.
constexpr Item kNightGrade { 58, 6, "CsNightGrade" };

const Item* find(int item)
{
    if (item == kNightGrade.item)
        return &kNightGrade;
    for (const Item& i : kItems)
        if (i.item == item)
            return &i;
    return nullptr;
}

int valueOf(const QString& text)
{
    return int(RoundHalfEven(lenientNumber(text)));
}

} // namespace

int ExtItemColumn(int item)
{
    const Item* i = find(item);
    return i ? i->col : -1;
}

int ExtItemWidth(int item)
{
    switch (item) {
    case 0:
    case 45:
    case 56:
        return 8;
    case 17:
    case 22:
        return 4;
    case 18:
        return 6;
    case 54:
    case 55:
        return 16;
    default:
        return 2;
    }
}

QString ExtItemField(int item)
{
    const Item* i = find(item);
    return i ? QString::fromLatin1(i->field) : QString();
}

QString ExtCommand(int item, int port, const QString& value)
{
    return QStringLiteral("CC22") + QString::number(item).rightJustified(2, QLatin1Char('0'))
        + QStringLiteral("00") + ByteToHex(port) + value;
}

QString TalkLimitCommand(int port, int slot, int minutes)
{
    return QStringLiteral("CC2214") + QStringLiteral("0") + QString::number(slot) + WordToHex(port)
        + ByteToHex(minutes);
}

QString ExtTypeName(const QString& code)
{
    if (code.trimmed().isEmpty())
        return {};
    switch (valueOf(code)) {
    case 0:
        return QStringLiteral("特权分机");
    case 1:
        return QStringLiteral("普通分机");
    case 2:
        return QStringLiteral("跨组禁止");
    case 3:
        return QStringLiteral("本组分机");
    case 4:
        return QStringLiteral("关闭");
    default:
        return {};
    }
}

QString TalkLimitMark(const QString& limits)
{
    QString rest = limits.trimmed();
    rest.remove(QLatin1Char('0'));
    return rest.isEmpty() ? QStringLiteral("-") : QStringLiteral("√");
}

QString PasswordSetMark(const QString& pass)
{
    for (const QChar ch : pass)
        if (ch.toUpper() != QLatin1Char('F'))
            return QStringLiteral("√");
    return QStringLiteral("-");
}

QString WakeTimeText(const QString& time)
{
    if (time.compare(QLatin1String("FFFF"), Qt::CaseInsensitive) == 0 || time.size() != 4)
        return QStringLiteral("-");
    bool okHour = false;
    bool okMinute = false;
    const int hour = time.left(2).toInt(&okHour, 16);
    const int minute = time.mid(2, 2).toInt(&okMinute, 16);
    if (!okHour || !okMinute)
        return QStringLiteral("-");
    return QString::number(hour) + QLatin1Char(':')
        + QString::number(minute).rightJustified(2, QLatin1Char('0'));
}

QString WakeCountText(const QString& count, const QString& time)
{
    const QString c = count.trimmed();
    if (c.isEmpty() || c == QLatin1String("0") || c == QLatin1String("00"))
        return QStringLiteral("-");
    if (c.compare(QLatin1String("FF"), Qt::CaseInsensitive) == 0)
        return time.compare(QLatin1String("FFFF"), Qt::CaseInsensitive) != 0 ? QStringLiteral("不限")
                                                                             : QStringLiteral("-");
    bool ok = false;
    const int n = c.toInt(&ok, 16);
    return ok ? QString::number(n) : QStringLiteral("-");
}

QString HotLineText(const QString& hot, const ExtCodes* codes)
{
    const QChar first = hot.isEmpty() ? QChar() : hot.at(0).toUpper();
    if (first == QLatin1Char('A')) {
        bool ok = false;
        const int port = hot.mid(2, 2).toInt(&ok, 16);
        return ok && codes ? codes->codeOf(port) : QString();
    }
    if (first == QLatin1Char('B'))
        return QStringLiteral("出局");
    if (first == QLatin1Char('F'))
        return QStringLiteral("-");
    return QStringLiteral("未知");
}

QString NoDisturbName(const QString& value)
{
    if (value.isEmpty())
        return {};
    switch (value.back().unicode()) {
    case '0':
        return QStringLiteral("全部");
    case '1':
        return QStringLiteral("内线");
    case '2':
        return QStringLiteral("外线");
    case '3':
        return QStringLiteral("-");
    default:
        return {};
    }
}

QString DepositModeText(const QString& value)
{
    return value.trimmed().compare(QLatin1String("FF"), Qt::CaseInsensitive) == 0 ? QStringLiteral("非押金")
                                                                                  : QStringLiteral("押金");
}

Money MoneyHexToMoney(const QString& hex)
{
    if (hex.size() != 8)
        throw ConversionError(QStringLiteral("an amount needs eight hex digits: ") + hex);
    bool okSign = false;
    bool okYuan = false;
    bool okFen = false;
    const int sign = hex.left(2).toInt(&okSign, 16);
    const int yuan = hex.mid(2, 4).toInt(&okYuan, 16);
    const int fen = hex.mid(6, 2).toInt(&okFen, 16);
    if (!okSign || !okYuan || !okFen)
        throw ConversionError(QStringLiteral("an amount that is not hex: ") + hex);
    const Money m = Money::fromYuanFen(yuan, fen);
    return sign == 1 ? Money::fromUnits(-m.units) : m;
}

QString MoneyHexToText(const QString& hex)
{
    return FormatMoney(MoneyHexToMoney(hex));
}

QString MoneyCellText(const QVariant& stored)
{
    return FormatMoney(Money::fromUnits(qint64(std::llround(stored.toDouble()))));
}

QString StoredNumber(const QString& field)
{
    QString s = field.trimmed();
    s.remove(QLatin1Char('F'), Qt::CaseInsensitive);
    return SwitchToDialDigits(s.toUpper());
}

bool isDigitsOnly(const QString& text, bool dialString)
{
    for (const QChar ch : text) {
        if (ch.unicode() >= '0' && ch.unicode() <= '9')
            continue;
        if (dialString && (ch == QLatin1Char('*') || ch == QLatin1Char('#')))
            continue;
        return false;
    }
    return true;
}

} // namespace quorvel::ext
