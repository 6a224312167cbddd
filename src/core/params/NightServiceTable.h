#pragma once

#include "params/ParamTable.h"

namespace quorvel {

// Parameter table 6, "自动夜服时间参数": the twelve periods of automatic night
// service (AutoTimes), each with the time the exchange enters night service
// and the time it leaves it. Edits go to the exchange ("CC1701" / "CC1702");
// its reports 17 (one time) and 18 (all enter or all leave times) write the
// database and the grid.
class NightServiceTable final : public ParamTable {
public:
    static constexpr int kNumber = 6;

    NightServiceTable();

    int number() const override { return kNumber; }
    QString caption() const override { return QStringLiteral("自动夜服时间参数"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    int fixedCols() const override { return 2; }
    int firstEditCol() const override { return 2; }
    QString dbTable() const override { return QStringLiteral("AutoTimes"); }
    std::vector<ParamToolButton> toolbar() const override;
    std::vector<ParamReport> reports() const override;

    // HandleNightTime (17) and HandleNightTimeBlock (18).
    static std::vector<ParamCellUpdate> HandleNightTime(const QString& line);
    static std::vector<ParamCellUpdate> HandleNightTimeBlock(const QString& line);

private:
    std::vector<ParamColumn> m_columns;
};

} // namespace quorvel
