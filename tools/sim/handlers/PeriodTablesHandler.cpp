// The exchange's two period tables: night service (set "CC1701"/"CC1702" +
// index + hh mm, read all with "CC18FF") and discount periods (set "CC78" +
// item + index + value, read all with "CC76FF"). A set command is applied
// and echoed like any other; a read answers from the tables as they stand,
// with the values of a fresh exchange where nothing was set: no night
// service, every period off from 00:00 to 00:00 at 100 %.
#include "CommandRouter.h"
#include "SetCommandHandler.h"
#include "SimContext.h"
#include "TableStore.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {

constexpr int kPeriods = 12;
constexpr int kDiscountItems = 13;

QString word(int value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString item(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The stored value of one item of one period; set commands keep it under
// item + index word, as sent.
QString stored(const TableStore& tables, const QString& type, int itemNo, int period, const QString& fresh)
{
    return tables.value(type, item(itemNo) + word(period)).value_or(fresh);
}

// "CC18FF": two lines, the enter times ("CC1800") and the leave times
// ("CC1801"), one group of four per period.
void answerNightTimes(SimContext& context, const QString& line)
{
    if (line != QLatin1String("CC18FF")) {
        qCWarning(lcLink) << "not a night-service read, ignored:" << line;
        return;
    }
    for (int which = 0; which < 2; ++which) {
        QString out = QStringLiteral("CC180") + QString::number(which);
        for (int p = 0; p < kPeriods; ++p)
            out += stored(context.tables(), QStringLiteral("17"), which + 1, p, QStringLiteral("FFFF"));
        context.reply(out);
    }
}

// "CC76FF": one "77" line per item, 01 to 13: the item, four characters not
// read, one group per period (four characters for the times, two else).
void answerDiscounts(SimContext& context, const QString& line)
{
    if (line != QLatin1String("CC76FF")) {
        qCWarning(lcLink) << "not a discount-period read, ignored:" << line;
        return;
    }
    for (int n = 1; n <= kDiscountItems; ++n) {
        const bool time = n == 2 || n == 3;
        QString out = QStringLiteral("CC77") + item(n) + QStringLiteral("0000");
        for (int p = 0; p < kPeriods; ++p) {
            const QString fresh
                = n == 1 ? QStringLiteral("00") : (time ? QStringLiteral("0000") : QStringLiteral("0064"));
            const QString v = stored(context.tables(), QStringLiteral("78"), n, p, fresh);
            out += time ? v.left(4) : v.right(2);
        }
        context.reply(out);
    }
}

// A set command of either table: refused (not applied, not echoed) when it
// does not have its shape, else applied and echoed as every set command is.
void setPeriodValue(SimContext& context, const QString& line)
{
    const bool night = line.startsWith(QLatin1String("CC17"));
    const int itemNo = line.mid(4, 2).toInt();
    bool okIndex = false;
    const int period = line.mid(6, 4).toInt(&okIndex, 16);
    const int valueWidth = (!night && itemNo == 1) ? 2 : 4;
    const bool itemOk = night ? (itemNo == 1 || itemNo == 2) : (itemNo >= 1 && itemNo <= kDiscountItems);
    if (!itemOk || !okIndex || period >= kPeriods || line.size() != 10 + valueWidth) {
        qCWarning(lcLink) << "malformed period command, ignored:" << line;
        return;
    }
    applySetCommand(context, line);
}

const CommandRouter::Registration reg17(QStringLiteral("CC17"), &setPeriodValue);
const CommandRouter::Registration reg18(QStringLiteral("CC18"), &answerNightTimes);
const CommandRouter::Registration reg76(QStringLiteral("CC76"), &answerDiscounts);
const CommandRouter::Registration reg78(QStringLiteral("CC78"), &setPeriodValue);

} // namespace

} // namespace quorvel::sim
