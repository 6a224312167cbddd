// The two period tables, twelve periods each: night service ("17", items 01
// enter and 02 leave time, hh mm in hex; fresh "FFFF", no night service)
// and discount periods ("78", item 01 the period's kind in two digits, items
// 02-03 its times, 04-13 percentages as words; fresh: off, 00:00 to 00:00,
// 100 %). Rows are kept under item + period word.
#include "TableKind.h"
#include "TableStore.h"
#include "app/Conversions.h"

namespace quorvel::sim {

namespace {

constexpr int kPeriods = 12;

struct PeriodTable {
    const char* type;
    int lastItem;
    int (*width)(int item);
    QString (*fresh)(int item);
};

int nightWidth(int)
{
    return 4;
}

QString nightFresh(int)
{
    return QStringLiteral("FFFF");
}

int discountWidth(int item)
{
    return item == 1 ? 2 : 4;
}

QString discountFresh(int item)
{
    if (item == 1)
        return QStringLiteral("00");
    return item <= 3 ? QStringLiteral("0000") : QStringLiteral("0064");
}

class PeriodKind final : public TableKind {
public:
    explicit PeriodKind(PeriodTable table)
        : m_table(table)
    { }

    QString type() const override { return QLatin1String(m_table.type); }

    bool apply(TableStore& store, const QString& payload, QString* why) const override
    {
        const int item = itemOf(payload);
        const QString period = payload.mid(2, 4);
        if (item < 0 || !isHexField(period, 4) || period.toInt(nullptr, 16) >= kPeriods
            || !isHexField(payload.mid(6), m_table.width(item))) {
            *why = QStringLiteral("a period command is an item, a period 0000-000B and its value");
            return false;
        }
        store.set(type(), payload.left(6), payload.mid(6));
        return true;
    }

    std::optional<QString> freshValue(const QString& key) const override
    {
        const int item = itemOf(key);
        const QString period = key.mid(2);
        if (item < 0 || !isHexField(period, 4) || period.toInt(nullptr, 16) >= kPeriods)
            return std::nullopt;
        return m_table.fresh(item);
    }

    QStringList keys(const TableStore&) const override
    {
        QStringList all;
        for (int item = 1; item <= m_table.lastItem; ++item) {
            for (int p = 0; p < kPeriods; ++p)
                all << twoDigits(item) + WordToHex(p);
        }
        return all;
    }

private:
    // The item at the start of text, 01 .. lastItem; -1 when not.
    int itemOf(const QString& text) const
    {
        const QString digits = text.left(2);
        if (digits.size() != 2 || !digits.at(0).isDigit() || !digits.at(1).isDigit())
            return -1;
        const int item = digits.toInt();
        return item >= 1 && item <= m_table.lastItem ? item : -1;
    }

    PeriodTable m_table;
};

const TableKind::Registration regNight(
    std::make_unique<PeriodKind>(PeriodTable { "17", 2, &nightWidth, &nightFresh }));
const TableKind::Registration regDiscount(
    std::make_unique<PeriodKind>(PeriodTable { "78", 13, &discountWidth, &discountFresh }));

} // namespace

} // namespace quorvel::sim
