// The start-up login: the default-login column of UserRight and the rights
// read from it.
#include "Programs.h"
#include "db/Schema.h"
#include "operators/CurrentOperator.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class UserRightDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("operators-test"));
        db.setDatabaseName(tmp.filePath(QStringLiteral("Switch.db")));
        ASSERT_TRUE(db.open());
        // Creates the tables without quorvel-initdb and its accounts, so each test writes the
        // names, marks and rights it needs.
        ASSERT_TRUE(db::createSchema(db, db::DbFile::Switch));
    }
    void TearDown() override
    {
        db.close();
        // Drops the member's hold on the connection; removeDatabase would otherwise warn that it
        // is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("operators-test"));
    }
    // One UserRight row: CsIndex, RightName, U0..U9.
    void row(int index, const QString& right, const QStringList& values)
    {
        // Adds one row, or replaces a row that conflicts with it on a unique key. Both parameters
        // and columns follow the order CsIndex, RightName, U0 to U9.
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.prepare(QStringLiteral("INSERT OR REPLACE INTO UserRight (CsIndex, RightName, U0, U1, U2, U3, "
                                     "U4, U5, U6, U7, U8, U9) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)")));
        q.addBindValue(index);
        q.addBindValue(right);
        // value(c) gives an empty string past the end of the list, so a caller may pass fewer than
        // ten values and leave the other columns without text.
        for (int c = 0; c < 10; ++c)
            q.addBindValue(values.value(c));
        ASSERT_TRUE(q.exec());
    }

    QTemporaryDir tmp;
    QSqlDatabase db;
};

// Ten equal values, one for each of U0 to U9; a test then changes just the columns it is about.
QStringList tenOf(const QString& v)
{
    return QStringList(10, v);
}

} // namespace

TEST_F(UserRightDb, FirstColumnMarkedDefaultIsLoggedInWithItsRights)
{
    QStringList names = tenOf(QString());
    names[0] = QStringLiteral("超级用户");
    names[3] = QStringLiteral("值班员");
    names[5] = QStringLiteral("后来者");
    row(1, QString(), names);
    // Columns 3 and 5 are both marked. The search goes from U0 upwards, so 值班员 in column 3 is
    // chosen and 后来者 is not.
    QStringList defaults = tenOf(QStringLiteral("0"));
    defaults[3] = QStringLiteral("1");
    defaults[5] = QStringLiteral("1"); // only the first "1" counts
    row(4, QString(), defaults);

    // Rights of column 3: exactly "1" grants; anything else does not; rows
    // with other names guard nothing.
    struct Case {
        int index;
        const char* right;
        const char* value;
        bool granted;
    };
    // Values are compared without trimming or conversion: " 1" and "true" grant nothing. The last
    // row has a "1" but a name that is not among the known rights, so it is ignored.
    const std::vector<Case> cases = {
        { 5, "话单管理", "1", true },
        { 6, "快速等级", "0", false },
        { 7, "快速叫醒", " 1", false },
        { 8, "叫醒记录", "true", false },
        { 9, "权限设置", "", false },
        { 10, "不存在的权限", "1", false },
    };
    for (const Case& c : cases) {
        QStringList v = tenOf(QStringLiteral("0"));
        // Only column 3 gets the value under test and the other nine hold "0", so a granted right
        // can only have been read from the chosen column.
        v[3] = QString::fromUtf8(c.value);
        row(c.index, QString::fromUtf8(c.right), v);
    }

    CurrentOperator op;
    ASSERT_TRUE(LoadDefaultOperator(db, op));
    EXPECT_EQ(op.name, QStringLiteral("值班员"));
    EXPECT_EQ(operatorPaneText(op), QStringLiteral("登录帐号：值班员"));
    for (const Case& c : cases)
        EXPECT_EQ(op.has(QString::fromUtf8(c.right)), c.granted) << c.right;
    // An unknown name is not taken into the rights at all, which is stricter than has() returning
    // false for it.
    EXPECT_FALSE(op.rights.contains(QStringLiteral("不存在的权限")));
    // A right without a row stays false.
    EXPECT_FALSE(op.has(QStringLiteral("备份恢复")));
}

TEST_F(UserRightDb, NoDefaultLoginMeansNobodyAndNoRight)
{
    row(1, QString(), { QStringLiteral("超级用户") });
    row(4, QString(), tenOf(QStringLiteral("0")));
    // Each column grants this right, so reading any column by mistake, for instance column 0 as a
    // fallback, would show up below.
    row(5, QStringLiteral("话单管理"), tenOf(QStringLiteral("1")));
    CurrentOperator op;
    // The operator starts with an old name, to check that a load that finds nobody clears it and
    // does not just return false.
    op.name = QStringLiteral("stale");
    EXPECT_FALSE(LoadDefaultOperator(db, op));
    EXPECT_FALSE(op.loggedIn());
    EXPECT_FALSE(op.has(QStringLiteral("话单管理")));
    EXPECT_EQ(operatorPaneText(op), QStringLiteral("登录帐号：未登录"));
}

TEST(FreshInstall, LogsInTheOperatorWithTheEverydayRightsOnly)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString data = tmp.filePath(QStringLiteral("data"));
    // Runs the real installation program, so the accounts and rights checked below are the ones it
    // writes and not rows made by the test.
    ASSERT_EQ(quorvel::test::runProgram(QStringLiteral("quorvel-initdb"),
                  { data, QStringLiteral("--admin-password"), QStringLiteral("pw-for-test") }),
        0);
    {
        // The handle is local to this block, so it is gone before removeDatabase runs after it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fresh"));
        db.setDatabaseName(QDir(data).filePath(QStringLiteral("Switch.db")));
        ASSERT_TRUE(db.open());
        CurrentOperator op;
        ASSERT_TRUE(LoadDefaultOperator(db, op));
        EXPECT_EQ(op.name, QStringLiteral("操作员"));
        // Goes through the full list of right names, so a right that is added later must be absent
        // from the everyday operator unless it is one of the three named here.
        for (const QString& right : rightNames()) {
            const bool everyday = right == QStringLiteral("话单管理") || right == QStringLiteral("快速叫醒")
                || right == QStringLiteral("叫醒记录");
            EXPECT_EQ(op.has(right), everyday) << right.toStdString();
        }
        // The super user (column 0) holds every right.
        CurrentOperator super;
        // Loads column 0 directly, without a default mark or a password, into a separate operator
        // so that nothing from the first load can carry over.
        ASSERT_TRUE(LoadOperatorRights(db, 0, super));
        for (const QString& right : rightNames())
            EXPECT_TRUE(super.has(right)) << right.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fresh"));
}
