// The longest-prefix classification of called numbers by Dest, and a change
// of Dest seen by the next look-up.
#include "TicketTestSupport.h"

#include "tickets/DestinationFinder.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace quorvel;
using quorvel::test::TicketDatabases;

namespace {

// A dialled number with the name and type it must be classified under. The texts are UTF-8 and are
// converted before comparing.
struct Case {
    const char* number;
    const char* name;
    int type;
};

// A look-up without a value means that Dest could not be read, so it stops the check with the
// finder's error. A number that no prefix fits does give a value: the default name with type 5.
void expectCases(DestinationFinder& finder, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const auto d = finder.FindDestination(QString::fromUtf8(c.number));
        ASSERT_TRUE(d.has_value()) << finder.lastError().toStdString();
        EXPECT_EQ(d->name, QString::fromUtf8(c.name));
        EXPECT_EQ(d->type, c.type);
    }
}

// Covers nested prefixes, the limit of ten characters, letters in a number, and numbers shorter
// than a prefix.
TEST(DestinationFinder, TheLongestPrefixOfUpToTenCharactersWins)
{
    TicketDatabases dbs;
    dbs.addDest(QStringLiteral("987"), QStringLiteral("短前缀"), 4);
    dbs.addDest(QStringLiteral("9876"), QStringLiteral("长前缀"), 3);
    dbs.addDest(QStringLiteral("12345678901"), QStringLiteral("十一位"), 1); // never tried
    dbs.addDest(QStringLiteral("1234567890"), QStringLiteral("十位"), 2);
    dbs.addDest(QStringLiteral("B12C"), QStringLiteral("星号业务"), 6);
    dbs.addDest(QStringLiteral("0"), QStringLiteral("长途"), 0);
    dbs.addDest(QStringLiteral("00"), QStringLiteral("国际"), 9);
    dbs.addDest(QStringLiteral("13"), QStringLiteral("移动"), 8);
    dbs.addDest(QStringLiteral("1390"), QString(), 7); // a name left empty
    DestinationFinder finder(dbs.switchDb());
    // "98765432101" fits both 987 and 9876, and the longer gives type 3. "12345678901" equals the
    // eleven-character row in full but is still found by its first ten. "123456789" is a digit
    // short of that prefix and gets the default. "13901234567" takes the row 1390 with its empty
    // name and does not fall back to 13.
    expectCases(finder,
        {
            { "98765432101", "长前缀", 3 },
            { "9876", "长前缀", 3 },
            { "98712", "短前缀", 4 },
            { "987", "短前缀", 4 },
            { "98", "市话默认", 5 },
            { "", "市话默认", 5 },
            { "123456789012", "十位", 2 },
            { "12345678901", "十位", 2 },
            { "123456789", "市话默认", 5 },
            { "B12C", "星号业务", 6 },
            { "B12C5", "星号业务", 6 },
            { "B12", "市话默认", 5 },
            { "0", "长途", 0 },
            { "0101234567", "长途", 0 },
            { "0044207", "国际", 9 },
            { "13912345678", "移动", 8 },
            { "13901234567", "", 7 },
            { "5551234", "市话默认", 5 },
        });
}

// Without a primary key the table may hold a prefix twice. The pairs for 55 and 555 differ in name
// and type, so the result tells which row was used, while the longest prefix still goes first:
// "5551234" is found by 555, not 55.
TEST(DestinationFinder, OfRowsWithTheSamePrefixTheFirstOneIsFound)
{
    // A Dest table without its key (from an older or foreign file).
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dest-dup"));
        db.setDatabaseName(dir.filePath(QStringLiteral("Switch.db")));
        ASSERT_TRUE(db.open());
        for (const char* sql : { "CREATE TABLE Dest (csPre TEXT, csDest TEXT, csType INTEGER)",
                 "INSERT INTO Dest VALUES ('55', '甲', 1)", "INSERT INTO Dest VALUES ('5', '五', 3)",
                 "INSERT INTO Dest VALUES ('55', '乙', 2)", "INSERT INTO Dest VALUES ('555', '丙', 4)",
                 "INSERT INTO Dest VALUES ('555', '丁', 6)" })
            TicketDatabases::exec(db, sql);
        DestinationFinder finder(db);
        expectCases(finder,
            {
                { "5512345", "甲", 1 },
                { "5551234", "丙", 4 },
                { "5", "五", 3 },
                { "56", "五", 3 },
            });
    }
    // Comes after the inner block, because Qt wants no QSqlDatabase or query on a connection alive
    // when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("dest-dup"));
}

// An empty table and a missing one must stay distinct: the first gives the default, the second no
// value and an error. Otherwise tickets would be classified as default calls whenever the table
// could not be read.
TEST(DestinationFinder, AMissingTableIsAFailedLookUpNotADefault)
{
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dest-none"));
        db.setDatabaseName(dir.filePath(QStringLiteral("Switch.db")));
        ASSERT_TRUE(db.open());
        DestinationFinder finder(db);
        EXPECT_FALSE(finder.FindDestination(QStringLiteral("987")).has_value());
        EXPECT_FALSE(finder.lastError().isEmpty());
        // The table comes back: the next look-up finds it.
        TicketDatabases::exec(db, "CREATE TABLE Dest (csPre TEXT PRIMARY KEY, csDest TEXT, csType INTEGER)");
        TicketDatabases::exec(db, "INSERT INTO Dest VALUES ('987', '九八七', 3)");
        // The finder has to be told here, since the table was written on its own connection.
        finder.destChanged();
        const auto d = finder.FindDestination(QStringLiteral("9871"));
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->name, QStringLiteral("九八七"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dest-none"));
}

// Covers both ways a change is noticed: checkForChanges() for writes by other connections,
// destChanged() for writes on the finder's own.
TEST(DestinationFinder, AChangeOfDestIsSeenByTheNextLookUp)
{
    TicketDatabases dbs;
    dbs.addDest(QStringLiteral("987"), QStringLiteral("九八七"), 3);
    DestinationFinder finder(dbs.switchDb());
    // This look-up comes before any change, so each later result has to replace what the finder
    // already knew.
    expectCases(finder, { { "98765", "九八七", 3 } });

    // Another connection to the file (another module's, or another program's).
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dest-other"));
    other.setDatabaseName(dbs.path() + QStringLiteral("/Switch.db"));
    ASSERT_TRUE(other.open());
    struct Step {
        const char* name;
        const char* sql;
        Case after;
    };
    // The steps build on each other and must keep their order: the row 9876 is added, changed and
    // deleted, after which 987 applies again, and once the table is empty the default does.
    const std::vector<Step> steps {
        { "a longer prefix added", "INSERT INTO Dest VALUES ('9876', '九八七六', 4)",
            { "98765", "九八七六", 4 } },
        { "a name changed", "UPDATE Dest SET csDest = '新名', csType = 2 WHERE csPre = '9876'",
            { "98765", "新名", 2 } },
        { "the longer one deleted", "DELETE FROM Dest WHERE csPre = '9876'", { "98765", "九八七", 3 } },
        { "the table emptied", "DELETE FROM Dest", { "98765", "市话默认", 5 } },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        TicketDatabases::exec(other, s.sql);
        finder.checkForChanges(); // as the intake does before every ticket
        expectCases(finder, { s.after });
    }
    // The connection is closed and the handle replaced before the name is removed, as Qt requires
    // no handle to remain in use.
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("dest-other"));

    // The same connection: its writer says so.
    dbs.addDest(QStringLiteral("98"), QStringLiteral("九八"), 1);
    finder.destChanged();
    // The table was empty before, so 98 is now the only prefix that can match.
    expectCases(finder, { { "98765", "九八", 1 } });
}

} // namespace
