#pragma once

#include "params/PortBatchDialog.h"

namespace quorvel {

// frmAccountBatchPara, "帐号参数批处理": the batch dialog of the account
// table. The range is given as account numbers (1 …) and reaches no further
// than the accounts in service. "累计押金" is the program's own amount: it
// can be ticked only when one value goes to every account, and travels in
// the choice's depositSum, written once the batch has run.
class AccBatchDialog final : public PortBatchDialog {
    Q_OBJECT
public:
    static constexpr int kItems = 8;
    static constexpr int kDepositSumIndex = 6;

    explicit AccBatchDialog(ParamTableHost& host, Engine engine = &RunAccBatch);

    QString formName() const override { return QStringLiteral("frmAccountBatchPara"); }
    QString caption() const override { return QStringLiteral("帐号参数批处理"); }
    QString rangeCaption() const override;
    bool hasSelectAll() const override { return false; }

protected:
    int firstNumber() const override { return 1; }
    int inService() const override;
    void modeChanged() override;
    bool gather(int index, PortBatchChoice& choice) override;
};

} // namespace quorvel
