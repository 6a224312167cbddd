#pragma once

#include "params/ParamTable.h"

namespace quorvel {

// Parameter table 7, "折价时段参数": the twelve discount periods (PabxTimes),
// each off or on discount set 1 or 2, with its start and end time and ten
// discount percentages (five call categories in each set). A column's item
// code on the wire is its grid column - 1: "CC78" + item + index + value sets
// one value; the reports 78 (one value) and 77 (one item for all periods)
// write the database and the grid.
class DiscountTable final : public ParamTable {
public:
    static constexpr int kNumber = 7;

    DiscountTable();

    int number() const override { return kNumber; }
    QString caption() const override { return QStringLiteral("折价时段参数"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    int fixedCols() const override { return 2; }
    int firstEditCol() const override { return 2; }
    QString dbTable() const override { return QStringLiteral("PabxTimes"); }
    std::vector<ParamToolButton> toolbar() const override;
    std::vector<ParamReport> reports() const override;

    // HandleDiscountItem (78) and HandleDiscountBlock (77).
    static std::vector<ParamCellUpdate> HandleDiscountItem(const QString& line);
    static std::vector<ParamCellUpdate> HandleDiscountBlock(const QString& line);

    // "关", "时段1", "时段2"; "错误" for any other DayTime.
    static QString dayTimeName(int dayTime);

private:
    std::vector<ParamColumn> m_columns;
};

} // namespace quorvel
