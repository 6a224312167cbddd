#include "ui/operators/ModifyPasswordDialog.h"

#include "app/UiServices.h"
#include "operators/OperatorAccounts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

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
    m_original = new QLineEdit(this);
    m_original->setObjectName(QStringLiteral("txtOriginalPassword"));
    m_original->setEchoMode(QLineEdit::Password);
    m_reset = new QLineEdit(this);
    m_reset->setObjectName(QStringLiteral("txtResetPassword"));
    m_reset->setEchoMode(QLineEdit::Password);
    m_ok = new QPushButton(QStringLiteral("确认"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* form = new QFormLayout;
    auto* name = new QLabel(sOperatorName, this);
    name->setObjectName(QStringLiteral("lblOperatorName"));
    form->addRow(QStringLiteral("帐号名称："), name);
    form->addRow(QStringLiteral("原始密码："), m_original);
    form->addRow(QStringLiteral("重设密码："), m_reset);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &ModifyPasswordDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ModifyPasswordDialog::confirm()
{
    const auto c = OperatorAccounts(m_db).changePassword(m_slot, m_original->text(), m_reset->text());
    if (c != OperatorAccounts::PasswordCheck::Right) {
        m_ui.messageBox(
            MsgIcon::Information, windowTitle(), QStringLiteral("原始密码验证失败，请重新输入！"));
        return;
    }
    accept();
}

} // namespace quorvel::ui
