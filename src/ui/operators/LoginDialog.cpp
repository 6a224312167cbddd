/*
 * Asks for an operator name and password and logs in through the shared Operators object. The
 * constructor fills the name list from the account database, and confirm() checks the typed name
 * against that list before trying the login. Failures show a message and keep the dialog open;
 * success records a result text and accepts.
 */
#include "ui/operators/LoginDialog.h"

#include "app/UiServices.h"
#include "operators/OperatorAccounts.h"
#include "operators/Operators.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::ui {

LoginDialog::LoginDialog(Operators& operators, QSqlDatabase switchDb, UiServices& ui, QWidget* parent)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_operators(operators)
    , m_db(std::move(switchDb))
    , m_ui(ui)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("系统登录"));
    setModal(true);

    m_operator = new QComboBox(this);
    m_operator->setObjectName(QStringLiteral("cboOperator"));
    m_operator->setEditable(true);
    // The box is editable, so typed text must not become an entry: confirm() takes presence in the
    // list as proof that the account exists.
    m_operator->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& a : OperatorAccounts(m_db).accounts())
        m_operator->addItem(a.name, a.slot);
    // An index of -1 leaves nothing selected when there are no accounts.
    m_operator->setCurrentIndex(m_operator->count() > 0 ? 0 : -1);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);

    m_ok = new QPushButton(QStringLiteral("确认"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    // As the default button it also answers Enter pressed in the password box.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("帐户名称："), m_operator);
    form->addRow(QStringLiteral("密　　码："), m_password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    lay->setSizeConstraint(QLayout::SetFixedSize);

    // activated comes only from a user's choice, not from setCurrentIndex() above.
    connect(m_operator, &QComboBox::activated, this, [this] { m_password->setFocus(); });
    connect(m_ok, &QPushButton::clicked, this, &LoginDialog::confirm);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_sRet.clear();
        reject();
    });
    m_password->setFocus();
}

void LoginDialog::confirm()
{
    const QString name = m_operator->currentText();
    // The whole name must match, case included: "admin" does not find "Admin".
    if (m_operator->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        m_ui.messageBox(MsgIcon::Warning, windowTitle(), QStringLiteral("不存在的帐号，请检查！"));
        return;
    }
    switch (m_operators.login(m_db, name, m_password->text())) {
    // The list was read when the dialog was built, so the login can still report a missing
    // account; the user sees the same message as above.
    case Operators::LoginResult::NoSuchAccount:
        m_ui.messageBox(MsgIcon::Warning, windowTitle(), QStringLiteral("不存在的帐号，请检查！"));
        return;
    case Operators::LoginResult::WrongPassword:
        m_ui.messageBox(MsgIcon::Warning, windowTitle(), QStringLiteral("密码错误！"));
        return;
    case Operators::LoginResult::LoggedIn:
        break;
    }
    // Reached only after a successful login, so a failed attempt leaves m_sRet as it was.
    m_sRet = QStringLiteral("登录帐号：") + name;
    accept();
}

} // namespace quorvel::ui
