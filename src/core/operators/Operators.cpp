/*
 * Holds the operator logged in and announces each replacement. Both the start-up login and the
 * typed one build a fresh CurrentOperator and pass it to setCurrent(), which stores it before
 * emitting changed(), so listeners see name and rights together.
 */
#include "operators/Operators.h"

#include "app/Log.h"
#include "operators/OperatorAccounts.h"

namespace quorvel {

Operators::Operators(QObject* parent)
    : QObject(parent)
{ }

void Operators::setCurrent(CurrentOperator op)
{
    m_current = std::move(op);
    Q_EMIT changed(m_current);
}

bool Operators::LoadDefaultOperator(QSqlDatabase switchDb)
{
    CurrentOperator op;
    const bool found = quorvel::LoadDefaultOperator(switchDb, op);
    // Done even when nobody was found, so an operator logged in earlier is replaced by nobody.
    setCurrent(std::move(op));
    return found;
}

Operators::LoginResult Operators::login(QSqlDatabase switchDb, const QString& name, const QString& password)
{
    OperatorAccounts accounts(switchDb);
    const std::optional<int> slot = accounts.slotOf(name);
    if (!slot)
        return LoginResult::NoSuchAccount;
    if (accounts.checkPassword(*slot, password) != OperatorAccounts::PasswordCheck::Right) {
        qCInfo(lcApp).noquote() << "login refused for" << name;
        return LoginResult::WrongPassword;
    }
    // Starts with no rights, so a right whose row is missing stays false instead of carrying over
    // from the previous operator.
    CurrentOperator op;
    op.name = name;
    LoadOperatorRights(switchDb, *slot, op);
    qCInfo(lcApp).noquote() << "logged in:" << name;
    setCurrent(std::move(op));
    return LoginResult::LoggedIn;
}

} // namespace quorvel
