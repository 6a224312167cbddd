/*
 * Checks keyed reads, updates and inserts on SQL tables, and the stored form of passwords. The
 * database tests share a fixture that opens an in-memory SQLite database, creates the tables of
 * both schemas in it and fills SysPara with rows 0 to 2; each test then works through the db
 * functions and reads or counts rows to see what changed. The password tests need no database:
 * they hash a text, take the stored form apart at its dollar signs and check right, wrong and
 * damaged forms.
 */
#include "DbTestSupport.h"

#include "db/PasswordHash.h"
#include "db/Schema.h"
#include "db/SqlAccess.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// An in-memory parameter database with the full schema.
class KeyedAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A :memory: database lasts only as long as its connection, so each test starts from the
        // same three SysPara rows and must not rely on rows of another test.
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("access"));
        m_db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(m_db.open());
        ASSERT_TRUE(db::createSchema(m_db, db::DbFile::Switch));
        ASSERT_TRUE(db::createSchema(m_db, db::DbFile::Bill));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(db::insertRow(m_db, QStringLiteral("SysPara"),
                { { "CsIndex", i }, { "CsInfo", QStringLiteral("参数%1").arg(i) }, { "CsValue", "0" } }));
    }
    void TearDown() override
    {
        m_db.close();
        // The member is a handle on the named connection, and Qt warns that the connection is
        // still in use if a handle is alive at removeDatabase. Clearing it first lets the next
        // SetUp register the same name again.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("access"));
    }
    // Returns -1 when the query fails, so a table that is missing is not taken for an empty one.
    // The name is pasted into the statement unbound, so pass only literal table names.
    int count(const QString& table)
    {
        QSqlQuery q(m_db);
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && q.next() ? q.value(0).toInt() : -1;
    }

    QSqlDatabase m_db;
};

TEST_F(KeyedAccess, ReadsAndUpdatesByKeyAndNeverCreatesAMissingRow)
{
    // Row 0 is a real row (the driver's own last-insert id cannot tell it).
    ASSERT_TRUE(db::readRow(m_db, QStringLiteral("SysPara"), QStringLiteral("CsIndex"), 0));
    EXPECT_EQ(
        db::readValue(m_db, QStringLiteral("SysPara"), QStringLiteral("CsIndex"), 2, QStringLiteral("CsInfo"))
            ->toString(),
        QStringLiteral("参数2"));
    EXPECT_FALSE(db::readRow(m_db, QStringLiteral("SysPara"), QStringLiteral("CsIndex"), 9));

    EXPECT_EQ(
        db::updateRow(m_db, QStringLiteral("SysPara"), QStringLiteral("CsIndex"), 1, { { "CsValue", "64" } }),
        db::RowResult::Changed);
    EXPECT_EQ(db::readValue(
                  m_db, QStringLiteral("SysPara"), QStringLiteral("CsIndex"), 1, QStringLiteral("CsValue"))
                  ->toString(),
        QStringLiteral("64"));
    EXPECT_EQ(
        db::updateRow(m_db, QStringLiteral("SysPara"), QStringLiteral("CsIndex"), 9, { { "CsValue", "1" } }),
        db::RowResult::NotFound);
    EXPECT_EQ(count(QStringLiteral("SysPara")), 3);
}

TEST_F(KeyedAccess, ValuesAreBoundVerbatimAndNamesThatAreNotIdentifiersAreRefused)
{
    // Pasted into a statement, this value would close the string literal and drop the table;
    // reading the row back by the same text shows that it reached the column unchanged.
    const QString hostile = QStringLiteral("x'); DROP TABLE SysPara; --");
    ASSERT_TRUE(db::insertRow(
        m_db, QStringLiteral("Dest"), { { "csPre", hostile }, { "csDest", "O'Brien" }, { "csType", 1 } }));
    const auto row = db::readRow(m_db, QStringLiteral("Dest"), QStringLiteral("csPre"), hostile);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("csDest").toString(), QStringLiteral("O'Brien"));
    // A text key is compared as text: pattern characters match nothing.
    EXPECT_FALSE(db::readRow(m_db, QStringLiteral("Dest"), QStringLiteral("csPre"), QStringLiteral("x%")));

    EXPECT_FALSE(
        db::readRow(m_db, QStringLiteral("SysPara; DROP TABLE SysPara"), QStringLiteral("CsIndex"), 1));
    // Placed unchecked before an equals sign, this name would turn one assignment into two,
    // CsValue = 1, CsInfo = ?, so the update has to report Failed and not NotFound or Changed.
    EXPECT_EQ(db::updateRow(m_db, QStringLiteral("SysPara"), QStringLiteral("CsIndex"), 1,
                  { { "CsValue = 1, CsInfo", "x" } }),
        db::RowResult::Failed);
    EXPECT_FALSE(db::insertRow(m_db, QStringLiteral("SysPara"), { { "CsIndex\"", 5 } }));
    EXPECT_EQ(count(QStringLiteral("SysPara")), 3);
    // The names of the Print table are plain identifiers too.
    EXPECT_TRUE(db::isPlainIdentifier(QStringLiteral("合计金额")));
}

TEST_F(KeyedAccess, TransactionRollsBackUnlessCommitted)
{
    {
        // Leaving the block without commit destroys tx, which undoes the insert, so the count
        // returns from 4 to 3. The second block can then insert the same index 3 and, once
        // committed, leave 4 rows.
        db::Transaction tx(m_db);
        ASSERT_TRUE(tx.active());
        ASSERT_TRUE(db::insertRow(m_db, QStringLiteral("SysPara"), { { "CsIndex", 3 } }));
    }
    EXPECT_EQ(count(QStringLiteral("SysPara")), 3);
    {
        db::Transaction tx(m_db);
        ASSERT_TRUE(db::insertRow(m_db, QStringLiteral("SysPara"), { { "CsIndex", 3 } }));
        EXPECT_TRUE(tx.commit());
    }
    EXPECT_EQ(count(QStringLiteral("SysPara")), 4);
}

TEST_F(KeyedAccess, KeysRefuseDuplicatesWhereTheTablesSaySo)
{
    struct Case {
        const char* table;
        db::ColumnValues row;
    };
    const std::vector<Case> cases = {
        { "HeadNumber", { { "CsHeadType", "2" }, { "CsNumber", "110" } } },
        { "Dest", { { "csPre", "0571" }, { "csDest", "杭州" } } },
        { "PabxFee", { { "HeadStr", "0571" } } },
        { "InsideExt", { { "CsIndex", 5 }, { "CsCode", "8005" } } },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(db::insertRow(m_db, QString::fromLatin1(c.table), c.row)) << c.table;
        EXPECT_FALSE(db::insertRow(m_db, QString::fromLatin1(c.table), c.row)) << c.table;
    }
    // The same prefix under another type is a different row.
    EXPECT_TRUE(
        db::insertRow(m_db, QStringLiteral("HeadNumber"), { { "CsHeadType", "3" }, { "CsNumber", "110" } }));
    // Wake-up reports repeat the port: every report is kept.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(
            db::insertRow(m_db, QStringLiteral("WakeRecord"), { { "CsWakeType", 1 }, { "CsIndex", 7 } }));
    EXPECT_EQ(count(QStringLiteral("WakeRecord")), 3);
    // A new rate row starts in step with the exchange unless told otherwise.
    EXPECT_EQ(db::readValue(m_db, QStringLiteral("PabxFee"), QStringLiteral("HeadStr"),
                  QStringLiteral("0571"), QStringLiteral("State"))
                  ->toInt(),
        0);
}

TEST_F(KeyedAccess, PrintTableIsCreatedOnceAndKeepsItsRows)
{
    ASSERT_TRUE(db::ensurePrintTable(m_db));
    ASSERT_TRUE(db::insertRow(m_db, QStringLiteral("Print"), { { "主叫", "8001" }, { "话单条数", 2 } }));
    // The second call finds a table with one row in it; if it dropped and rebuilt the table, the
    // count below would be 0.
    ASSERT_TRUE(db::ensurePrintTable(m_db));
    EXPECT_EQ(count(QStringLiteral("Print")), 1);
}

TEST(PasswordHash, StoredFormChecksOnlyTheRightPassword)
{
    struct Case {
        QString password;
    };
    const std::vector<Case> cases
        = { { QStringLiteral("s3cret!") }, { QString() }, { QStringLiteral("口令 with space$") } };
    for (const Case& c : cases) {
        const QString stored = db::hashPassword(c.password);
        EXPECT_TRUE(db::isHashedPassword(stored));
        // Every string contains the empty string, so the second condition keeps the empty password
        // from failing a check that means nothing for it.
        EXPECT_FALSE(stored.contains(c.password) && !c.password.isEmpty());
        EXPECT_TRUE(db::checkPassword(stored, c.password));
        EXPECT_FALSE(db::checkPassword(stored, c.password + QLatin1Char('x')));
        // A hashed entry must not be compared as plain text, or typing the stored text itself
        // would be accepted.
        EXPECT_FALSE(db::checkPassword(stored, stored));
        // Salted: the same password never gives the same text twice.
        EXPECT_NE(db::hashPassword(c.password), stored);
    }
}

TEST(PasswordHash, OlderPlainTextIsComparedDirectlyAndMangledHashesNeverMatch)
{
    EXPECT_FALSE(db::isHashedPassword(QStringLiteral("1234")));
    EXPECT_TRUE(db::checkPassword(QStringLiteral("1234"), QStringLiteral("1234")));
    EXPECT_FALSE(db::checkPassword(QStringLiteral("1234"), QStringLiteral("12345")));
    EXPECT_TRUE(db::checkPassword(QString(), QString()));

    const QStringList parts = db::hashPassword(QStringLiteral("pw")).split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4);
    // Keeps the scheme, count and salt but only the first ten characters of the hash. The text
    // must stop counting as hashed, and the password behind it must not match either.
    const QString cut = parts[0] + QLatin1Char('$') + parts[1] + QLatin1Char('$') + parts[2]
        + QLatin1Char('$') + parts[3].left(10);
    EXPECT_FALSE(db::isHashedPassword(cut));
    EXPECT_FALSE(db::checkPassword(cut, QStringLiteral("pw")));
}

// The comparison runs over both whole texts: a difference in the last
// character, or one text a prefix of the other (either way round), is a
// mismatch in the stored hashed form and in an older plain-text one alike.
TEST(PasswordHash, NearMissesAreMismatchesInBothForms)
{
    const QString right = QStringLiteral("Pa55word");
    struct Case {
        const char* name;
        QString typed;
        bool matches;
    };
    const std::vector<Case> cases = {
        { "the same", right, true },
        { "last character differs", QStringLiteral("Pa55worD"), false },
        { "first character differs", QStringLiteral("pa55word"), false },
        { "one character short", QStringLiteral("Pa55wor"), false },
        { "one character more", QStringLiteral("Pa55word!"), false },
        { "empty", QString(), false },
    };
    // One hash serves all rows, since checkPassword reads the salt from the stored text. In the
    // second check below, the password itself plays the part of the older plain-text entry.
    const QString hashed = db::hashPassword(right);
    for (const Case& c : cases) {
        EXPECT_EQ(db::checkPassword(hashed, c.typed), c.matches) << "hashed, " << c.name;
        EXPECT_EQ(db::checkPassword(right, c.typed), c.matches) << "plain text, " << c.name;
    }
}

// The tests lower the count of new hashes through the environment; a hash
// stored with the full count (made outside this program) still verifies,
// and every new hash records the count it was made with.
TEST(PasswordHash, TheCountIsTheStoredFormsOwnWhateverNewHashesUse)
{
    // The fields are scheme, count, salt and hash. The count of 60000 is read from here when
    // checking, so this entry keeps verifying whatever the environment variable says.
    const QString full = QStringLiteral("pbkdf2-sha256$60000$00112233445566778899aabbccddeeff$"
                                        "bb476755d8915c37bf50fc2fd8ed017b6982a14eb371556276a2bd897b278350");
    const QByteArray before = qgetenv(db::kLowerIterationsVariable);
    struct Case {
        const char* variable; // nullptr: unset
        int newCount;
    };
    // The variable can lower the count but not raise it: 1000 is taken as given, while 900000, 0
    // and a word all fall back to kPasswordIterations, just as an unset variable does.
    const Case cases[]
        = { { "1000", 1000 }, { nullptr, db::kPasswordIterations }, { "900000", db::kPasswordIterations },
              { "0", db::kPasswordIterations }, { "many", db::kPasswordIterations } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "(unset)");
        if (c.variable)
            qputenv(db::kLowerIterationsVariable, c.variable);
        else
            qunsetenv(db::kLowerIterationsVariable);
        EXPECT_TRUE(db::checkPassword(full, QStringLiteral("口令pw")));
        EXPECT_FALSE(db::checkPassword(full, QStringLiteral("口令pW")));
        const QString made = db::hashPassword(QStringLiteral("x"));
        EXPECT_EQ(made.section(QLatin1Char('$'), 1, 1), QString::number(c.newCount));
        EXPECT_TRUE(db::checkPassword(made, QStringLiteral("x")));
    }
    // The environment belongs to the whole process, so later tests would hash with the last row's
    // count if this were skipped. The loop uses EXPECT only, so a failed check still gets here. A
    // null value means the variable was unset before.
    if (before.isNull())
        qunsetenv(db::kLowerIterationsVariable);
    else
        qputenv(db::kLowerIterationsVariable, before);
}

TEST(PasswordHash, GeneratedPasswordsHaveTheLengthAndDiffer)
{
    const QString a = db::generatePassword(12);
    const QString b = db::generatePassword(12);
    EXPECT_EQ(a.size(), 12);
    // A generator that restarted from the same seed on each call would give the same text twice
    // and fail here.
    EXPECT_NE(a, b);
}

} // namespace
