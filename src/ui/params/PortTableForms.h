#pragma once

class QWidget;

namespace quorvel {
class DialogServices;
}

namespace quorvel::ui {

// The forms of the trunk and account tables' dialogs: frmGroupCall,
// frmRoamRangeSetup and frmAccountDeposit, each showing its core model.
void registerPortTableForms(DialogServices& dialogs, QWidget* parent);

} // namespace quorvel::ui
