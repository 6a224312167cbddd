/*
 * Builds a modal form for one account slot and, on 确认, passes the typed original and new password
 * to OperatorAccounts, which answers with the result of its check. Only a result of Right accepts
 * the dialog; 取消 is already wired to reject by layOutWithOkCancel.
 */
#include "ui/operators/ModifyPasswordDialog.h"

#include "app/UiServices.h"
#include "operators/OperatorAccounts.h"
#include "ui/operators/PasswordForm.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel::ui {

ModifyPasswordDialog::ModifyPasswordDialog(
    QSqlDatabase switchDb, UiServices& ui, int sCol, const QString& sOperatorName, QWidget* parent)
    : QDialog(parent)
    , m_db(std::move(switchDb))
    , m_ui(ui)
    , m_slot(sCol)
{
    setObjectName(QStringLiteral("frmModifyPassword"));
    setWindowTitle(QStringLiteral("修改密码"));
    setModal(true);
    m_original = newPasswordBox(QStringLiteral("txtOriginalPassword"), this);
    m_reset = newPasswordBox(QStringLiteral("txtResetPassword"), this);

    auto* form = new QFormLayout;
    auto* name = new QLabel(sOperatorName, this);
    name->setObjectName(QStringLiteral("lblOperatorName"));
    form->addRow(QStringLiteral("帐号名称："), name);
    form->addRow(QStringLiteral("原始密码："), m_original);
    form->addRow(QStringLiteral("重设密码："), m_reset);
    m_ok = layOutWithOkCancel(this, form);
    connect(m_ok, &QPushButton::clicked, this, &ModifyPasswordDialog::confirm);
}

void ModifyPasswordDialog::confirm()
{
    const auto c = OperatorAccounts(m_db).changePassword(m_slot, m_original->text(), m_reset->text());
    if (c != OperatorAccounts::PasswordCheck::Right) {
        // A failed check keeps the dialog open with both boxes as they were typed, so the operator
        // can correct the text and try again or leave with 取消.
        m_ui.messageBox(
            MsgIcon::Information, windowTitle(), QStringLiteral("原始密码验证失败，请重新输入！"));
        return;
    }
    accept();
}

} // namespace quorvel::ui
