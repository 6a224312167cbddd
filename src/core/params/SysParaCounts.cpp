/*
 * Fills the port counts from SysPara by walking a small table that ties a row number to the member
 * it fills, so one loop reads, converts and logs them all. A value that is no usable number is
 * treated like a missing row, apart from the wording of the log.
 */
#include "params/SysParaCounts.h"

#include "app/Conversions.h"
#include "app/Log.h"
#include "db/Schema.h"
#include "db/SqlAccess.h"

#include <cmath>
#include <limits>

namespace quorvel {

namespace {

// The whole-number value of a stored CsValue, or nothing.
std::optional<int> wholeNumber(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    const qint64 r = RoundHalfEven(d);
    // The range is tested while the number is still 64 bits wide: 3000000000 is refused here,
    // where the cast would change it.
    if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(r);
}

} // namespace

bool LoadSysParaCounts(QSqlDatabase switchDb, PortCounts& counts)
{
    struct Slot {
        int csIndex;
        int PortCounts::*count;
        const char* name;
    };
    static const Slot slots[] = {
        { 2, &PortCounts::AccountCount, "AccountCount" },
        { 1, &PortCounts::ExtPortCount, "ExtPortCount" },
        { 3, &PortCounts::TrunkCount, "TrunkCount" },
        { 5, &PortCounts::ExtCodeLength, "ExtCodeLength" },
    };
    bool all = true;
    for (const Slot& s : slots) {
        const auto value = db::readValue(switchDb, QString::fromLatin1(db::kSysPara),
            QStringLiteral("CsIndex"), s.csIndex, QStringLiteral("CsValue"));
        const auto number = value ? wholeNumber(*value) : std::nullopt;
        if (!number) {
            counts.*s.count = 0;
            all = false;
            if (value)
                qCWarning(lcParams).noquote()
                    << "SysPara row" << s.csIndex << "holds no number:" << value->toString() << "-" << s.name
                    << "stays 0";
            else
                qCWarning(lcParams).noquote()
                    << "SysPara row" << s.csIndex << "is missing -" << s.name << "stays 0";
            // One bad row does not keep the rows after it from being read; only the result reports
            // it.
            continue;
        }
        counts.*s.count = *number;
    }
    return all;
}

} // namespace quorvel
