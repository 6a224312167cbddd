#pragma once

class QWidget;

namespace quorvel {
class DialogServices;
}

namespace quorvel::ui {

// The forms of the dialogs the extension table opens: the wake-up input
// (AskWakeTime), the talk limits (frmTalkLimit, frmLimitTime), the hot line
// (frmHotTypeSetup), the deposit (frmDepositRemain) and the number
// generator (frmBatchNumber). Each shows its core model modally over
// parent and closes when the model asks.
void registerExtForms(DialogServices& dialogs, QWidget* parent);

} // namespace quorvel::ui
