#include "params/DiscountTable.h"

#include "app/Conversions.h"
#include "app/Log.h"
#include "params/PeriodTables.h"

namespace quorvel {

namespace {

constexpr int kTypeItem = 1;
constexpr int kBeginItem = 2;
constexpr int kEndItem = 3;
constexpr int kFirstPercentItem = 4;
constexpr int kLastPercentItem = 13;

const QStringList kDayTimeNames { QStringLiteral("关"), QStringLiteral("时段1"), QStringLiteral("时段2") };

QString itemCode(int item)
{
    return QStringLiteral("%1").arg(item, 2, 10, QLatin1Char('0'));
}

ParamColumn itemColumn(int item, const char* caption, const char* dbColumn, ParamCellKind kind)
{
    ParamColumn c;
    c.caption = QString::fromUtf8(caption);
    c.width = 1200;
    c.kind = kind;
    c.dbColumn = QString::fromUtf8(dbColumn);
    const QString column = c.dbColumn;
    const QString prefix = QStringLiteral("CC78") + itemCode(item);
    switch (kind) {
    case ParamCellKind::Cycle:
        c.values = kDayTimeNames;
        c.show = [column](const QSqlRecord& row, int) -> QString {
            return DiscountTable::dayTimeName(row.value(column).toInt());
        };
        // value: the next entry, 0 off, 1 set 1, 2 set 2.
        c.command = [prefix](int record, const QString& value) -> QString {
            return prefix + WordToHex(record) + QStringLiteral("0") + value;
        };
        break;
    case ParamCellKind::Time:
        c.command = [prefix](int record, const QString& value) -> QString {
            return prefix + WordToHex(record) + periods::timeBytes(value, QStringLiteral("0000"));
        };
        break;
    default:
        c.kind = ParamCellKind::NumberRange;
        c.min = 0;
        c.max = 100;
        c.show = [column](const QSqlRecord& row, int) -> QString {
            return row.value(column).toString() + QStringLiteral("%");
        };
        c.command = [prefix](int record, const QString& value) -> QString {
            return prefix + WordToHex(record) + WordToHex(RoundHalfEven(lenientNumber(value)));
        };
        break;
    }
    return c;
}

// One item's value for one period, from its group on the wire.
std::optional<ParamCellUpdate> itemUpdate(int item, int index, const QString& group)
{
    const int col = item + 1;
    if (item == kTypeItem) {
        const int day = group == QLatin1String("00") ? 0 : (group == QLatin1String("01") ? 1 : 2);
        return ParamCellUpdate { index, col, day, DiscountTable::dayTimeName(day) };
    }
    if (item == kBeginItem || item == kEndItem) {
        const QString t = periods::timeFromHex(group);
        return ParamCellUpdate { index, col, t, t };
    }
    if (item >= kFirstPercentItem && item <= kLastPercentItem) {
        const int percent = HexToLong(group);
        return ParamCellUpdate { index, col, percent, QString::number(percent) + QStringLiteral("%") };
    }
    return std::nullopt;
}

int itemOf(const QString& line)
{
    bool ok = false;
    const int item = line.mid(4, 2).toInt(&ok);
    if (!ok)
        qCInfo(lcParams) << "discount report without an item, ignored:" << line;
    return ok ? item : -1;
}

} // namespace

DiscountTable::DiscountTable()
{
    ParamColumn index;
    index.caption = QStringLiteral("序号");
    index.width = 1000;
    index.dbColumn = QStringLiteral("CsIndex");

    ParamColumn label;
    label.caption = QStringLiteral("折价时段");
    label.width = 1200;
    label.show = [](const QSqlRecord& row, int) -> QString {
        return periods::label(row.value(QStringLiteral("CsIndex")).toInt());
    };

    ParamColumn info;
    info.caption = QStringLiteral("说明");
    info.width = 4000;
    info.dbColumn = QStringLiteral("CsInfo");
    info.back = FlexColor::rgb(252, 255, 233);

    m_columns = { index, label, itemColumn(1, "时段类型", "DayTime", ParamCellKind::Cycle),
        itemColumn(2, "开始时间", "TimeBegin", ParamCellKind::Time),
        itemColumn(3, "结束时间", "TimeEnd", ParamCellKind::Time),
        itemColumn(4, "国际折价1", "InnerPercent1", ParamCellKind::NumberRange),
        itemColumn(5, "国内折价1", "NationPercent1", ParamCellKind::NumberRange),
        itemColumn(6, "本地折价1", "LanPercent1", ParamCellKind::NumberRange),
        itemColumn(7, "市话折价1", "CityPercent1", ParamCellKind::NumberRange),
        itemColumn(8, "移动折价1", "MobilPercent1", ParamCellKind::NumberRange),
        itemColumn(9, "国际折价2", "InnerPercent2", ParamCellKind::NumberRange),
        itemColumn(10, "国内折价2", "NationPercent2", ParamCellKind::NumberRange),
        itemColumn(11, "本地折价2", "LanPercent2", ParamCellKind::NumberRange),
        itemColumn(12, "市话折价2", "CityPercent2", ParamCellKind::NumberRange),
        itemColumn(13, "移动折价2", "MobilPercent2", ParamCellKind::NumberRange), info };
}

QString DiscountTable::dayTimeName(int dayTime)
{
    return (dayTime >= 0 && dayTime < kDayTimeNames.size()) ? kDayTimeNames.at(dayTime)
                                                            : QStringLiteral("错误");
}

std::vector<ParamToolButton> DiscountTable::toolbar() const
{
    return periods::toolbar(QStringLiteral("CC76FF"), kTypeItem + 1, kLastPercentItem + 1,
        QStringLiteral("CC77"), kLastPercentItem);
}

std::vector<ParamReport> DiscountTable::reports() const
{
    return { { 77, QStringLiteral("HandleDiscountBlock"), &DiscountTable::HandleDiscountBlock },
        { 78, QStringLiteral("HandleDiscountItem"), &DiscountTable::HandleDiscountItem } };
}

std::vector<ParamCellUpdate> DiscountTable::HandleDiscountItem(const QString& line)
{
    // 5-6 item, 7-10 index (9-10 read), 11-14 value: the period type in
    // character 12, a time in 11-14, a percentage in 13-14.
    const int item = itemOf(line);
    if (item < 0)
        return {};
    const int index = HexToLong(line.mid(8, 2));
    QString group;
    if (item == kTypeItem)
        group = line.mid(11, 1) == QLatin1String("0")
            ? QStringLiteral("00")
            : (line.mid(11, 1) == QLatin1String("1") ? QStringLiteral("01") : QStringLiteral("02"));
    else if (item == kBeginItem || item == kEndItem)
        group = line.mid(10, 4);
    else
        group = line.mid(12, 2);
    const auto u = itemUpdate(item, index, group);
    return u ? std::vector<ParamCellUpdate> { *u } : std::vector<ParamCellUpdate> {};
}

std::vector<ParamCellUpdate> DiscountTable::HandleDiscountBlock(const QString& line)
{
    // 5-6 item, 7-10 not read, from 11 one group per period: four characters
    // for the times, two for the rest.
    const int item = itemOf(line);
    if (item < kTypeItem || item > kLastPercentItem)
        return {};
    const int width = (item == kBeginItem || item == kEndItem) ? 4 : 2;
    std::vector<ParamCellUpdate> out;
    for (int at = 10, index = 0; at + width <= line.size(); at += width, ++index)
        if (const auto u = itemUpdate(item, index, line.mid(at, width)))
            out.push_back(*u);
    return out;
}

} // namespace quorvel
