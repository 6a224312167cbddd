// Operator accounts in UserRight: login, passwords in stored form, the ten
// slots, deleted accounts and their rights.
#include "Programs.h"
#include "db/PasswordHash.h"
#include "operators/OperatorAccounts.h"
#include "operators/Operators.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

const QString kAdminPw = QStringLiteral("accounts-pw");

// A fresh parameter database from quorvel-initdb: 超级用户 (slot 0, every
// right, password kAdminPw), 管理员 and 操作员 (the default login).
class AccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        const QString data = tmp.filePath(QStringLiteral("data"));
        // quorvel-initdb has to finish with exit code 0 before the database is opened. Opening a
        // missing SQLite file would create an empty one, and the tests would then fail later for
        // lack of tables.
        ASSERT_EQ(test::runProgram(QStringLiteral("quorvel-initdb"),
                      { data, QStringLiteral("--admin-password"), kAdminPw }),
            0);
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("accounts-test"));
        db.setDatabaseName(QDir(data).filePath(QStringLiteral("Switch.db")));
        ASSERT_TRUE(db.open());
    }
    void TearDown() override
    {
        db.close();
        // The member is itself a handle to the connection. Assigning an empty QSqlDatabase drops
        // it, so that removeDatabase finds no copy in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("accounts-test"));
    }
    // Writes one cell of UserRight directly, past OperatorAccounts, to set up states its methods
    // would not write, such as a plain password. The row is the CsIndex: 1 holds names, 2
    // passwords, 3 the in-use mark and 4 the default login. A column name cannot be bound, so the
    // slot number is put into the SQL text, while the value is bound.
    void setRaw(int row, int slot, const QString& value)
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE UserRight SET U%1 = ? WHERE CsIndex = ?").arg(slot)));
        q.addBindValue(value);
        q.addBindValue(row);
        ASSERT_TRUE(q.exec());
    }
    // Reads the rights from the database again at each call, so a test sees what was stored and
    // not what an earlier object may remember.
    QStringList grantedRights(int slot)
    {
        QStringList out;
        for (const auto& r : OperatorAccounts(db).rights(slot)) {
            if (r.granted)
                out << r.rightName;
        }
        return out;
    }

    QTemporaryDir tmp;
    QSqlDatabase db;
};

} // namespace

TEST_F(AccountsTest, LoginChecksTheExactNameAndThePassword)
{
    Operators ops;
    int changes = 0;
    // Counts the changed signals, to show that failed logins are silent and that one successful
    // login signals once.
    QObject::connect(&ops, &Operators::changed, [&] { ++changes; });
    struct Case {
        const char* name;
        QString password;
        Operators::LoginResult result;
    };
    // The second name differs from the account only by a trailing blank, so names are not trimmed
    // before they are compared. The last case gives a null password, which must count as wrong and
    // not as a password that was left out.
    const std::vector<Case> cases = {
        { "无此人", kAdminPw, Operators::LoginResult::NoSuchAccount },
        // Names are compared exactly: another letter case is another name.
        { "超级用户 ", kAdminPw, Operators::LoginResult::NoSuchAccount },
        { "超级用户", QStringLiteral("wrong"), Operators::LoginResult::WrongPassword },
        { "超级用户", QString(), Operators::LoginResult::WrongPassword },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ops.login(db, QString::fromUtf8(c.name), c.password), c.result) << c.name;
        EXPECT_FALSE(ops.current().loggedIn());
    }
    EXPECT_EQ(changes, 0);

    // The same object that refused four attempts now logs in, so failures do not block a later
    // correct try.
    ASSERT_EQ(ops.login(db, QStringLiteral("超级用户"), kAdminPw), Operators::LoginResult::LoggedIn);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(operatorPaneText(ops.current()), QStringLiteral("登录帐号：超级用户"));
    for (int r = 0; r < kRightCount; ++r)
        EXPECT_TRUE(ops.can(Right(r))) << rightName(Right(r)).toStdString();
}

TEST_F(AccountsTest, AStoredPasswordIsNeverThePlainText)
{
    OperatorAccounts accounts(db);
    // Covers three ways a password reaches the table: set with a new account, replaced by
    // changePassword, and empty. The second change offers the password just replaced and must be
    // refused as Wrong.
    ASSERT_TRUE(accounts.addAccount(3, QStringLiteral("值班员"), QStringLiteral("night-shift")));
    ASSERT_EQ(accounts.changePassword(3, QStringLiteral("night-shift"), QStringLiteral("day-shift")),
        OperatorAccounts::PasswordCheck::Right);
    EXPECT_EQ(accounts.changePassword(3, QStringLiteral("night-shift"), QStringLiteral("x")),
        OperatorAccounts::PasswordCheck::Wrong);
    ASSERT_TRUE(accounts.addAccount(4, QStringLiteral("空密码"), QString()));

    for (int slot = 0; slot < OperatorAccounts::kSlots; ++slot) {
        // Row 2 is the stored password and row 3 the in-use mark. Slots without "1" in row 3 are
        // skipped, since they belong to no account and need not hold a hash.
        const QString stored = accounts.value(2, slot);
        if (accounts.value(3, slot) != QLatin1String("1"))
            continue;
        // An account with an empty password must hold a hash as well, not an empty cell.
        EXPECT_TRUE(db::isHashedPassword(stored)) << slot;
        for (const QString& plain : { kAdminPw, QStringLiteral("night-shift"), QStringLiteral("day-shift") })
            EXPECT_FALSE(stored.contains(plain)) << slot;
    }
    Operators ops;
    EXPECT_EQ(ops.login(db, QStringLiteral("值班员"), QStringLiteral("day-shift")),
        Operators::LoginResult::LoggedIn);
    // An empty password logs in with an empty box.
    EXPECT_EQ(ops.login(db, QStringLiteral("空密码"), QString()), Operators::LoginResult::LoggedIn);
}

TEST_F(AccountsTest, AnOlderPlainPasswordLogsInOnceAndIsThenStoredHashed)
{
    // Puts plain text where slot 1, 管理员, had its password, to stand for a database written before
    // passwords were hashed.
    setRaw(2, 1, QStringLiteral("old-plain"));
    Operators ops;
    // The try is one character short, so a plain stored password is compared whole and a prefix is
    // not enough.
    EXPECT_EQ(ops.login(db, QStringLiteral("管理员"), QStringLiteral("old-plai")),
        Operators::LoginResult::WrongPassword);
    EXPECT_EQ(OperatorAccounts(db).value(2, 1), QStringLiteral("old-plain")); // a failed try changes nothing

    ASSERT_EQ(ops.login(db, QStringLiteral("管理员"), QStringLiteral("old-plain")),
        Operators::LoginResult::LoggedIn);
    // The successful login itself rewrote the cell; no other call was made in between.
    const QString stored = OperatorAccounts(db).value(2, 1);
    EXPECT_TRUE(db::isHashedPassword(stored));
    EXPECT_TRUE(db::checkPassword(stored, QStringLiteral("old-plain")));
    // The hashed form is what counts now: the plain text itself no longer
    // matches as a stored value would.
    EXPECT_FALSE(db::checkPassword(stored, stored));
    // This login is checked against the hash. The stored text must then be the same as before,
    // which shows that the conversion runs for plain passwords only.
    EXPECT_EQ(ops.login(db, QStringLiteral("管理员"), QStringLiteral("old-plain")),
        Operators::LoginResult::LoggedIn);
    EXPECT_EQ(OperatorAccounts(db).value(2, 1), stored); // hashed once, not again
}

TEST_F(AccountsTest, TheEleventhAccountFindsNoSlot)
{
    OperatorAccounts accounts(db);
    // The fresh database fills slots 0 to 2, so the first free one is 3.
    EXPECT_EQ(accounts.firstFreeSlot(), 3);
    // Seven accounts go into slots 3 to 9. firstFreeSlot is asked again before each, since it must
    // move on by one as soon as a slot is filled.
    for (int slot = 3; slot < OperatorAccounts::kSlots; ++slot) {
        ASSERT_EQ(accounts.firstFreeSlot(), slot);
        ASSERT_TRUE(accounts.addAccount(slot, QStringLiteral("帐号%1").arg(slot), QStringLiteral("pw")));
    }
    EXPECT_EQ(accounts.accounts().size(), 10);
    // With ten accounts there is no slot number to return, so the optional is empty; callers must
    // test it before use.
    EXPECT_FALSE(accounts.firstFreeSlot().has_value());
}

TEST_F(AccountsTest, ADeletedSlotIsReusedWithNoRights)
{
    OperatorAccounts accounts(db);
    ASSERT_TRUE(accounts.addAccount(3, QStringLiteral("旧帐号"), QStringLiteral("pw")));
    // Gives the account rights and the default login, so that there is something in each place for
    // the deletion to clear.
    ASSERT_TRUE(accounts.saveRights(3,
        { { QStringLiteral("话单管理"), true }, { QStringLiteral("分机参数"), true },
            { QStringLiteral("权限设置"), true } }));
    ASSERT_TRUE(accounts.setDefaultLogin(3));
    EXPECT_EQ(grantedRights(3).size(), 3);

    ASSERT_TRUE(accounts.deleteAccount(3));
    EXPECT_FALSE(accounts.slotOf(QStringLiteral("旧帐号")).has_value());
    // Row 4 is the default-login mark. If it stayed at "1", the next account in slot 3 would be
    // logged in at start-up.
    EXPECT_EQ(accounts.value(4, 3), QStringLiteral("0"));
    EXPECT_TRUE(grantedRights(3).isEmpty());

    ASSERT_EQ(accounts.firstFreeSlot(), 3);
    ASSERT_TRUE(accounts.addAccount(3, QStringLiteral("新帐号"), QStringLiteral("pw2")));
    // Rights belong to the slot and not to the name, so anything left by the deleted account would
    // pass to the new one.
    EXPECT_TRUE(grantedRights(3).isEmpty());
    Operators ops;
    ASSERT_EQ(
        ops.login(db, QStringLiteral("新帐号"), QStringLiteral("pw2")), Operators::LoginResult::LoggedIn);
    for (int r = 0; r < kRightCount; ++r)
        EXPECT_FALSE(ops.can(Right(r)));
    // The other accounts keep theirs.
    EXPECT_EQ(grantedRights(0).size(), kRightCount);
}

TEST_F(AccountsTest, DefaultLoginMarksOneSlotAndTheLowerOfTwoWins)
{
    OperatorAccounts accounts(db);
    ASSERT_TRUE(accounts.setDefaultLogin(1));
    // Slot 2 held the mark after installation. Setting slot 1 must write "0" there and in the
    // other slots too, not just add a second "1".
    for (int s = 0; s < OperatorAccounts::kSlots; ++s)
        EXPECT_EQ(accounts.value(4, s), QLatin1String(s == 1 ? "1" : "0")) << s;
    Operators ops;
    // The default login asks for no password; the mark alone chooses the account.
    ASSERT_TRUE(ops.LoadDefaultOperator(db));
    EXPECT_EQ(ops.current().name, QStringLiteral("管理员"));

    setRaw(4, 0, QStringLiteral("1")); // a second mark written by hand
    ASSERT_TRUE(ops.LoadDefaultOperator(db));
    EXPECT_EQ(ops.current().name, QStringLiteral("超级用户"));

    // Both marks have to go, the one set above and the one written by hand, or the next load would
    // still find an operator.
    ASSERT_TRUE(accounts.clearDefaultLogin());
    EXPECT_FALSE(ops.LoadDefaultOperator(db));
    // The failed load also resets the current operator, so 超级用户 from the load before does not stay
    // logged in.
    EXPECT_EQ(operatorPaneText(ops.current()), QStringLiteral("登录帐号：未登录"));
}

TEST_F(AccountsTest, SavingRightsBindsNamesAndLeavesOtherRowsAlone)
{
    OperatorAccounts accounts(db);
    // A right name carrying a quote is bound, not spliced.
    QSqlQuery q(db);
    // The doubled quote is SQL's way to write one quote, so the stored name is it's. Only U2 is
    // given a value, because the test works on slot 2.
    ASSERT_TRUE(
        q.exec(QStringLiteral("INSERT INTO UserRight (CsIndex, RightName, U2) VALUES (99, 'it''s', '0')")));
    // 操作员 in slot 2 holds 话单管理 after installation, so false here takes a right away, while it's is
    // newly granted.
    ASSERT_TRUE(
        accounts.saveRights(2, { { QStringLiteral("it's"), true }, { QStringLiteral("话单管理"), false } }));
    QStringList granted = grantedRights(2);
    EXPECT_TRUE(granted.contains(QStringLiteral("it's")));
    EXPECT_FALSE(granted.contains(QStringLiteral("话单管理")));
    EXPECT_TRUE(granted.contains(QStringLiteral("快速叫醒"))); // not in the list: unchanged
    // Row 1 holds the names. Saving rights matches rows by right name and must leave the rows that
    // carry account data as they were.
    EXPECT_EQ(accounts.value(1, 2), QStringLiteral("操作员"));
}
