#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace quorvel {
class Operators;
class UiServices;
} // namespace quorvel

namespace quorvel::ui {

// frmLogin, "系统登录": an account of UserRight and its password. After a
// login sRet() is "登录帐号：" + name; after "取消" it is empty and the
// operator logged in stays.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(Operators& operators, QSqlDatabase switchDb, UiServices& ui, QWidget* parent = nullptr);

    const QString& sRet() const { return m_sRet; }

    QComboBox* operatorBox() const { return m_operator; }
    QLineEdit* passwordBox() const { return m_password; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void confirm();

    Operators& m_operators;
    QSqlDatabase m_db;
    UiServices& m_ui;
    QComboBox* m_operator = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_sRet;
};

} // namespace quorvel::ui
