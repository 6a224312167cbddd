#pragma once

#include "params/ParamTable.h"
#include "params/SysParaLayout.h"

#include <array>

namespace quorvel {

// Parameter table 1, "综合参数": the 88 system parameters (SysPara), one row
// each, with the value in column 2 edited by the kind of its row. The
// exchange reports a parameter in a "12" line and a block of them in a "16"
// line (the answer to "CC16FFFF"); only those write SysPara and the cell.
// The counts (ExtPortCount, AccountCount, TrunkCount) follow the exchange's
// reports into their Long slots, within their ranges.
class SysParaTable final : public ParamTable {
public:
    static constexpr int kNumber = 1;
    static constexpr int kValueCol = 2;
    // How long a cell marked "待收" by the extract waits for its block.
    static constexpr int kExtractMarkMs = 15000;
    // How long the extract waits for the eight blocks.
    static constexpr double kExtractWaitSec = 10.0;
    // The upload's pace: one line every 60 ms.
    static constexpr double kUploadPauseSec = 0.06;

    explicit SysParaTable(ParamTableContext context = {});

    int number() const override { return kNumber; }
    QString caption() const override { return QStringLiteral("综合参数"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    int fixedCols() const override { return 2; }
    int headerHeight() const override { return 600; }
    int firstEditCol() const override { return kValueCol; }
    bool striped() const override { return false; }
    QString dbTable() const override { return QStringLiteral("SysPara"); }
    std::vector<ParamToolButton> toolbar() const override;
    std::vector<ParamReport> reports() const override;
    const ParamColumn* cellColumn(int record, int col) const override;

    // SysParaCellAction / CommitSysParaEdit: only the value column reacts.
    CellOutcome cellAction(ParamTableHost& host, int record, int col, const QString& text) override;
    void commit(ParamTableHost& host, int record, int col, const QString& input) override;

    // HandleSysParaReport ("12") and HandleSysParaBlock ("16").
    std::vector<ParamCellUpdate> HandleSysParaReport(const QString& line) const;
    std::vector<ParamCellUpdate> HandleSysParaBlock(const QString& line) const;

    // "提取全部综合参数": the rows a block fills show "待收" until it comes
    // (their stored value again when it does not), then "CC16FFFF".
    void extractAll(ParamTableHost& host) const;
    // "下传全部综合参数": every parameter marked for upload, from SysPara, one
    // line every 60 ms, as a job the progress window can stop. Values that
    // cannot be sent are told once, at the end.
    void uploadAll(ParamTableHost& host) const;

    // The line that uploads a stored value, or nothing (with the reason) when
    // it cannot be sent.
    struct UploadLine {
        QString line;
        QString problem;
    };
    static UploadLine uploadLine(const syspara::Param& p, const QString& stored, ParamTableHost& host);

private:
    void afterReport(ParamTableHost& host, const std::vector<ParamCellUpdate>& written) const;
    ParamCellUpdate update(const syspara::Param& p, const QString& stored) const;

    ParamTableContext m_context;
    std::vector<ParamColumn> m_columns;
    std::array<ParamColumn, syspara::kCount> m_valueColumns;
};

} // namespace quorvel
