#include "ui/operators/AddOperatorDialog.h"

#include "app/UiServices.h"
#include "operators/OperatorAccounts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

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
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_verify = new QLineEdit(this);
    m_verify->setObjectName(QStringLiteral("txtVerifyPassword"));
    m_verify->setEchoMode(QLineEdit::Password);
    m_ok = new QPushButton(QStringLiteral("确认"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("帐号名称："), m_name);
    form->addRow(QStringLiteral("密    码："), m_password);
    form->addRow(QStringLiteral("确认密码："), m_verify);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &AddOperatorDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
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
    if (m_names.contains(name, Qt::CaseSensitive)) {
        m_ui.messageBox(MsgIcon::Information, windowTitle(), QStringLiteral("输入的帐号名称已存在！"));
        return;
    }
    if (!OperatorAccounts(m_db).addAccount(m_slot, name, m_password->text())) {
        m_ui.messageBox(MsgIcon::Critical, windowTitle(), QStringLiteral("帐号未能写入参数数据库。"));
        return;
    }
    m_added = true;
    accept();
}

} // namespace quorvel::ui
