#pragma once

class QWidget;

namespace quorvel {
class DialogServices;
}

namespace quorvel::ui {

// The batch dialogs of the extension, trunk and account tables
// (frmExtBatchPara, frmTrkBatchPara, frmAccountBatchPara), each showing its
// core model: the mode, the range, the item boxes in columns with their
// value boxes, shown only when one value goes to every port.
void registerBatchForms(DialogServices& dialogs, QWidget* parent);

} // namespace quorvel::ui
