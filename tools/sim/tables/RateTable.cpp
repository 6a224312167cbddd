// The rate table ("72"): one row per dialled prefix, kept under "00" + the
// prefix of 16 characters with the 24 characters of its tariff (prefix type,
// percentage, first period and its charge, following period and its charge,
// handling fee, additional fee) as value. "CC72" adds or changes a row,
// "CC74" deletes one; both are echoed. A fresh exchange holds the five
// default prefixes.
#include "TableKind.h"
#include "TableStore.h"
#include "app/Conversions.h"

namespace quorvel::sim {

namespace {

const QString kRateType = QStringLiteral("72");
constexpr int kKeyWidth = 18;    // "00" + prefix
constexpr int kTariffWidth = 24; // positions 23-46 of the line

QString money(int fen)
{
    return ByteToHex(fen / 100) + ByteToHex(fen % 100);
}

bool isRateKey(const QString& key)
{
    return key.startsWith(QLatin1String("00")) && isHexField(key, kKeyWidth);
}

class RateKind final : public TableKind {
public:
    QString type() const override { return kRateType; }

    bool apply(TableStore& store, const QString& payload, QString* why) const override
    {
        const QString key = payload.left(kKeyWidth);
        const QString tariff = payload.mid(kKeyWidth);
        if (!isRateKey(key) || !isHexField(tariff, kTariffWidth)) {
            *why = QStringLiteral("a rate line is \"00\", a prefix of 16 and a tariff of 24 hex digits");
            return false;
        }
        store.set(kRateType, key, tariff);
        return true;
    }

    void seed(TableStore& store) const override
    {
        struct Rate {
            const char* prefix;
            int type;
            int firstSecs;
            int firstFen;
            int nextSecs;
            int nextFen;
        };
        static const Rate defaults[] = {
            { "00", 0, 60, 800, 60, 800 }, // international
            { "0", 1, 60, 30, 60, 30 },    // long distance
            { "1", 4, 60, 20, 60, 20 },    // mobile
            { "9", 2, 60, 30, 60, 30 },    // local network
            { "8", 3, 180, 22, 60, 11 },   // city
        };
        for (const Rate& r : defaults) {
            store.set(kRateType, QStringLiteral("00") + PadWithF(QLatin1String(r.prefix), 16),
                ByteToHex(r.type) + ByteToHex(0) + ByteToHex(r.firstSecs) + money(r.firstFen)
                    + ByteToHex(r.nextSecs) + money(r.nextFen) + money(0) + money(0));
        }
    }
};

// "CC74" + "00" + prefix, the tariff behind it optional: the row goes.
class RateDeleteKind final : public TableKind {
public:
    QString type() const override { return QStringLiteral("74"); }

    bool apply(TableStore& store, const QString& payload, QString* why) const override
    {
        const QString key = payload.left(kKeyWidth);
        if (!isRateKey(key) || (payload.size() != kKeyWidth && payload.size() != kKeyWidth + kTariffWidth)) {
            *why = QStringLiteral("a rate deletion is \"00\" and a prefix of 16, the tariff optional");
            return false;
        }
        store.erase(kRateType, key);
        return true;
    }

    QStringList keys(const TableStore&) const override { return {}; }
};

const TableKind::Registration regRates(std::make_unique<RateKind>());
const TableKind::Registration regDelete(std::make_unique<RateDeleteKind>());

} // namespace

} // namespace quorvel::sim
