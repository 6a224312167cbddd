/*
 * Builds the form for a new operator account and, on OK, checks the input and writes the account
 * to the database. confirm() stops at the first failed check with a message and leaves the dialog
 * open with the entries intact; only a successful write closes it as accepted.
 */
#include "ui/operators/AddOperatorDialog.h"

#include "app/UiServices.h"
#include "operators/OperatorAccounts.h"
#include "ui/operators/PasswordForm.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel::ui {

AddOperatorDialog::AddOperatorDialog(
    QSqlDatabase switchDb, UiServices& ui, int sCol, QStringList existingNames, QWidget* parent)
    : QDialog(parent)
    , m_db(std::move(switchDb))
    , m_ui(ui)
    , m_slot(sCol)
    , m_names(std::move(existingNames))
{
    setObjectName(QStringLiteral("frmAddOperator"));
    setWindowTitle(QStringLiteral("新增帐号"));
    setModal(true);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("txtOperatorName"));
    m_password = newPasswordBox(QStringLiteral("txtPassword"), this);
    m_verify = newPasswordBox(QStringLiteral("txtVerifyPassword"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("帐号名称："), m_name);
    form->addRow(QStringLiteral("密    码："), m_password);
    form->addRow(QStringLiteral("确认密码："), m_verify);
    m_ok = layOutWithOkCancel(this, form);
    connect(m_ok, &QPushButton::clicked, this, &AddOperatorDialog::confirm);
}

void AddOperatorDialog::confirm()
{
    const QString name = m_name->text();
    if (name.isEmpty()) {
        m_ui.messageBox(MsgIcon::Information, windowTitle(), QStringLiteral("请输入帐号名称！"));
        return;
    }
    if (m_password->text() != m_verify->text()) {
        m_ui.messageBox(MsgIcon::Information, windowTitle(),
            QStringLiteral("密码输入框和确认密码输入框内容不同，请检查！"));
        return;
    }
    // The comparison respects case, so "Admin" passes when only "admin" exists. The list is the
    // one handed to the constructor, not a fresh read of the database.
    if (m_names.contains(name, Qt::CaseSensitive)) {
        m_ui.messageBox(MsgIcon::Information, windowTitle(), QStringLiteral("输入的帐号名称已存在！"));
        return;
    }
    if (!OperatorAccounts(m_db).addAccount(m_slot, name, m_password->text())) {
        m_ui.messageBox(MsgIcon::Critical, windowTitle(), QStringLiteral("帐号未能写入参数数据库。"));
        return;
    }
    // Set before accept(), so code reacting to the dialog's closing already sees the success.
    m_added = true;
    accept();
}

} // namespace quorvel::ui
