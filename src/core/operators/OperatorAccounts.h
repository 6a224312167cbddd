#pragma once

#include "operators/UserRightRows.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace quorvel {

struct CurrentOperator;

// The operator accounts of UserRight: ten slots (columns U0..U9), with the
// name in row 1, the stored password in row 2, "1" in row 3 for a slot in
// use, "1" in row 4 for the default login, and one row per right above 4.
// Every value is bound; a slot number only picks one of the ten fixed
// column names.
class OperatorAccounts {
public:
    static constexpr int kSlots = userright::kSlots;

    struct Account {
        int slot = -1;
        QString name;
    };
    // One rights row of a slot, in CsIndex order.
    struct RightRow {
        int csIndex = 0;
        QString rightName;
        bool granted = false;
    };
    enum class PasswordCheck { Right, Wrong, Failed };

    explicit OperatorAccounts(QSqlDatabase switchDb);

    // The slots in use (row 3 "1"), in slot order.
    QList<Account> accounts() const;
    // The slot of the account with exactly this name; nothing when none.
    std::optional<int> slotOf(const QString& name) const;
    // The lowest slot not in use; nothing when all ten are.
    std::optional<int> firstFreeSlot() const;

    // Checks a typed password against the slot's row 2. A stored value in
    // the plain form of an older database is compared directly and, when it
    // matches, replaced by its hashed form.
    PasswordCheck checkPassword(int slot, const QString& typed);
    // Stores the hashed form of a new password.
    bool setPassword(int slot, const QString& password);
    // frmModifyPassword: the new password is stored only when the original
    // checks.
    PasswordCheck changePassword(int slot, const QString& original, const QString& newPassword);

    // frmAddOperator: name, password and "in use" in the slot. The slot's
    // rights rows are cleared, so a new account starts with no rights.
    bool addAccount(int slot, const QString& name, const QString& password);
    // Frees the slot: rows 3 and 4 become "0" and its rights are cleared,
    // so an account that later reuses the slot does not inherit them.
    bool deleteAccount(int slot);

    // Row 4: "1" in the slot's column and "0" in the other nine.
    bool setDefaultLogin(int slot);
    // Row 4: "0" in all ten columns.
    bool clearDefaultLogin();

    // Every row above 4, in CsIndex order, with the slot's value.
    QList<RightRow> rights(int slot) const;
    // "保存权限": one "1" or "0" per right name.
    bool saveRights(int slot, const QList<QPair<QString, bool>>& rights);

    // Reads one value of one row (empty when missing).
    QString value(int csIndex, int slot) const;

private:
    bool writeValue(int csIndex, int slot, const QString& value);
    bool clearRights(int slot);

    QSqlDatabase m_db;
};

} // namespace quorvel
