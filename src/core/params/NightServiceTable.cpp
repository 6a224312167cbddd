/*
 * Declares the grid columns for the night-service periods and translates between their cells and
 * the exchange's lines. An edited time leaves through the command of its column; reports 17 and 18
 * come back through the two handlers, which turn hex digits into cell updates and touch neither
 * database nor grid themselves. Both directions rely on the period index being the record number.
 */
#include "params/NightServiceTable.h"

#include "app/Conversions.h"
#include "params/PeriodTables.h"

namespace quorvel {

namespace {

// These must match the order in which the constructor fills m_columns, since the handlers address
// cells by them.
constexpr int kEnterCol = 2;
constexpr int kLeaveCol = 3;

ParamColumn timeColumn(const char* caption, const char* dbColumn, const char* item, const char* tip)
{
    ParamColumn c;
    c.caption = QString::fromUtf8(caption);
    c.width = 2000;
    c.kind = ParamCellKind::Time;
    c.dbColumn = QString::fromUtf8(dbColumn);
    const QString column = c.dbColumn;
    // The lambdas hold copies of the strings, because c is a local that is gone when they run.
    c.show = [column](const QSqlRecord& row, int) -> QString { return StripF(row.value(column).toString()); };
    const QString prefix = QStringLiteral("CC17") + QString::fromUtf8(item);
    c.command = [prefix](int record, const QString& value) -> QString {
        // For record 3 the enter column sends "CC17010003" followed by the time.
        return prefix + WordToHex(record) + periods::timeBytes(value, QStringLiteral("FFFF"));
    };
    c.tipTitle = c.caption;
    c.tipText = QString::fromUtf8(tip) + QStringLiteral("\n输入完成后按回车确认");
    return c;
}

// The database gets the time with any "F" still in it, the grid the stripped text, as show does
// for a stored row.
ParamCellUpdate timeUpdate(int index, int col, const QString& hex)
{
    const QString t = periods::timeFromHex(hex);
    return { index, col, t, StripF(t) };
}

} // namespace

NightServiceTable::NightServiceTable()
{
    ParamColumn index;
    index.caption = QStringLiteral("序号");
    index.width = 1000;
    index.dbColumn = QStringLiteral("CsIndex");

    ParamColumn label;
    label.caption = QStringLiteral("夜服时段");
    label.width = 2000;
    label.show = [](const QSqlRecord& row, int) -> QString {
        return periods::label(row.value(QStringLiteral("CsIndex")).toInt());
    };
    label.tipTitle = QStringLiteral("夜服时段");
    label.tipText = QStringLiteral("指示对应的时段");

    ParamColumn info;
    info.caption = QStringLiteral("说明");
    info.width = 4000;
    info.dbColumn = QStringLiteral("CsInfo");
    info.back = FlexColor::rgb(252, 255, 233);

    m_columns = { index, label,
        timeColumn("进入夜服时间", "TimeBegin", "01",
            "设置进入夜服时间，比如早上7点，输入0700，内容为空删除进入夜服时间。"),
        timeColumn("退出夜服时间", "TimeEnd", "02",
            "设置退出夜服时间，比如早上7点，输入0700，内容为空删除退出夜服时间。"),
        info };
}

std::vector<ParamToolButton> NightServiceTable::toolbar() const
{
    return periods::toolbar(QStringLiteral("CC18FF"), kEnterCol, kLeaveCol, QStringLiteral("CC18"), 2);
}

std::vector<ParamReport> NightServiceTable::reports() const
{
    return { { 17, QStringLiteral("HandleNightTime"), &NightServiceTable::HandleNightTime },
        { 18, QStringLiteral("HandleNightTimeBlock"), &NightServiceTable::HandleNightTimeBlock } };
}

std::vector<ParamCellUpdate> NightServiceTable::HandleNightTime(const QString& line)
{
    // 5-6 the item as sent (character 6 "1": enter time), 7-10 the index
    // (9-10 read), 11-14 hh mm or "FFFF".
    const int index = HexToLong(line.mid(8, 2));
    const int col = line.mid(5, 1) == QLatin1String("1") ? kEnterCol : kLeaveCol;
    return { timeUpdate(index, col, line.mid(10, 4)) };
}

std::vector<ParamCellUpdate> NightServiceTable::HandleNightTimeBlock(const QString& line)
{
    // Character 6 "0": the enter times; from position 7 one group of four
    // per period, period 0 first.
    const int col = line.mid(5, 1) == QLatin1String("0") ? kEnterCol : kLeaveCol;
    std::vector<ParamCellUpdate> out;
    // "CC180007000800" gives "0700" to period 0 and "0800" to period 1. A last group shorter than
    // four characters is left out.
    for (int at = 6, index = 0; at + 4 <= line.size(); at += 4, ++index)
        out.push_back(timeUpdate(index, col, line.mid(at, 4)));
    return out;
}

} // namespace quorvel
