/*
 * Turns ticket rows, counts and amounts into the texts that are shown or exported. A column number
 * from 0 to 9 ties the headers to the cells, so both must keep the same order, which the CSV
 * export's column kinds also follow. Whole rows are built cell by cell, and report amounts add a
 * currency sign to the grouped form.
 */
#include "tickets/TicketCells.h"

#include "app/Conversions.h"

namespace quorvel {

QString durationText(qint64 seconds)
{
    return seconds < 0 ? QString::number(seconds) : SecondsToHms(seconds);
}

QStringList ticketGridHeaders()
{
    return { QStringLiteral("流水号"), QStringLiteral("主叫"), QStringLiteral("帐号"), QStringLiteral("被叫"),
        QStringLiteral("被叫地址"), QStringLiteral("类型"), QStringLiteral("通话时间"),
        QStringLiteral("时长"), QStringLiteral("费率"), QStringLiteral("话费") };
}

QString ticketCell(const TicketRow& r, int col, const QStringList& typeNames)
{
    switch (col) {
    case 0:
        return QString::number(r.ID);
    case 1:
        return r.Caller;
    case 2:
        return r.Acc;
    case 3:
        return r.Recver;
    case 4:
        return r.Dest;
    case 5:
        // The type is an index into the caller's names; one outside the list shows as its number,
        // so with ten names type 12 gives "12".
        return r.TShCls >= 0 && r.TShCls < typeNames.size() ? typeNames.at(r.TShCls)
                                                            : QString::number(r.TShCls);
    case 6:
        return r.StartTime;
    case 7:
        return durationText(r.TimeLen);
    case 8:
        return FormatMoney(r.Feeratio);
    case 9:
        return FormatMoney(r.Total);
    default:
        return QString();
    }
}

QStringList ticketCells(const TicketRow& r, const QStringList& typeNames)
{
    QStringList out;
    out.reserve(10);
    for (int col = 0; col < 10; ++col)
        out << ticketCell(r, col, typeNames);
    return out;
}

QString totalsLine(qint64 count, Money total)
{
    // An empty result has fixed wording, and total is not looked at.
    if (count == 0)
        return QStringLiteral("话单合计：0条    话费合计0.00元");
    return QStringLiteral("话单合计：") + QString::number(count) + QStringLiteral("条    话费合计：")
        + FormatMoney(total) + QStringLiteral("元");
}

QString groupedMoney(Money m)
{
    const QString plain = FormatMoney(m); // "-1234567.89"
    const bool negative = plain.startsWith(QLatin1Char('-'));
    const QString body = negative ? plain.mid(1) : plain;
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    QString whole = body.left(dot);
    // Commas go in from the right, so positions still to come don't shift: "1234567" becomes
    // "1234,567" at 4, then "1,234,567" at 1. Stopping above 0 keeps "123456" from getting a
    // leading comma.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + body.mid(dot);
}

QString reportMoney(Money m)
{
    return QStringLiteral("￥") + groupedMoney(m);
}

} // namespace quorvel
