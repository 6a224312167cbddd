#pragma once

#include "params/ParamTable.h"

#include <memory>

namespace quorvel {

class GroupCallModel;

// Parameter table 4, "中继参数": about thirty settings of each trunk in
// service (TrkPara, rows below TrunkCount), one row per trunk. The exchange
// reports one setting of one trunk in a "42" line (the echo of "CC42") and
// one setting of a run of trunks in a "41" line (the answer to "CC40"); both
// always write TrkPara, the grid only while the table is shown. Column 10
// opens the group-call dialog, which an item 13 echo refreshes while open.
class TrkTable final : public ParamTable {
public:
    static constexpr int kNumber = 4;
    static constexpr int kGroupCallCol = 10;

    explicit TrkTable(ParamTableContext context = {});
    ~TrkTable() override;

    int number() const override { return kNumber; }
    QString caption() const override { return QStringLiteral("中继参数"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    int headerHeight() const override { return 1000; }
    QString dbTable() const override { return QStringLiteral("TrkPara"); }
    ParamRowSelection rowSelection() const override;
    bool followsCounts() const override { return true; }
    std::vector<ParamToolButton> toolbar() const override;
    std::vector<ParamReport> reports() const override;

    // TrkCellAction: the declaration's kinds, and the group-call dialog.
    CellOutcome cellAction(ParamTableHost& host, int record, int col, const QString& text) override;
    // CommitTrkEdit: the operator extensions become ports first.
    void commit(ParamTableHost& host, int record, int col, const QString& input) override;

    // HandleTrkReport ("42") and HandleTrkRangeReport ("41").
    std::vector<ParamCellUpdate> HandleTrkReport(const QString& line) const;
    std::vector<ParamCellUpdate> HandleTrkRangeReport(const QString& line) const;
    // One value of a "41" report for a trunk: the update that stores it.
    std::optional<ParamCellUpdate> StoreTrkRangeValue(int trunk, int item, const QString& value) const;

    // Opens the group-call dialog of a trunk (frmGroupCall); the model, also
    // when no form could show it.
    std::shared_ptr<GroupCallModel> openGroupCall(ParamTableHost& host, int trunk);

private:
    void afterEcho(const QString& line) const;

    ParamTableContext m_context;
    std::vector<ParamColumn> m_columns;
    std::weak_ptr<GroupCallModel> m_groupCall;
};

} // namespace quorvel
