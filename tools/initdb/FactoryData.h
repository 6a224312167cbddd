#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace quorvel::initdb {

// The three reserved operator accounts of a fresh parameter database, slots
// U0, U1 and U2 of UserRight.
struct ReservedPasswords {
    QString superUser;  // 超级用户, every right
    QString admin;      // 管理员
    QString operatorPw; // 操作员, the default login, everyday rights only
};

// The 18 rights, in the order of the rights rows (UserRight CsIndex 5..22).
const QStringList& rightNames();
// The rights the default operator 操作员 holds.
const QStringList& everydayRights();

// Fills the tables of a fresh Switch.db (schema already created). Passwords
// are stored only in hashed form. Returns false on the first failure.
bool writeFactorySwitch(QSqlDatabase db, const ReservedPasswords& passwords);

} // namespace quorvel::initdb
