// The structure's version and shape at start: an older file is copied and
// upgraded with every row kept; a newer or damaged one is refused with
// nothing written (the session then never starts the link); an empty
// bill.db gets the structure of a new installation.
#include "DbTestSupport.h"
#include "FileModes.h"
#include "ScriptedUiServices.h"

#include "ManualClock.h"
#include "Session.h"
#include "app/Clock.h"
#include "db/DataBaseRelated.h"
#include "db/Migrations.h"
#include "db/Schema.h"
#include "db/SqlAccess.h"
#include "link/SwitchLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using namespace quorvel;
using quorvel::test::DataDirFixture;
using quorvel::test::execOnFile;
using quorvel::test::fileBytes;
using quorvel::test::ScriptedUiServices;

namespace {

// Every row of every table, the names of its indexes and triggers, and its version
// marks, read through a connection of its own.
struct FileContent {
    QStringList rows;
    QStringList indexes;
    int userVersion = -1;
    QString variantVersion;
};

FileContent readContent(const QString& path)
{
    FileContent out;
    const QString name = QStringLiteral("content-") + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        QStringList tables;
        q.exec(QStringLiteral(
            "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"));
        while (q.next())
            (q.value(0).toString() == QLatin1String("table") ? tables : out.indexes) << q.value(1).toString();
        for (const QString& t : tables) {
            QSqlQuery r(db);
            EXPECT_TRUE(r.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t)));
            while (r.next()) {
                QStringList cells;
                for (int i = 0; i < r.record().count(); ++i)
                    cells << r.record().fieldName(i) + QLatin1Char('=') + r.value(i).toString();
                out.rows << t + QLatin1Char(':') + cells.join(QLatin1Char(','));
            }
        }
        if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
            out.userVersion = q.value(0).toInt();
        if (q.exec(QStringLiteral("SELECT Value FROM Variant WHERE CsIndex = 3")) && q.next())
            out.variantVersion = q.value(0).toString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// A data directory of the current structure holding rows in every table the
// tickets and the look-ups use.
void writeFilledDir(DataDirFixture& fx)
{
    ASSERT_TRUE(fx.tmp.isValid());
    fx.writeBoth();
    execOnFile(fx.switchPath(),
        { QStringLiteral("INSERT INTO InsideExt (CsIndex, CsCode) VALUES (0, '8000'), (1, '8001')"),
            QStringLiteral("INSERT INTO Dest (csPre, csDest, csType) VALUES ('0571', '杭州', 3)"),
            QStringLiteral("INSERT INTO WakeRecord (CsWakeType, CsTime, CsIndex) VALUES (1, '0730', 5)") });
    execOnFile(fx.billPath(),
        { QStringLiteral("INSERT INTO Bill (Caller, Recver, Dest, TShCls, StartTime, TimeLen, Total) "
                         "VALUES ('8001', '05711234', '杭州', 3, '2024-03-06 12:00:05', 300, 15000), "
                         "('8002', ' ', '市话默认', 5, '2024-03-06 12:01:00', 0, 0)"),
            QStringLiteral("INSERT INTO BadTicket (ReceivedAt, Line, Reason) VALUES ('2024-03-06 12:02:00', "
                           "'CC65xx', 'bad date')"),
            QStringLiteral("INSERT INTO TicketState (CsIndex, Value) VALUES (1, '3A')"),
            // As a file upgraded from before the repeat window holds its last
            // serial: without content.
            QStringLiteral("INSERT INTO RecentTicket (Serial, Content, BillID) VALUES ('3A', NULL, NULL)") });
}

// What the 4 -> 5 step adds to bill.db, undone: the repeat window and the
// count of a bad line that came again.
const QStringList kUndoVersion5Bill = { QStringLiteral("DROP TABLE RecentTicket"),
    QStringLiteral("DROP INDEX idxBadTicketLine"), QStringLiteral("ALTER TABLE BadTicket DROP COLUMN Count"),
    QStringLiteral("ALTER TABLE BadTicket DROP COLUMN LastReceivedAt") };

// What the 5 -> 6 step adds to bill.db, undone: the call alerts.
const QStringList kUndoVersion6Bill = { QStringLiteral("DROP TABLE Alert") };

// What the 6 -> 7 step adds to bill.db, undone: the kept totals.
const QStringList kUndoVersion7Bill = { QStringLiteral("DROP TRIGGER trgBillTotalsInsert"),
    QStringLiteral("DROP TRIGGER trgBillTotalsDelete"), QStringLiteral("DROP TRIGGER trgBillTotalsUpdate"),
    QStringLiteral("DROP TABLE BillTotals") };

// What the 7 -> 8 step adds to bill.db, undone: the indexes of one
// settlement state in ID order.
const QStringList kUndoVersion8Bill
    = { QStringLiteral("DROP INDEX idxBillPaid"), QStringLiteral("DROP INDEX idxBillCallerPaid") };

// Turns a file of the current structure back into one of version 1: the
// version mark lowered, the indexes of the 1 -> 2, 2 -> 3 and 7 -> 8 steps
// and what the 4 -> 5, 5 -> 6 and 6 -> 7 steps add gone.
void lowerToVersion1(DataDirFixture& fx, db::DbFile file)
{
    if (file == db::DbFile::Switch)
        execOnFile(fx.switchPath(),
            { QStringLiteral("UPDATE Variant SET Value = '1' WHERE CsIndex = 3"),
                QStringLiteral("DROP INDEX idxInsideExtCode"),
                QStringLiteral("DROP INDEX idxWakeRecordPort") });
    else
        execOnFile(fx.billPath(),
            QStringList { QStringLiteral("PRAGMA user_version = 0"),
                QStringLiteral("DROP INDEX idxBillStartTime"), QStringLiteral("DROP INDEX idxBillCaller"),
                QStringLiteral("DROP INDEX idxBillRecver"), QStringLiteral("DROP INDEX idxBillCallerStart"),
                QStringLiteral("DROP INDEX idxBillRecverStart"),
                QStringLiteral("DROP INDEX idxBillTypePaid") }
                + kUndoVersion5Bill + kUndoVersion6Bill + kUndoVersion7Bill + kUndoVersion8Bill);
}

QStringList dirEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A table of cases, each run over a data directory of its own made by
// writeFilledDir.
template <typename Case> class OverFilledDir : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(writeFilledDir(fx)); }

    DataDirFixture fx;
};

// The test name of a case: its own name.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

TEST(SchemaVersions, StepsRunWithoutGapsUpToTheCurrentVersion)
{
    int next = 1;
    for (const db::MigrationStep& step : db::migrationSteps()) {
        EXPECT_EQ(step.from, next) << step.what;
        next = step.from + 1;
    }
    EXPECT_EQ(next, db::kSchemaVersion);
}

struct UpgradeCase {
    const char* name;
    bool switchOld;
    bool billOld;
    bool billBackupTaken; // a bill.db.v1.bak from an earlier upgrade is there already
    test::OpenWay way = test::OpenWay::Together;
};

void PrintTo(const UpgradeCase& c, std::ostream* os)
{
    *os << c.name;
}

using Upgrade = OverFilledDir<UpgradeCase>;

TEST_P(Upgrade, CopiesTheOldFileThenUpgradesItKeepingEveryRow)
{
    const UpgradeCase& c = GetParam();
    const FileContent currentSwitch = readContent(fx.switchPath());
    const FileContent currentBill = readContent(fx.billPath());
    if (c.switchOld)
        lowerToVersion1(fx, db::DbFile::Switch);
    if (c.billOld)
        lowerToVersion1(fx, db::DbFile::Bill);
    const FileContent oldSwitch = readContent(fx.switchPath());
    const FileContent oldBill = readContent(fx.billPath());
    const QString earlierCopy = fx.billPath() + QStringLiteral(".v1.bak");
    if (c.billBackupTaken) {
        QFile f(earlierCopy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier copy");
    }

    {
        // The copies hold what the files hold: the owner's alone even under
        // the umask of a login shell.
        const test::ScopedUmask loginShell(022);
        ScriptedUiServices ui;
        db::DataBaseRelated dbs;
        ASSERT_EQ(test::openBoth(dbs, fx.dir(), ui, c.way), db::DataBaseRelated::OpenResult::Ok)
            << ui.texts().join(' ').toStdString();
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_TRUE(dbs.isBillOpen());
    }

    // Upgraded: exactly the content and marks of a file made new today.
    const FileContent upSwitch = readContent(fx.switchPath());
    const FileContent upBill = readContent(fx.billPath());
    EXPECT_EQ(upSwitch.rows, currentSwitch.rows);
    EXPECT_EQ(upSwitch.indexes, currentSwitch.indexes);
    EXPECT_EQ(upSwitch.variantVersion, QString::number(db::kSchemaVersion));
    EXPECT_EQ(upBill.rows, currentBill.rows);
    EXPECT_EQ(upBill.indexes, currentBill.indexes);
    EXPECT_EQ(upBill.userVersion, db::kSchemaVersion);

    // The copy beside each old file is that old file, rows and all.
    const QString switchCopy = fx.switchPath() + QStringLiteral(".v1.bak");
    EXPECT_EQ(QFileInfo::exists(switchCopy), c.switchOld);
    if (c.switchOld) {
        const FileContent copy = readContent(switchCopy);
        EXPECT_EQ(copy.rows, oldSwitch.rows);
        EXPECT_EQ(copy.indexes, oldSwitch.indexes);
        EXPECT_EQ(copy.variantVersion, QStringLiteral("1"));
    }
    const QString billCopy = c.billBackupTaken ? earlierCopy + QStringLiteral(".2") : earlierCopy;
    EXPECT_EQ(QFileInfo::exists(billCopy), c.billOld);
#ifdef Q_OS_UNIX
    for (const QString& copy : { switchCopy, billCopy }) {
        if (QFileInfo::exists(copy)) {
            EXPECT_EQ(test::modeOf(copy), 0600) << copy.toStdString();
        }
    }
#endif
    if (c.billOld) {
        const FileContent copy = readContent(billCopy);
        EXPECT_EQ(copy.rows, oldBill.rows);
        EXPECT_EQ(copy.indexes, oldBill.indexes);
        EXPECT_EQ(copy.userVersion, 0);
    }
    if (c.billBackupTaken) {
        EXPECT_EQ(fileBytes(earlierCopy), QByteArray("an earlier copy"))
            << "an earlier copy is never replaced";
    }

    // A second start finds nothing to upgrade and copies nothing more.
    const QStringList entries = dirEntries(fx.dir());
    {
        ScriptedUiServices ui;
        db::DataBaseRelated dbs;
        ASSERT_EQ(dbs.open(fx.dir(), ui), db::DataBaseRelated::OpenResult::Ok);
    }
    EXPECT_EQ(dirEntries(fx.dir()), entries);
}

INSTANTIATE_TEST_SUITE_P(SchemaVersions, Upgrade,
    ::testing::Values(UpgradeCase { "BothFiles", true, true, false },
        UpgradeCase { "SwitchDbOnly", true, false, false }, UpgradeCase { "BillDbOnly", false, true, false },
        UpgradeCase { "BillDbWithAnEarlierCopy", false, true, true },
        // The program's start: an older Switch.db is judged with bill.db
        // before the window; an older bill.db alone is upgraded after it.
        UpgradeCase { "BothFilesSwitchThenBill", true, true, false, test::OpenWay::SwitchThenBill },
        UpgradeCase { "SwitchDbOnlySwitchThenBill", true, false, false, test::OpenWay::SwitchThenBill },
        UpgradeCase { "BillDbOnlySwitchThenBill", false, true, false, test::OpenWay::SwitchThenBill }),
    caseName<UpgradeCase>);

TEST(SchemaVersions, FailedUpgradeChangesNothing)
{
    DataDirFixture fx;
    ASSERT_NO_FATAL_FAILURE(writeFilledDir(fx));
    lowerToVersion1(fx, db::DbFile::Bill);
    // A table holding the name of an index the step creates makes it fail
    // after the step's first statement has run.
    execOnFile(fx.billPath(), { QStringLiteral("CREATE TABLE idxBillCaller (x)") });
    const QByteArray bill = fileBytes(fx.billPath());

    ScriptedUiServices ui;
    db::DataBaseRelated dbs;
    EXPECT_EQ(dbs.open(fx.dir(), ui), db::DataBaseRelated::OpenResult::Failed);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(ui.messages[0].text.startsWith(
        QStringLiteral("bill.db从版本1升级到版本%1失败：").arg(db::kSchemaVersion)))
        << ui.messages[0].text.toStdString();
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("idxBillCaller")));
    EXPECT_EQ(fileBytes(fx.billPath()), bill);
    EXPECT_TRUE(readContent(fx.billPath()).indexes.isEmpty()) << "no index of the step stays behind";
    EXPECT_FALSE(dbs.isOpen());
}

// A bill.db of version 4 told a repeat by its last serial alone. Upgraded,
// that serial enters the repeat window without content (a ticket whose
// acknowledgement was lost before the upgrade is still told by it), a serial
// that is none of the exchange's does not, and the bad lines it holds stay
// as they are, each counted once.
TEST(SchemaVersions, AVersion4BillDbGetsTheRepeatWindowSeededWithItsLastSerial)
{
    struct Case {
        const char* name;
        const char* lastSerial; // TicketState row 1; nullptr: none
        QStringList window;     // RecentTicket afterwards
    };
    const std::vector<Case> cases = {
        { "a ticket's serial", "3A", { QStringLiteral("3A||") } },
        { "a noise line's serial", "Z?", {} },
        { "no serial yet", nullptr, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataDirFixture fx;
        fx.writeBoth();
        QStringList lower = kUndoVersion6Bill + kUndoVersion5Bill;
        lower << QStringLiteral("PRAGMA user_version = 4")
              << QStringLiteral(
                     "INSERT INTO BadTicket (ReceivedAt, Line, Reason) VALUES "
                     "('2024-03-06 12:02:00', 'CC65ZZ', 'noise'), ('2024-03-06 12:02:01', 'CC65ZZ', "
                     "'noise')");
        if (c.lastSerial)
            lower << QStringLiteral("INSERT INTO TicketState (CsIndex, Value) VALUES (1, '%1')")
                         .arg(QString::fromLatin1(c.lastSerial));
        execOnFile(fx.billPath(), lower);
        execOnFile(fx.switchPath(), { QStringLiteral("UPDATE Variant SET Value = '4' WHERE CsIndex = 3") });

        ScriptedUiServices ui;
        {
            db::DataBaseRelated dbs;
            ASSERT_EQ(dbs.open(fx.dir(), ui), db::DataBaseRelated::OpenResult::Ok)
                << ui.texts().join(' ').toStdString();
        }
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(fx.billPath() + QStringLiteral(".v4.bak")));
        const FileContent up = readContent(fx.billPath());
        EXPECT_EQ(up.userVersion, db::kSchemaVersion);
        EXPECT_TRUE(up.indexes.contains(QStringLiteral("idxBadTicketLine")));
        QStringList window;
        for (const QString& row : up.rows.filter(QRegularExpression(QStringLiteral("^RecentTicket:")))) {
            window << row.section(QLatin1Char(':'), 1)
                          .replace(QStringLiteral("Seq=1,Serial="), QString())
                          .replace(QStringLiteral(",Content="), QStringLiteral("|"))
                          .replace(QStringLiteral(",BillID="), QStringLiteral("|"));
        }
        EXPECT_EQ(window, c.window);
        EXPECT_EQ(up.rows.filter(QRegularExpression(QStringLiteral("^BadTicket:"))),
            (QStringList { QStringLiteral("BadTicket:ID=1,ReceivedAt=2024-03-06 12:02:00,Line=CC65ZZ,"
                                          "Reason=noise,Count=1,LastReceivedAt="),
                QStringLiteral("BadTicket:ID=2,ReceivedAt=2024-03-06 12:02:01,Line=CC65ZZ,Reason=noise,"
                               "Count=1,LastReceivedAt=") }));
    }
}

// A bill.db of version 5 gets an empty Alert table, its tickets and the
// repeat window kept; a second start upgrades nothing.
TEST(SchemaVersions, AVersion5BillDbGetsAnEmptyAlertTableKeepingEveryRow)
{
    DataDirFixture fx;
    ASSERT_NO_FATAL_FAILURE(writeFilledDir(fx));
    const FileContent current = readContent(fx.billPath());
    execOnFile(fx.billPath(), kUndoVersion6Bill + QStringList { QStringLiteral("PRAGMA user_version = 5") });
    execOnFile(fx.switchPath(), { QStringLiteral("UPDATE Variant SET Value = '5' WHERE CsIndex = 3") });

    ScriptedUiServices ui;
    {
        db::DataBaseRelated dbs;
        ASSERT_EQ(dbs.open(fx.dir(), ui), db::DataBaseRelated::OpenResult::Ok)
            << ui.texts().join(' ').toStdString();
        QSqlQuery q(dbs.billDb());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Alert")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        // The columns a new installation's table has, in its order.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT name FROM pragma_table_info('Alert')")));
        QStringList columns;
        while (q.next())
            columns << q.value(0).toString();
        EXPECT_EQ(columns, db::columnNames(*db::findTable(QStringLiteral("Alert"))));
    }
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(fx.billPath() + QStringLiteral(".v5.bak")));
    EXPECT_TRUE(QFileInfo::exists(fx.switchPath() + QStringLiteral(".v5.bak")));
    const FileContent up = readContent(fx.billPath());
    EXPECT_EQ(up.userVersion, db::kSchemaVersion);
    EXPECT_EQ(up.rows, current.rows);
    EXPECT_EQ(up.indexes, current.indexes);
}

// A bill.db of version 7 gets the indexes of one settlement state, both
// files copied first, every row kept; the list's first rows of one state
// are then read from them.
TEST(SchemaVersions, AVersion7BillDbGetsTheSettlementIndexesKeepingEveryRow)
{
    DataDirFixture fx;
    ASSERT_NO_FATAL_FAILURE(writeFilledDir(fx));
    execOnFile(fx.billPath(),
        { QStringLiteral("INSERT INTO Bill (Caller, TShCls, StartTime, TimeLen, Total, Paid) VALUES "
                         "('8001', 5, '2024-03-07 09:00:00', 60, 2000, 1), "
                         "('8003', 2, '2024-03-07 09:05:00', 120, 4000, 1)") });
    const FileContent current = readContent(fx.billPath());
    execOnFile(fx.billPath(), kUndoVersion8Bill + QStringList { QStringLiteral("PRAGMA user_version = 7") });
    execOnFile(fx.switchPath(), { QStringLiteral("UPDATE Variant SET Value = '7' WHERE CsIndex = 3") });
    ASSERT_FALSE(readContent(fx.billPath()).indexes.contains(QStringLiteral("idxBillPaid")));

    ScriptedUiServices ui;
    {
        db::DataBaseRelated dbs;
        ASSERT_EQ(dbs.open(fx.dir(), ui), db::DataBaseRelated::OpenResult::Ok)
            << ui.texts().join(' ').toStdString();
        const struct {
            const char* sql;
            const char* index;
        } plans[] = {
            { "SELECT ID FROM Bill INDEXED BY idxBillPaid WHERE ID BETWEEN 1 AND 9 AND (TShCls=5) AND "
              "(Paid=0) ORDER BY ID LIMIT 128",
                "idxBillPaid (Paid=? AND rowid>? AND rowid<?)" },
            { "SELECT ID FROM Bill WHERE ID BETWEEN 1 AND 9 AND Caller = '8001' AND (TShCls=5) AND (Paid=0) "
              "ORDER BY ID LIMIT 128",
                "idxBillCallerPaid (Caller=? AND Paid=? AND rowid>? AND rowid<?)" },
        };
        for (const auto& p : plans) {
            QSqlQuery q(dbs.billDb());
            ASSERT_TRUE(q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromUtf8(p.sql)))
                << q.lastError().text().toStdString();
            QStringList steps;
            while (q.next())
                steps << q.value(3).toString();
            EXPECT_EQ(steps,
                QStringList { QStringLiteral("SEARCH Bill USING INDEX ") + QString::fromUtf8(p.index) })
                << p.sql;
        }
    }
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(fx.billPath() + QStringLiteral(".v7.bak")));
    EXPECT_TRUE(QFileInfo::exists(fx.switchPath() + QStringLiteral(".v7.bak")));
    const FileContent up = readContent(fx.billPath());
    EXPECT_EQ(up.userVersion, db::kSchemaVersion);
    EXPECT_EQ(up.rows, current.rows);
    EXPECT_EQ(up.rows.filter(QRegularExpression(QStringLiteral("^Bill:"))).size(), 4);
    EXPECT_EQ(up.indexes, current.indexes);
}

// The check an upgrade ends with (nothing committed unless it is empty):
// every index a new file has, named when missing.
TEST(SchemaVersions, MissingIndexesNamesEveryIndexAFileLacks)
{
    DataDirFixture fx;
    fx.writeBoth();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("indexcheck"));
    db.setDatabaseName(fx.billPath());
    ASSERT_TRUE(db.open());
    QString error;
    const auto none = db::missingIndexes(db, db::DbFile::Bill, error);
    ASSERT_TRUE(none.has_value()) << error.toStdString();
    EXPECT_EQ(*none, QStringList());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("DROP INDEX idxBillCallerPaid")));
    const auto one = db::missingIndexes(db, db::DbFile::Bill, error);
    ASSERT_TRUE(one.has_value()) << error.toStdString();
    EXPECT_EQ(*one, QStringList { QStringLiteral("idxBillCallerPaid") });
    q.finish();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("indexcheck"));
}

// --- refusals: nothing written -------------------------------------------

const QString kNewerSwitch = QStringLiteral(
    "Switch.db的数据库版本（%1）比本程序支持的版本（%2）新，请安装新版本的程序。数据库未作任何改动，现在将"
    "退出程序运行！\nSwitch.db has schema version %1, newer than version %2 that this program knows. "
    "Install the newer program; the database was not changed.");

QString newerText(const char* file, int version)
{
    QString t = kNewerSwitch;
    t.replace(QStringLiteral("Switch.db"), QString::fromLatin1(file));
    return t.arg(version).arg(db::kSchemaVersion);
}

QString damagedText(const char* file, const char* missing)
{
    return QStringLiteral("%1已损坏，缺少表或列：%2。请从备份恢复或重新完整安装程序。数据库未作任何改动，现在"
                          "将退出程序运行！\n%1 is damaged; missing tables or columns: %2. Restore it from a "
                          "backup or reinstall; the database was not changed.")
        .arg(QString::fromLatin1(file), QString::fromLatin1(missing));
}

struct RefusalCase {
    const char* name;
    std::function<void(DataDirFixture&)> prepare; // after a data directory of the current structure
    QString text;
    MsgIcon icon = MsgIcon::Critical;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

using Refusal = OverFilledDir<RefusalCase>;

TEST_P(Refusal, IsToldAndLeavesBothFilesAsTheyWere)
{
    const RefusalCase& c = GetParam();
    c.prepare(fx);
    const QByteArray sw = fileBytes(fx.switchPath());
    const QByteArray bill = fileBytes(fx.billPath());
    const QStringList entries = dirEntries(fx.dir());

    // The same files, refused alike both ways (they are left as they were).
    for (const test::OpenWay way : { test::OpenWay::Together, test::OpenWay::SwitchThenBill }) {
        SCOPED_TRACE(test::openWayName(way));
        {
            ScriptedUiServices ui;
            db::DataBaseRelated dbs;
            test::expectRefused(dbs, fx.dir(), ui, way);
            ASSERT_EQ(ui.messages.size(), 1);
            EXPECT_EQ(ui.messages[0].icon, c.icon);
            EXPECT_EQ(ui.messages[0].text, c.text);
        }
        EXPECT_EQ(fileBytes(fx.switchPath()), sw);
        EXPECT_EQ(fileBytes(fx.billPath()), bill);
        EXPECT_EQ(dirEntries(fx.dir()), entries) << "no copy, no journal left beside the files";
    }
}

INSTANTIATE_TEST_SUITE_P(SchemaVersions, Refusal,
    ::testing::Values(RefusalCase { "NewerSwitchDb",
                          [](DataDirFixture& fx) {
                              execOnFile(fx.switchPath(),
                                  { QStringLiteral("UPDATE Variant SET Value = '%1' WHERE CsIndex = 3")
                                          .arg(db::kSchemaVersion + 1) });
                          },
                          newerText("Switch.db", db::kSchemaVersion + 1) },
        RefusalCase { "NewerBillDb",
            [](DataDirFixture& fx) {
                execOnFile(fx.billPath(), { QStringLiteral("PRAGMA user_version = 40") });
            },
            newerText("bill.db", 40) },
        // A bill.db the program has run on is in WAL mode.
        RefusalCase { "NewerBillDbInWalMode",
            [](DataDirFixture& fx) {
                execOnFile(fx.billPath(),
                    { QStringLiteral("PRAGMA journal_mode=WAL"),
                        QStringLiteral("PRAGMA user_version = 40") });
            },
            newerText("bill.db", 40) },
        // Newer wins over older: the older file is not upgraded either.
        RefusalCase { "NewerBillDbBesideAnOlderSwitchDb",
            [](DataDirFixture& fx) {
                lowerToVersion1(fx, db::DbFile::Switch);
                execOnFile(fx.billPath(), { QStringLiteral("PRAGMA user_version = 40") });
            },
            newerText("bill.db", 40) },
        RefusalCase { "BillDbWithoutBill",
            [](DataDirFixture& fx) { execOnFile(fx.billPath(), { QStringLiteral("DROP TABLE Bill") }); },
            damagedText("bill.db", "Bill") },
        RefusalCase { "BillDbWithoutTicketState",
            [](DataDirFixture& fx) {
                execOnFile(fx.billPath(), { QStringLiteral("DROP TABLE TicketState") });
            },
            damagedText("bill.db", "TicketState") },
        RefusalCase { "BillDbWithoutBadTicket",
            [](DataDirFixture& fx) { execOnFile(fx.billPath(), { QStringLiteral("DROP TABLE BadTicket") }); },
            damagedText("bill.db", "BadTicket") },
        RefusalCase { "BillWithOtherColumns",
            [](DataDirFixture& fx) {
                execOnFile(fx.billPath(),
                    { QStringLiteral("DROP TABLE Bill"),
                        QStringLiteral("CREATE TABLE Bill (ID INTEGER PRIMARY KEY, Caller TEXT, Called TEXT, "
                                       "Begin TEXT, TimeLen INTEGER, Fee INTEGER, Paid INTEGER)") });
            },
            damagedText("bill.db",
                "Bill.Acc, Bill.Recver, Bill.Dest, Bill.TShCls, Bill.StartTime, Bill.Inf, "
                "Bill.Feeratio, Bill.Total") },
        RefusalCase { "BillDbWithoutAnyTable",
            [](DataDirFixture& fx) {
                QFile::remove(fx.billPath());
                execOnFile(fx.billPath(), { QStringLiteral("PRAGMA user_version = 2") });
            },
            damagedText("bill.db", "Bill, BadTicket, TicketState") },
        // Missing parts of both files: the parameter database is told first.
        RefusalCase { "SwitchDbWithoutInsideExtAndDestColumn",
            [](DataDirFixture& fx) {
                execOnFile(fx.switchPath(),
                    { QStringLiteral("DROP TABLE InsideExt"),
                        QStringLiteral("ALTER TABLE Dest DROP COLUMN csType") });
                execOnFile(fx.billPath(), { QStringLiteral("DROP TABLE Bill") });
            },
            damagedText("Switch.db", "InsideExt, Dest.csType") },
        // The parameter database holds an installation's rows; an empty one
        // cannot be made afresh here and is too old for any upgrade.
        RefusalCase { "EmptySwitchDb",
            [](DataDirFixture& fx) {
                QFile f(fx.switchPath());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            },
            QStringLiteral("数据库版本太低，请重新完整安装程序，现在将退出程序运行！") }),
    caseName<RefusalCase>);

TEST(SchemaVersions, EmptyBillDbGetsTheStructureOfANewInstallation)
{
    for (const test::OpenWay way : { test::OpenWay::Together, test::OpenWay::SwitchThenBill }) {
        SCOPED_TRACE(test::openWayName(way));
        DataDirFixture fx;
        ASSERT_NO_FATAL_FAILURE(writeFilledDir(fx));
        const QByteArray sw = fileBytes(fx.switchPath());
        {
            QFile f(fx.billPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        DataDirFixture fresh;
        fresh.writeBoth();

        {
            ScriptedUiServices ui;
            db::DataBaseRelated dbs;
            ASSERT_EQ(test::openBoth(dbs, fx.dir(), ui, way), db::DataBaseRelated::OpenResult::Ok)
                << ui.texts().join(' ').toStdString();
            EXPECT_TRUE(ui.messages.isEmpty());
            QSqlQuery q(dbs.billDb());
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
            ASSERT_TRUE(db::insertRow(dbs.billDb(), QStringLiteral("Bill"), { { "Caller", "8001" } }));
        }
        const FileContent made = readContent(fx.billPath());
        EXPECT_EQ(made.indexes, readContent(fresh.billPath()).indexes);
        EXPECT_EQ(made.userVersion, db::kSchemaVersion);
        // The ticket, and its group in the kept totals.
        EXPECT_EQ(made.rows.filter(QRegularExpression(QStringLiteral("^Bill:"))).size(), 1);
        EXPECT_EQ(made.rows.filter(QRegularExpression(QStringLiteral("^BillTotals:.*Count=1"))).size(), 1);
        EXPECT_EQ(made.rows.size(), 2);
        EXPECT_EQ(fileBytes(fx.switchPath()), sw);
        EXPECT_FALSE(QFileInfo::exists(fx.billPath() + QStringLiteral(".v1.bak")));
    }
}

// A refused bill.db ends the start before the link to the exchange exists:
// the window has shown (Switch.db alone was read before it), and bill.db's
// connection is gone.
TEST(SchemaVersions, RefusedDatabaseStopsTheSessionBeforeTheLink)
{
    struct Case {
        const char* name;
        std::function<void(DataDirFixture&)> prepare;
    };
    const std::vector<Case> cases = {
        { "newer bill.db",
            [](DataDirFixture& fx) {
                execOnFile(fx.billPath(), { QStringLiteral("PRAGMA user_version = 40") });
            } },
        { "damaged bill.db",
            [](DataDirFixture& fx) {
                execOnFile(fx.billPath(), { QStringLiteral("DROP TABLE TicketState") });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataDirFixture fx;
        ASSERT_NO_FATAL_FAILURE(writeFilledDir(fx));
        c.prepare(fx);
        const QByteArray sw = fileBytes(fx.switchPath());
        const QByteArray bill = fileBytes(fx.billPath());

        ScriptedUiServices ui;
        ManualClock clock;
        {
            Session session(fx.dir(), ui, clock);
            ASSERT_TRUE(session.startBeforeWindow());
            EXPECT_FALSE(session.startTickets());
            EXPECT_EQ(session.link().transport(), nullptr) << "the link was started";
            EXPECT_EQ(session.tickets(), nullptr);
            EXPECT_FALSE(session.databases().isBillOpen());
            EXPECT_FALSE(QSqlDatabase::contains(session.databases().billConnectionName()));
        }
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
        EXPECT_EQ(fileBytes(fx.switchPath()), sw);
        EXPECT_EQ(fileBytes(fx.billPath()), bill);
    }
}

// The program's start in two steps: before the window nothing reads
// bill.db, and nothing is received; after it the tickets are taken.
TEST(SchemaVersions, BeforeTheWindowTheSessionLeavesBillDbAlone)
{
    DataDirFixture fx;
    ASSERT_NO_FATAL_FAILURE(writeFilledDir(fx));
    const QByteArray bill = fileBytes(fx.billPath());
    ScriptedUiServices ui;
    ManualClock clock;
    Session session(fx.dir(), ui, clock);
    int ready = 0;
    QObject::connect(&session, &Session::ticketsReady, [&] { ++ready; });

    // bill.db made unreadable meanwhile is not noticed before the window.
    QFile::rename(fx.billPath(), fx.billPath() + QStringLiteral(".aside"));
    {
        QFile garbage(fx.billPath());
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
    }
    ASSERT_TRUE(session.startBeforeWindow()) << ui.texts().join(' ').toStdString();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(session.databases().isOpen());
    EXPECT_FALSE(session.databases().isBillOpen());
    EXPECT_FALSE(session.databases().billDb().isValid());
    EXPECT_EQ(session.tickets(), nullptr);
    EXPECT_EQ(session.alerts(), nullptr);
    EXPECT_EQ(session.keptTotalsCheck(), nullptr);
    EXPECT_EQ(session.link().transport(), nullptr) << "nothing may be received before the tickets are taken";
    EXPECT_NE(session.paramEditor(), nullptr);
    EXPECT_NE(session.forwarder(), nullptr);
    EXPECT_FALSE(session.ticketsStarted());

    // Put back, bill.db is opened after the window, once.
    ASSERT_TRUE(QFile::remove(fx.billPath()));
    ASSERT_TRUE(QFile::rename(fx.billPath() + QStringLiteral(".aside"), fx.billPath()));
    ASSERT_TRUE(session.startTickets()) << ui.texts().join(' ').toStdString();
    EXPECT_TRUE(session.databases().isBillOpen());
    EXPECT_NE(session.tickets(), nullptr);
    EXPECT_NE(session.alerts(), nullptr);
    EXPECT_NE(session.link().transport(), nullptr);
    EXPECT_TRUE(session.startTickets());
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(ui.messages.isEmpty());
}

} // namespace
