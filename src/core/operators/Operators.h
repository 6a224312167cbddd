#pragma once

#include "operators/CurrentOperator.h"
#include "operators/Right.h"

#include <QObject>
#include <QSqlDatabase>

namespace quorvel {

// Who is logged in and with which rights, for the whole program. Every
// change goes through here and is announced by changed(): the status bar's
// operator pane and the command map listen to it.
class Operators : public QObject {
    Q_OBJECT
public:
    enum class LoginResult {
        LoggedIn,
        NoSuchAccount, // "不存在的帐号，请检查！"
        WrongPassword, // "密码错误！"
    };

    explicit Operators(QObject* parent = nullptr);

    const CurrentOperator& current() const { return m_current; }
    // Whether the operator logged in holds the right.
    bool can(Right right) const { return m_current.has(rightName(right)); }
    // The same by the right's name.
    bool can(const QString& right) const { return m_current.has(right); }

    // Replaces the operator logged in.
    void setCurrent(CurrentOperator op);
    // The start-up login: the default operator of UserRight, or nobody.
    bool LoadDefaultOperator(QSqlDatabase switchDb);

    // frmLogin's "确认": the account whose name is exactly `name`, with the
    // typed password. On success its rights are loaded and it becomes the
    // operator logged in; otherwise nothing changes.
    LoginResult login(QSqlDatabase switchDb, const QString& name, const QString& password);

Q_SIGNALS:
    void changed(const quorvel::CurrentOperator& op);

private:
    CurrentOperator m_current;
};

} // namespace quorvel
