/*
 * Keeps operator accounts in UserRight, where an account is a column and each fact about it a row.
 * Single facts go through value() and writeValue(), which check the slot, turn it into a column
 * name and bind the rest. A login finds the slot through accounts() and then calls
 * checkPassword(), which may itself write. Operations that touch several values run in a
 * transaction and roll back at the first failed step, so no half-made account stays behind.
 */
#include "operators/OperatorAccounts.h"

#include "operators/UserRightRows.h"

#include "app/Log.h"
#include "db/PasswordHash.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel {

namespace {

using userright::column;
using userright::kDefaultLoginRow;
using userright::kFirstRightRow;
using userright::kInUseRow;
using userright::kNameRow;
using userright::kPasswordRow;

// column() makes a name out of any number, so a slot is checked before it reaches the statement
// text: 0 to 9 pass, -1 and 10 do not.
bool validSlot(int slot)
{
    return slot >= 0 && slot < OperatorAccounts::kSlots;
}

bool run(QSqlQuery& q, const char* what)
{
    if (q.exec())
        return true;
    qCWarning(lcDb).noquote() << "operators:" << what << "failed:" << q.lastError().text();
    return false;
}

} // namespace

OperatorAccounts::OperatorAccounts(QSqlDatabase switchDb)
    : m_db(std::move(switchDb))
{ }

QString OperatorAccounts::value(int csIndex, int slot) const
{
    if (!validSlot(slot))
        return {};
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM UserRight WHERE CsIndex = ?").arg(column(slot)));
    q.addBindValue(csIndex);
    // A failed read, a missing row and an empty cell all come back as an empty string, so callers
    // cannot tell them apart.
    if (!run(q, "read") || !q.next())
        return {};
    return q.value(0).toString();
}

bool OperatorAccounts::writeValue(int csIndex, int slot, const QString& value)
{
    if (!validSlot(slot))
        return false;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE UserRight SET %1 = ? WHERE CsIndex = ?").arg(column(slot)));
    q.addBindValue(value);
    q.addBindValue(csIndex);
    if (!run(q, "write"))
        return false;
    // An UPDATE that matches no row still succeeds, so the count is what tells whether the row
    // exists.
    if (q.numRowsAffected() > 0)
        return true;
    // A database without the row (written by hand): the row is made.
    QSqlQuery ins(m_db);
    ins.prepare(QStringLiteral("INSERT INTO UserRight (CsIndex, %1) VALUES (?, ?)").arg(column(slot)));
    ins.addBindValue(csIndex);
    ins.addBindValue(value);
    return run(ins, "insert");
}

QList<OperatorAccounts::Account> OperatorAccounts::accounts() const
{
    QList<Account> out;
    const auto rows = userright::readTwoRows(m_db, kNameRow, kInUseRow, "operators: list accounts");
    if (!rows)
        return out;
    // A missing row 3 leaves b empty and the loop does not run; a missing row 1 gives accounts
    // with empty names.
    for (int s = 0; s < rows->b.size(); ++s) {
        if (rows->b[s] == QLatin1String("1"))
            out.append({ s, rows->a.value(s) });
    }
    return out;
}

// With two accounts of the same name the lower slot wins, since accounts() is in slot order. Case
// matters.
std::optional<int> OperatorAccounts::slotOf(const QString& name) const
{
    for (const Account& a : accounts()) {
        if (a.name == name)
            return a.slot;
    }
    return std::nullopt;
}

std::optional<int> OperatorAccounts::firstFreeSlot() const
{
    QList<bool> used(kSlots, false);
    for (const Account& a : accounts())
        used[a.slot] = true;
    for (int s = 0; s < kSlots; ++s) {
        if (!used[s])
            return s;
    }
    return std::nullopt;
}

OperatorAccounts::PasswordCheck OperatorAccounts::checkPassword(int slot, const QString& typed)
{
    if (!validSlot(slot))
        return PasswordCheck::Failed;
    const QString stored = value(kPasswordRow, slot);
    if (!db::checkPassword(stored, typed))
        return PasswordCheck::Wrong;
    // The answer does not depend on this rewrite: if it fails, the plain value stays and the next
    // matching check tries again.
    if (!db::isHashedPassword(stored)) {
        // A plain password of an older database: accepted this once and
        // replaced by its hashed form.
        if (setPassword(slot, typed))
            qCInfo(lcApp) << "operator slot" << slot << ": plain password replaced by its hash";
    }
    return PasswordCheck::Right;
}

bool OperatorAccounts::setPassword(int slot, const QString& password)
{
    return writeValue(kPasswordRow, slot, db::hashPassword(password));
}

// A plain stored password is written twice here: first as its own hash by checkPassword(), then as
// the new one. Failed covers a bad slot as well as a new password that could not be stored.
OperatorAccounts::PasswordCheck OperatorAccounts::changePassword(
    int slot, const QString& original, const QString& newPassword)
{
    const PasswordCheck c = checkPassword(slot, original);
    if (c != PasswordCheck::Right)
        return c;
    return setPassword(slot, newPassword) ? PasswordCheck::Right : PasswordCheck::Failed;
}

// Relies on the caller having checked the slot. Rows 1 to 4 are left alone, and finding no rights
// rows counts as success.
bool OperatorAccounts::clearRights(int slot)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE UserRight SET %1 = ? WHERE CsIndex >= ?").arg(column(slot)));
    q.addBindValue(QStringLiteral("0"));
    q.addBindValue(kFirstRightRow);
    return run(q, "clear rights");
}

// The slot should be a free one, as firstFreeSlot() gives it: a name and password already in the
// column are overwritten.
bool OperatorAccounts::addAccount(int slot, const QString& name, const QString& password)
{
    if (!validSlot(slot))
        return false;
    if (!m_db.transaction())
        return false;
    const bool ok = writeValue(kNameRow, slot, name) && setPassword(slot, password)
        && writeValue(kInUseRow, slot, QStringLiteral("1")) && clearRights(slot);
    if (!ok) {
        m_db.rollback();
        return false;
    }
    return m_db.commit();
}

// Name and password stay in rows 1 and 2; the slot counts as free because accounts() goes by row
// 3.
bool OperatorAccounts::deleteAccount(int slot)
{
    if (!validSlot(slot))
        return false;
    if (!m_db.transaction())
        return false;
    const bool ok = writeValue(kDefaultLoginRow, slot, QStringLiteral("0"))
        && writeValue(kInUseRow, slot, QStringLiteral("0")) && clearRights(slot);
    if (!ok) {
        m_db.rollback();
        return false;
    }
    return m_db.commit();
}

bool OperatorAccounts::setDefaultLogin(int slot)
{
    if (!validSlot(slot) || !m_db.transaction())
        return false;
    bool ok = true;
    // Writing all ten columns leaves a single default: slot 3 puts "1" in U3 and "0" in the rest.
    for (int s = 0; s < kSlots && ok; ++s)
        ok = writeValue(kDefaultLoginRow, s, QLatin1String(s == slot ? "1" : "0"));
    if (!ok) {
        m_db.rollback();
        return false;
    }
    return m_db.commit();
}

bool OperatorAccounts::clearDefaultLogin()
{
    if (!m_db.transaction())
        return false;
    bool ok = true;
    for (int s = 0; s < kSlots && ok; ++s)
        ok = writeValue(kDefaultLoginRow, s, QStringLiteral("0"));
    if (!ok) {
        m_db.rollback();
        return false;
    }
    return m_db.commit();
}

QList<OperatorAccounts::RightRow> OperatorAccounts::rights(int slot) const
{
    QList<RightRow> out;
    if (!validSlot(slot))
        return out;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT CsIndex, RightName, %1 FROM UserRight WHERE CsIndex >= ? ORDER BY CsIndex")
            .arg(column(slot)));
    q.addBindValue(kFirstRightRow);
    if (!run(q, "read rights"))
        return out;
    while (q.next())
        out.append(
            { q.value(0).toInt(), q.value(1).toString(), q.value(2).toString() == QLatin1String("1") });
    return out;
}

bool OperatorAccounts::saveRights(int slot, const QList<QPair<QString, bool>>& rights)
{
    if (!validSlot(slot) || !m_db.transaction())
        return false;
    // Prepared once and bound afresh for each right, in placeholder order. A name without a row
    // changes nothing and is no failure; the CsIndex condition keeps rows 1 to 4 out even if one
    // carries the same RightName.
    QSqlQuery q(m_db);
    q.prepare(
        QStringLiteral("UPDATE UserRight SET %1 = ? WHERE RightName = ? AND CsIndex >= ?").arg(column(slot)));
    bool ok = true;
    for (const auto& [name, granted] : rights) {
        q.addBindValue(QLatin1String(granted ? "1" : "0"));
        q.addBindValue(name);
        q.addBindValue(kFirstRightRow);
        if (!(ok = run(q, "save rights")))
            break;
    }
    if (!ok) {
        m_db.rollback();
        return false;
    }
    return m_db.commit();
}

} // namespace quorvel
