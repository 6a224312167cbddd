#pragma once

#include "params/PortBatchDialog.h"

namespace quorvel {

// frmExtBatchPara, "分机参数批处理": the batch dialog of the extension table.
// Its 53 boxes are the extension items in the dialog's order; "叫醒时间" and
// "叫醒次数" (both item 18) are ganged, "累计押金" can be ticked only when one
// value goes to every port. In that mode the values are checked as the grid
// checks them; consecutive numbers from "分机弹编" must have the length of
// the exchange's numbers and be free outside the range.
class ExtBatchDialog final : public PortBatchDialog {
    Q_OBJECT
public:
    static constexpr int kItems = 53;
    static constexpr int kCodeIndex = 0;
    static constexpr int kWakeTimeIndex = 18;
    static constexpr int kWakeCountIndex = 19;
    static constexpr int kHotLineIndex = 22;
    static constexpr int kDepositSumIndex = 41;
    static constexpr int kBalanceIndex = 42;

    explicit ExtBatchDialog(ParamTableHost& host, Engine engine = &RunExtBatch);

    QString formName() const override { return QStringLiteral("frmExtBatchPara"); }
    QString caption() const override { return QStringLiteral("分机参数批处理"); }
    QString rangeCaption() const override { return QStringLiteral("范围限定（分机物理地址0-255）"); }

protected:
    int firstNumber() const override { return 0; }
    int inService() const override;
    void modeChanged() override;
    std::vector<int> gangedWith(int index) const override;
    bool gather(int index, PortBatchChoice& choice) override;

private:
    bool gatherCode(PortBatchChoice& choice);
    bool gatherWake(PortBatchChoice& choice);
    bool gatherHotLine(PortBatchChoice& choice);
};

} // namespace quorvel
