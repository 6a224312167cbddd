#pragma once

#include <QtGlobal>
#include <compare>

namespace quorvel {

// The fixed four-decimal currency: an amount held as ten-thousandths of a
// yuan. Stored as this integer in both databases and in the Currency slots.
struct Money {
    qint64 units = 0; // amount x 10000

    static constexpr qint64 kScale = 10000;
    static constexpr Money fromUnits(qint64 u) { return Money { u }; }
    static constexpr Money fromFen(qint64 fen) { return Money { fen * 100 }; }
    static constexpr Money fromYuanFen(qint64 yuan, qint64 fen)
    {
        return Money { yuan * kScale + fen * 100 };
    }
    double toDouble() const { return double(units) / kScale; }

    friend constexpr auto operator<=>(Money, Money) = default;
    friend constexpr Money operator+(Money a, Money b) { return Money { a.units + b.units }; }
    friend constexpr Money operator-(Money a, Money b) { return Money { a.units - b.units }; }
    Money& operator+=(Money o)
    {
        units += o.units;
        return *this;
    }
};

} // namespace quorvel
