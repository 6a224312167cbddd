// The reads of the two period tables: "CC18FF" (night service) and "CC76FF"
// (discount periods), answered from the tables as they stand; the set
// commands "CC17" and "CC78" are carried out by the period tables' kinds.
#include "CommandRouter.h"
#include "SimContext.h"
#include "TableKind.h"
#include "TableStore.h"
#include "app/Conversions.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {

constexpr int kPeriods = 12;
constexpr int kDiscountItems = 13;

QString stored(const TableStore& tables, const char* type, int item, int period)
{
    return tables.read(QLatin1String(type), twoDigits(item) + WordToHex(period)).value_or(QString());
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
            out += stored(context.tables(), "17", which + 1, p);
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
        QString out = QStringLiteral("CC77") + twoDigits(n) + QStringLiteral("0000");
        for (int p = 0; p < kPeriods; ++p) {
            const QString v = stored(context.tables(), "78", n, p);
            out += time ? v.left(4) : v.right(2);
        }
        context.reply(out);
    }
}

const CommandRouter::Registration reg18(QStringLiteral("CC18"), &answerNightTimes);
const CommandRouter::Registration reg76(QStringLiteral("CC76"), &answerDiscounts);

} // namespace

} // namespace quorvel::sim
