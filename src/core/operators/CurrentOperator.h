#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace quorvel {

// Who is logged in, and which of the 18 rights they hold. Nobody and no
// right at start; replaced by every successful login.
struct CurrentOperator {
    QString name;                // empty: nobody logged in
    QHash<QString, bool> rights; // by right name; a missing name is false

    bool has(const QString& right) const { return rights.value(right, false); }
    bool loggedIn() const { return !name.isEmpty(); }
};

// The 18 rights, in the order of the rights dialog.
const QStringList& rightNames();

// The login pane's text: "登录帐号：" + name, or "登录帐号：未登录".
QString operatorPaneText(const CurrentOperator& op);

// Fills the flags of op from one operator column (0-9) of UserRight: each
// row above 4 whose RightName is one of the 18 sets that right to whether the
// column holds exactly "1". Flags whose row is missing keep their value.
bool LoadOperatorRights(QSqlDatabase switchDb, int column, CurrentOperator& op);

// Start-up login: the first operator column whose row 4 is "1" is logged in
// without a password. With none, op is left with nobody and no right.
// Returns whether somebody was logged in.
bool LoadDefaultOperator(QSqlDatabase switchDb, CurrentOperator& op);

} // namespace quorvel
