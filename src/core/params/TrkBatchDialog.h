#pragma once

#include "params/PortBatchDialog.h"

namespace quorvel {

// frmTrkBatchPara, "中继参数批处理": the batch dialog of the trunk table. The
// range is given as trunk numbers (1 …); "连选主号" can be ticked only when
// reading, as only one trunk may be the main number of a hunt group. The
// operator extensions are picked from the extensions in service (their
// entry carries the port, four decimal digits, or nothing when the box is
// empty: the operator extension is cleared); a number without a port is left
// out of the batch.
class TrkBatchDialog final : public PortBatchDialog {
    Q_OBJECT
public:
    static constexpr int kItems = 29;
    static constexpr int kDayOperatorIndex = 13;
    static constexpr int kNightOperatorIndex = 14;
    static constexpr int kHuntMainIndex = 25;

    explicit TrkBatchDialog(ParamTableHost& host, Engine engine = &RunTrkBatch);

    QString formName() const override { return QStringLiteral("frmTrkBatchPara"); }
    QString caption() const override { return QStringLiteral("中继参数批处理"); }
    QString rangeCaption() const override { return QStringLiteral("范围限定（中继物理地址1-32）"); }

protected:
    int firstNumber() const override { return 1; }
    int inService() const override;
    void modeChanged() override;
    bool gather(int index, PortBatchChoice& choice) override;
};

} // namespace quorvel
