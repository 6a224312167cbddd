/*
 * Runs backup, restore and compaction on real SQLite files in a temporary data directory, and
 * checks the proposed file names and the access code as well. A typical test writes both live
 * databases, brings a file into a certain state, makes one engine call and then compares status,
 * bytes, rows and leftover files. The fault hook is the way into a running operation: the engine
 * calls it at its steps, a returned result ends the operation with that result, and an empty
 * return lets it go on. Bytes to compare are taken after the fixtures are written and before the
 * engine is called, an order the tests depend on.
 */
#include "BackupTestSupport.h"
#include "FileModes.h"
#include "ScriptedUiServices.h"
#include "app/InstanceGuard.h"
#include "backup/BackupAccessCode.h"
#include "backup/BackupEngine.h"
#include "db/DataBaseRelated.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <functional>
#include <map>
#include <memory>

using namespace quorvel;
using namespace quorvel::backup;
using namespace quorvel::test;
using Status = BackupResult::Status;

namespace {

// Comparing the count makes a short write a failure. The file is closed on return, so the bytes
// are on disk for whoever opens the path next.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A bill database outside the data directory whose write-ahead log holds
// count tickets no checkpoint has moved into the main file yet. The writer
// stays open as long as the returned connection lives.
std::unique_ptr<TestConnection> openWithUncheckpointedTickets(
    const QString& path, const QString& prefix, int count)
{
    // The caller has to keep the returned connection while it looks at or copies the -wal file:
    // when the last connection closes, SQLite moves the log into the main file and deletes it.
    auto c = std::make_unique<TestConnection>(path);
    EXPECT_TRUE(c->ok());
    // Folds in whatever the log holds so far and cuts it to zero length, so that afterwards it
    // holds the new tickets and nothing older.
    EXPECT_TRUE(c->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    // SQLite would otherwise checkpoint by itself once the log has grown to about 1000 pages, and
    // the new tickets would reach the main file. The setting belongs to this connection, so it is
    // made before the rows are added.
    EXPECT_TRUE(c->exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
    EXPECT_TRUE(c->addTickets(prefix, count));
    return c;
}

} // namespace

// A one-digit month and day check the zero padding. The two prefixes also differ in their first
// letter, a capital for tickets and a small one for parameters.
TEST(BackupNames, ProposedNameIsKindPrefixAndTheDay)
{
    struct Case {
        DatabaseKind kind;
        QDate day;
        const char* expected;
    } cases[] = {
        { DatabaseKind::Bill, QDate(2024, 3, 5), "Bill-20240305.db" },
        { DatabaseKind::Switch, QDate(2024, 3, 5), "switch-20240305.db" },
        { DatabaseKind::Bill, QDate(1999, 12, 31), "Bill-19991231.db" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(proposedBackupName(c.kind, c.day), QString::fromUtf8(c.expected));
}

TEST(BackupAccessCode, ShippedCodeUnlessTheDataDirectorySetsAnother)
{
    QTemporaryDir dir;
    const QString shipped = QStringLiteral("507914268830152947");
    // The directory is still empty here, so this is the answer without a backup.ini.
    EXPECT_EQ(backupAccessCode(dir.path()), shipped);

    // An ini value that does not qualify is passed over in favour of the shipped code. The value
    // ending in x has the full 18 characters, so a check of the length alone would let it through;
    // the digits have to be checked too.
    struct Case {
        const char* iniValue;
        const char* expected;
    } cases[] = {
        { "123456789012345678", "123456789012345678" },
        { "12345", "507914268830152947" },              // not 18 digits
        { "12345678901234567x", "507914268830152947" }, // not decimal
        { "", "507914268830152947" },
    };
    for (const Case& c : cases) {
        {
            // The block ends the QSettings object, whose destructor writes the value to disk;
            // without it backupAccessCode could read the directory before the value is there.
            QSettings ini(QDir(dir.path()).filePath(QStringLiteral("backup.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("BackupAccessCode"), QString::fromUtf8(c.iniValue));
        }
        EXPECT_EQ(backupAccessCode(dir.path()), QString::fromUtf8(c.expected)) << c.iniValue;
    }

    // Without the ini the shipped code applies again, and the lines below are near misses of that
    // code.
    QFile::remove(QDir(dir.path()).filePath(QStringLiteral("backup.ini")));
    // The comparison is exact: an empty line, a space before or after, one digit too many and one
    // too few are refused, so input is neither trimmed nor matched by its beginning.
    const QStringList wrongLines { QString(), shipped + QLatin1Char(' '), shipped + QLatin1Char('0'),
        QLatin1Char(' ') + shipped, shipped.left(17) };
    for (const QString& wrong : wrongLines)
        EXPECT_FALSE(isAccessCode(wrong, dir.path())) << qPrintable(wrong);
    EXPECT_TRUE(isAccessCode(shipped, dir.path()));
}

TEST(BackupEngine, BackupHoldsTicketsStillInTheWriteAheadLog)
{
    BackupDirs d;
    d.writeBoth(3);
    const auto writer = openWithUncheckpointedTickets(d.billPath(), QStringLiteral("7"), 1000);
    // Guards the premise: with an empty log the plain copy and the backup would hold the same
    // tickets and the test would show nothing.
    ASSERT_GT(QFileInfo(d.billPath() + QStringLiteral("-wal")).size(), 0);

    // The main file alone lacks them: a plain copy of it would lose the 1000.
    ASSERT_TRUE(QFile::copy(d.billPath(), d.file(QStringLiteral("plain-copy.db"))));
    EXPECT_EQ(ticketCount(d.file(QStringLiteral("plain-copy.db"))), 3);

    BackupEngine engine(d.data);
    const QString target = d.file(QStringLiteral("Bill-20240305.db"));
    // The writer is still open here, so the backup has to read through SQLite, which joins the log
    // to the main file.
    const BackupResult r = engine.backup(DatabaseKind::Bill, target);
    ASSERT_TRUE(r.ok()) << qPrintable(r.failureText());
    // 3 tickets from the main file and 1000 from the log. The next query counts the logged ones by
    // their prefix 7; the first three begin with 8.
    EXPECT_EQ(ticketCount(target), 1003);
    EXPECT_EQ(valueIn(target, QStringLiteral("SELECT count(*) FROM Bill WHERE Caller LIKE '7%'")),
        QStringLiteral("1000"));
    // The backup has to be complete as a single file, since whoever moves it elsewhere takes just
    // that one along.
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
}

TEST(BackupEngine, BackupReplacesAnExistingFileAndCopiesTheParameterDatabase)
{
    BackupDirs d;
    d.writeBoth();
    const QString target = d.file(QStringLiteral("switch-20240305.db"));
    // The older file is plain text and no database, so the backup succeeds only if it replaces the
    // file as a whole instead of opening it and writing into it.
    ASSERT_TRUE(writeFile(target, "an older backup"));
    BackupEngine engine(d.data);
    ASSERT_TRUE(engine.backup(DatabaseKind::Switch, target).ok());
    EXPECT_EQ(valueIn(target, QStringLiteral("SELECT CsCode FROM InsideExt WHERE CsIndex = 1")),
        QStringLiteral("8001"));
}

TEST(BackupEngine, RestoreRefusalsAndFailuresLeaveBothLiveFilesAsTheyWere)
{
    BackupDirs d;
    d.writeBoth();
    // Both of these are sound databases, so a refusal in the other slot rests on their kind alone.
    writeDatabase(d.file(QStringLiteral("params.db")), db::DbFile::Switch);
    writeDatabase(d.file(QStringLiteral("tickets.db")), db::DbFile::Bill, 2);
    ASSERT_TRUE(writeFile(d.file(QStringLiteral("notes.db")), QByteArray(4096, 'x')));
    // Backups the program's start would refuse: of a later program, or
    // lacking a table or column of their version.
    const int newer = db::kSchemaVersion + 1;
    // Makes a parameter database and applies one statement to it. The connection closes as the
    // lambda returns, so the caller gets the path of a finished file.
    auto variant = [&](const char* name, const QString& statement) {
        const QString path = d.file(QString::fromLatin1(name));
        writeDatabase(path, db::DbFile::Switch);
        TestConnection c(path);
        EXPECT_TRUE(c.exec(statement));
        return path;
    };
    // The same for a ticket database with 4 tickets. Closing the connection also folds the log in,
    // so the change is in the main file that the engine is given.
    auto ticketVariant = [&](const char* name, const QString& statement) {
        const QString path = d.file(QString::fromLatin1(name));
        writeDatabase(path, db::DbFile::Bill, 4);
        TestConnection c(path);
        EXPECT_TRUE(c.exec(statement));
        return path;
    };
    // One above the version this program supports, the smallest step that has to be refused.
    const QString newerSwitch = variant(
        "newer-switch.db", QStringLiteral("UPDATE Variant SET Value = '%1' WHERE CsIndex = 3").arg(newer));
    const QString unmarkedSwitch
        = variant("unmarked-switch.db", QStringLiteral("DELETE FROM Variant WHERE CsIndex = 3"));
    // The version mark stays as it was, so this damage can be found only by comparing tables and
    // columns, and the message is expected to name the missing one as table and column.
    const QString damagedSwitch
        = variant("damaged-switch.db", QStringLiteral("ALTER TABLE Dest DROP COLUMN csType"));
    // The version of a ticket database is SQLite's user_version, kept in the file itself; the
    // message expected below repeats this 40.
    const QString newerBill = ticketVariant("newer-bill.db", QStringLiteral("PRAGMA user_version = 40"));
    const QString damagedBill = ticketVariant("damaged-bill.db", QStringLiteral("DROP TABLE TicketState"));
    // Of the first version, with a table of the name of an index its
    // upgrade creates: the upgrade fails, as it would at start.
    const QString stuckBill = ticketVariant("stuck-bill.db", QStringLiteral("SELECT 1"));
    // Has to come before the table is created: it drops the index idxBillCaller and so frees the
    // name. SELECT 1 above changes nothing and just satisfies the helper.
    lowerToVersion1(stuckBill, db::DbFile::Bill);
    {
        TestConnection c(stuckBill);
        // Tables and indexes share one set of names in SQLite, so the CREATE INDEX of the upgrade
        // cannot succeed while this table exists.
        EXPECT_TRUE(c.exec(QStringLiteral("CREATE TABLE idxBillCaller (x)")));
    }
    // Taken once, before the first case. The bytes are compared after each case, so the first one
    // that alters a live file is the one reported.
    const QByteArray switchBefore = fileBytes(d.switchPath());
    const QByteArray billBefore = fileBytes(d.billPath());

    struct Case {
        const char* name;
        DatabaseKind kind;
        QString source;
        Status status;
        // Compared for Failed alone, where it is SQLite's number; the refusals decided by the
        // engine carry 0 in this table.
        int number;
        QString description = {}; // Unusable: what the tool says
    } cases[] = {
        { "live file itself", DatabaseKind::Bill, d.billPath(), Status::LiveFile, 0 },
        { "live file in capitals", DatabaseKind::Bill, d.inData(QStringLiteral("BILL.DB")), Status::LiveFile,
            0 },
        { "live file by a detour", DatabaseKind::Switch, d.data + QStringLiteral("/../data/switch.DB"),
            Status::LiveFile, 0 },
        { "parameter database in the ticket slot", DatabaseKind::Bill, d.file(QStringLiteral("params.db")),
            Status::WrongKind, 0 },
        { "ticket database in the parameter slot", DatabaseKind::Switch, d.file(QStringLiteral("tickets.db")),
            Status::WrongKind, 0 },
        { "not a database", DatabaseKind::Bill, d.file(QStringLiteral("notes.db")), Status::Failed, 26 },
        { "vanished file", DatabaseKind::Switch, d.file(QStringLiteral("gone.db")), Status::Failed, 14 },
        { "parameter database of a later program", DatabaseKind::Switch, newerSwitch, Status::Unusable, 0,
            QStringLiteral("选定的参数数据库的版本（%1）比本程序支持的版本（%"
                           "2）新，不能恢复。当前的参数数据库未作任何改动。")
                .arg(newer)
                .arg(db::kSchemaVersion) },
        { "ticket database of a later program", DatabaseKind::Bill, newerBill, Status::Unusable, 0,
            QStringLiteral("选定的话单数据库的版本（40）比本程序支持的版本（%"
                           "1）新，不能恢复。当前的话单数据库未作任何改动。")
                .arg(db::kSchemaVersion) },
        { "parameter database without a version mark", DatabaseKind::Switch, unmarkedSwitch, Status::Unusable,
            0,
            QStringLiteral(
                "选定的参数数据库没有有效的版本记录，版本太低，不能恢复。当前的参数数据库未作任何改动。") },
        { "parameter database lacking a column", DatabaseKind::Switch, damagedSwitch, Status::Unusable, 0,
            QStringLiteral("选定的参数数据库已损坏，缺少表或列：Dest."
                           "csType，不能恢复。当前的参数数据库未作任何改动。") },
        { "ticket database lacking a table", DatabaseKind::Bill, damagedBill, Status::Unusable, 0,
            QStringLiteral("选定的话单数据库已损坏，缺少表或列：TicketState，不能恢复。当前的话单数据库未作任"
                           "何改动。") },
        { "ticket database of an older version that cannot be upgraded", DatabaseKind::Bill, stuckBill,
            Status::Unusable, 0,
            QStringLiteral("选定的话单数据库从版本1升级到版本%1失败：").arg(db::kSchemaVersion) },
    };
    BackupEngine engine(d.data);
    // One engine serves all the cases, so a refusal that left a lock or a file behind would show
    // up in the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray chosenBefore = fileBytes(c.source);
        const BackupResult r = engine.restore(c.kind, c.source);
        // On a case-sensitive file system there is no BILL.DB, and yet it has to count as the live
        // file and not as a missing one. The path data/../data/switch.DB asks for the same after
        // the detour is resolved.
        EXPECT_EQ(r.status, c.status);
        if (c.status == Status::Unusable) {
            // A check of the beginning is enough for the failed upgrade, whose expected text stops
            // at the colon because SQLite's own words follow. The end of the message is the same
            // for both kinds except for the name of the database.
            EXPECT_TRUE(r.description.startsWith(c.description)) << qPrintable(r.description);
            EXPECT_TRUE(r.description.endsWith(
                QStringLiteral("，不能恢复。当前的%1未作任何改动。").arg(kindTexts(c.kind).name)))
                << qPrintable(r.description);
            // Trying an upgrade means writing, so this shows that it is tried on a copy and not on
            // the file the user picked.
            EXPECT_EQ(fileBytes(c.source), chosenBefore) << "the chosen file is only read";
        }
        if (c.status == Status::Failed) {
            // SQLite's extended result codes keep the primary code in the low byte: 270 & 0xff is
            // 14. The mask accepts either form.
            EXPECT_EQ(r.number & 0xff, c.number) << qPrintable(r.failureText());
            EXPECT_FALSE(r.description.isEmpty());
            EXPECT_TRUE(r.failureText().endsWith(QString::number(r.number)));
        }
        // Both live files are compared whichever kind was asked for, so a mix-up of the two paths
        // would be noticed.
        EXPECT_EQ(fileBytes(d.switchPath()), switchBefore);
        EXPECT_EQ(fileBytes(d.billPath()), billBefore);
        EXPECT_FALSE(QFile::exists(d.billPath() + QStringLiteral(".restoring")));
        EXPECT_FALSE(QFile::exists(d.switchPath() + QStringLiteral(".restoring")));
    }
}

TEST(BackupEngine, AFailureHalfWayLeavesTheDestinationByteForByteAndNoTemporaryFile)
{
    // One row per operation and step. The paths depend on a BackupDirs that is made anew for each
    // case, so they are given as functions and not as strings.
    struct Case {
        const char* name;
        BackupEngine::Step step;
        std::function<BackupResult(BackupEngine&, BackupDirs&)> run;
        // The lambdas for this member and the next name QString as their result: with Qt's string
        // builder a deduced type could be an expression that refers to temporaries already gone.
        std::function<QString(BackupDirs&)> destination;
        std::function<QString(BackupDirs&)> temp;
    } cases[] = {
        { "restore, snapshot written", BackupEngine::Step::SnapshotWritten,
            [](BackupEngine& e, BackupDirs& d) {
                return e.restore(DatabaseKind::Bill, d.file(QStringLiteral("b.db")));
            },
            [](BackupDirs& d) -> QString { return d.billPath(); },
            [](BackupDirs& d) -> QString { return d.billPath() + QStringLiteral(".restoring"); } },
        { "restore, before the swap", BackupEngine::Step::BeforeSwap,
            [](BackupEngine& e, BackupDirs& d) {
                return e.restore(DatabaseKind::Bill, d.file(QStringLiteral("b.db")));
            },
            [](BackupDirs& d) -> QString { return d.billPath(); },
            [](BackupDirs& d) -> QString { return d.billPath() + QStringLiteral(".restoring"); } },
        { "compaction, snapshot written", BackupEngine::Step::SnapshotWritten,
            [](BackupEngine& e, BackupDirs&) { return e.compact(DatabaseKind::Switch); },
            [](BackupDirs& d) -> QString { return d.switchPath(); },
            [](BackupDirs& d) -> QString { return d.inData(QStringLiteral("SwitchTemp.db")); } },
        { "backup over an older one, before the swap", BackupEngine::Step::BeforeSwap,
            [](BackupEngine& e, BackupDirs& d) {
                return e.backup(DatabaseKind::Bill, d.file(QStringLiteral("old.db")));
            },
            [](BackupDirs& d) -> QString { return d.file(QStringLiteral("old.db")); },
            [](BackupDirs& d) -> QString { return d.file(QStringLiteral("old.db.part")); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupDirs d;
        // The counts differ on purpose, 5 live, 9 in the file to restore and 1 in the older
        // backup, so none of these files can pass for another.
        d.writeBoth(5);
        writeDatabase(d.file(QStringLiteral("b.db")), db::DbFile::Bill, 9);
        writeDatabase(d.file(QStringLiteral("old.db")), db::DbFile::Bill, 1);
        const QString dest = c.destination(d);
        const QByteArray before = fileBytes(dest);
        // A missing file would read as empty both before and after, and the comparison below would
        // then pass without having checked anything.
        ASSERT_FALSE(before.isEmpty());

        BackupEngine engine(d.data);
        int calls = 0;
        // Lets the other steps pass and fails at the one under test. The counter shows that the
        // step was reached exactly once; without it, an error from somewhere else could look like
        // the intended one.
        engine.setFaultHook([&](BackupEngine::Step s) -> std::optional<BackupResult> {
            if (s != c.step)
                return std::nullopt;
            ++calls;
            return BackupResult::failed(QStringLiteral("database or disk is full"), 13);
        });
        const BackupResult r = c.run(engine, d);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(r.status, Status::Failed);
        // failureText puts the number straight after the description, so "full" and 13 join as
        // "full13".
        EXPECT_EQ(r.failureText(), QStringLiteral("database or disk is full13"));
        EXPECT_EQ(fileBytes(dest), before);
        EXPECT_FALSE(QFile::exists(c.temp(d)));
        // Comes after the byte comparison because opening a database in WAL mode may touch the
        // file. It asks whether the file still opens and answers; its content was compared above.
        EXPECT_NE(valueIn(dest, QStringLiteral("PRAGMA integrity_check")), std::nullopt);
    }
}

TEST(BackupEngine, RestoredFileIsWhatTheProgramOpensNotTheOldLogReplayedOntoIt)
{
    // The live file with a log of 20 more tickets beside it, as a program
    // that was killed leaves it; once healthy, once with its main file
    // damaged (which is when one restores, and when the engine cannot open
    // the old file to fold its log in first).
    for (const bool damaged : { false, true }) {
        SCOPED_TRACE(damaged ? "damaged live file" : "healthy live file");
        BackupDirs d;
        d.writeBoth(3);
        const QString backupFile = d.file(QStringLiteral("Bill-20240305.db"));
        // Callers 50 to 59 are found in the backup alone: the live tickets begin with 8 and those
        // in the log with 6, so the result tells which file its rows came from.
        writeDatabase(backupFile, db::DbFile::Bill);
        {
            TestConnection c(backupFile);
            ASSERT_TRUE(c.addTickets(QStringLiteral("5"), 10));
        }
        // The log is made on a database outside the data directory, because it has to be copied
        // while its writer is open; closing the writer would fold it in and delete it.
        const QString staging = d.file(QStringLiteral("staging.db"));
        writeDatabase(staging, db::DbFile::Bill, 3);
        {
            const auto writer = openWithUncheckpointedTickets(staging, QStringLiteral("6"), 20);
            // QFile::copy does not overwrite, so the live file has to go first. The -shm file is
            // not copied, since SQLite rebuilds it from the log.
            ASSERT_TRUE(QFile::remove(d.billPath()));
            ASSERT_TRUE(QFile::copy(staging, d.billPath()));
            ASSERT_TRUE(QFile::copy(staging + QStringLiteral("-wal"), d.billPath() + QStringLiteral("-wal")));
        }
        {
            // That log is live: opened, the file shows its tickets.
            const QString probe = d.file(QStringLiteral("probe.db"));
            ASSERT_TRUE(QFile::copy(d.billPath(), probe));
            ASSERT_TRUE(QFile::copy(d.billPath() + QStringLiteral("-wal"), probe + QStringLiteral("-wal")));
            // 3 tickets in the main file and 20 in the log. The count is made on a copy because
            // opening the live pair and closing it again would use up the log the test needs.
            ASSERT_EQ(ticketCount(probe), 23);
        }
        if (damaged) {
            QFile f(d.billPath());
            // ReadWrite does not truncate: the first 100 bytes, which are SQLite's file header,
            // are overwritten and the rest stays, as does the log beside it.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(100, '\xff'));
        }

        BackupEngine engine(d.data);
        const BackupResult r = engine.restore(DatabaseKind::Bill, backupFile);
        ASSERT_TRUE(r.ok()) << qPrintable(r.failureText());
        // A log is found by its name alone. If the old one stayed, SQLite would take its frames as
        // belonging to the restored file the next time it is opened.
        EXPECT_FALSE(QFile::exists(d.billPath() + QStringLiteral("-wal")));
        EXPECT_FALSE(QFile::exists(d.billPath() + QStringLiteral("-shm")));

        ScriptedUiServices ui;
        db::DataBaseRelated dbs;
        // Opens the directory through the program's own start, the moment at which a leftover log
        // would be replayed.
        ASSERT_EQ(dbs.open(d.data, ui), db::DataBaseRelated::OpenResult::Ok)
            << qPrintable(ui.texts().join('|'));
        {
            QSqlQuery q(dbs.billDb());
            // Old pages replayed onto the new file would change the count or bring in callers from
            // outside 50 to 59.
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*), min(Caller), max(Caller) FROM Bill")));
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), 10);
            EXPECT_EQ(q.value(1).toString(), QStringLiteral("50"));
            EXPECT_EQ(q.value(2).toString(), QStringLiteral("59"));
        }
        {
            // Pages from two different files could still give the right count, so the structure is
            // checked as well.
            QSqlQuery check(dbs.billDb());
            ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
            EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
        }
    }
}

TEST(BackupEngine, BackupOverAFileWithALogBesideItDropsThatLog)
{
    BackupDirs d;
    d.writeBoth(3);
    const QString target = d.file(QStringLiteral("Bill-20240305.db"));
    writeDatabase(target, db::DbFile::Bill, 3);
    {
        const auto writer = openWithUncheckpointedTickets(target, QStringLiteral("6"), 40);
        // Set aside while the writer is open. When the block ends, the 40 tickets are folded into
        // the target and its log is deleted, so the copy has to be put back to have a log beside
        // the file again.
        ASSERT_TRUE(QFile::copy(target + QStringLiteral("-wal"), d.file(QStringLiteral("kept-wal"))));
    }
    ASSERT_TRUE(QFile::copy(d.file(QStringLiteral("kept-wal")), target + QStringLiteral("-wal")));

    BackupEngine engine(d.data);
    ASSERT_TRUE(engine.backup(DatabaseKind::Bill, target).ok());
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("-wal")));
    // 3 tickets as in the live file; the replaced target held 43.
    EXPECT_EQ(ticketCount(target), 3);
    EXPECT_EQ(valueIn(target, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST(BackupEngine, RestoreBringsBackALiveFileThatIsGoneOrDamaged)
{
    for (const bool gone : { true, false }) {
        SCOPED_TRACE(gone ? "gone" : "damaged");
        BackupDirs d;
        d.writeBoth();
        const QString backupFile = d.file(QStringLiteral("switch-20240301.db"));
        writeDatabase(backupFile, db::DbFile::Switch);
        if (gone) {
            ASSERT_TRUE(QFile::remove(d.switchPath()));
        } else {
            // Two pages' worth of zeros at a page size of 4096: the file exists but has no SQLite
            // header.
            ASSERT_TRUE(writeFile(d.switchPath(), QByteArray(8192, '\0')));
        }
        BackupEngine engine(d.data);
        // Compaction reads the live file and so cannot work here, while a restore takes its
        // content from the backup. The failed attempt must not stand in the way of the restore
        // that follows.
        EXPECT_FALSE(engine.compact(DatabaseKind::Switch).ok());
        const BackupResult r = engine.restore(DatabaseKind::Switch, backupFile);
        ASSERT_TRUE(r.ok()) << qPrintable(r.failureText());
        EXPECT_EQ(valueIn(d.switchPath(), QStringLiteral("SELECT CsCode FROM InsideExt WHERE CsIndex = 1")),
            QStringLiteral("8001"));
    }
}

TEST(BackupEngine, RestoreAndCompactionRefusedWhileQuorvelHoldsTheDataDirectory)
{
    BackupDirs d;
    d.writeBoth();
    writeDatabase(d.file(QStringLiteral("b.db")), db::DbFile::Bill, 7);
    const QByteArray switchBefore = fileBytes(d.switchPath());
    const QByteArray billBefore = fileBytes(d.billPath());
    BackupEngine engine(d.data);
    {
        // Stands for the running program by holding the data directory's lock. It conflicts with
        // other guards in the same process too, so no second process is needed.
        InstanceGuard quorvel(d.data);
        ASSERT_TRUE(quorvel.tryAcquire());
        EXPECT_TRUE(engine.programRunning());
        // The chosen file is a sound backup, so the lock is the one reason for the refusal.
        EXPECT_EQ(engine.restore(DatabaseKind::Bill, d.file(QStringLiteral("b.db"))).status,
            Status::ProgramRunning);
        EXPECT_EQ(engine.compact(DatabaseKind::Switch).status, Status::ProgramRunning);
        EXPECT_EQ(engine.compact(DatabaseKind::Bill).status, Status::ProgramRunning);
        EXPECT_EQ(fileBytes(d.switchPath()), switchBefore);
        EXPECT_EQ(fileBytes(d.billPath()), billBefore);
        // A backup only reads: it runs beside the program.
        EXPECT_TRUE(engine.backup(DatabaseKind::Bill, d.file(QStringLiteral("nightly.db"))).ok());
        // The probe did not take the lock away from the program.
        InstanceGuard second(d.data);
        EXPECT_FALSE(second.tryAcquire());
    }
    // The same engine gives a different answer once the guard is gone, so it asks for the lock
    // anew and does not keep what it found earlier.
    EXPECT_FALSE(engine.programRunning());
    EXPECT_TRUE(engine.restore(DatabaseKind::Bill, d.file(QStringLiteral("b.db"))).ok());
    // 7 tickets come from the backup, where the live file had 3; the restore really took place.
    EXPECT_EQ(ticketCount(d.billPath()), 7);
    {
        // The engine let go of the lock when done.
        InstanceGuard quorvel(d.data);
        EXPECT_TRUE(quorvel.tryAcquire());
    }
}

TEST(BackupEngine, CompactionDeletesALeftOverTemporaryFileAndKeepsTheData)
{
    BackupDirs d;
    d.writeBoth(3);
    {
        TestConnection c(d.billPath());
        // SQLite keeps the pages of deleted rows in the file for later use, so adding 3000 tickets
        // and deleting them leaves space that a compaction can give back.
        ASSERT_TRUE(c.addTickets(QStringLiteral("9"), 3000));
        ASSERT_TRUE(c.exec(QStringLiteral("DELETE FROM Bill WHERE Caller LIKE '9%'")));
    }
    // Measured after the connection has closed, when the log has been folded in and the main file
    // has its full size.
    const qint64 billSize = QFileInfo(d.billPath()).size();
    // The leftovers are not databases, so a compaction that opened them instead of deleting them
    // first would fail.
    ASSERT_TRUE(writeFile(d.inData(QStringLiteral("SwitchTemp.db")), "left by an earlier run"));
    ASSERT_TRUE(writeFile(d.inData(QStringLiteral("BillTemp.db")), "left by an earlier run"));

    BackupEngine engine(d.data);
    for (DatabaseKind kind : { DatabaseKind::Switch, DatabaseKind::Bill }) {
        const BackupResult r = engine.compact(kind);
        EXPECT_TRUE(r.ok()) << qPrintable(r.failureText());
    }
    EXPECT_FALSE(QFile::exists(d.inData(QStringLiteral("SwitchTemp.db"))));
    EXPECT_FALSE(QFile::exists(d.inData(QStringLiteral("BillTemp.db"))));
    EXPECT_LT(QFileInfo(d.billPath()).size(), billSize);
    // The three tickets from writeBoth begin with 8, so the DELETE on prefix 9 did not reach them.
    EXPECT_EQ(ticketCount(d.billPath()), 3);
    EXPECT_EQ(valueIn(d.switchPath(), QStringLiteral("SELECT CsCode FROM InsideExt WHERE CsIndex = 1")),
        QStringLiteral("8001"));
    EXPECT_EQ(valueIn(d.switchPath(), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST(BackupEngine, CompactionAndRestoreOfAFileHeldElsewhereLeaveItInPlace)
{
    struct Case {
        const char* name;
        DatabaseKind kind;
        const char* lock;  // run by the other connection, which stays open
        // May be null: the third case writes nothing and holds the file just by having it open.
        const char* write; // then this, committed after the attempt
        int rowsAfter;
    } cases[] = {
        { "parameter database locked", DatabaseKind::Switch, "BEGIN EXCLUSIVE",
            "INSERT INTO InsideExt (CsIndex, CsCode) VALUES (2, '8002')", 2 },
        { "ticket database in a write", DatabaseKind::Bill, "BEGIN IMMEDIATE",
            "INSERT INTO Bill (Caller) VALUES ('8999')", 4 },
        // A WAL file is also held by a connection that is merely open, as
        // Quorvel keeps bill.db.
        { "ticket database open", DatabaseKind::Bill, "SELECT count(*) FROM Bill", nullptr, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupDirs d;
        d.writeBoth(3);
        const QString backupFile = d.file(QStringLiteral("backup.db"));
        // Of the same kind as the live file, so the restore is not refused as the wrong kind
        // before it meets the lock. The 7 tickets apply to the ticket database; writeDatabase
        // ignores the count for the other.
        writeDatabase(backupFile, c.kind == DatabaseKind::Bill ? db::DbFile::Bill : db::DbFile::Switch, 7);
        BackupEngine engine(d.data);
        // Every attempt waits out the busy timeout: a short one here.
        engine.setBusyTimeoutMs(50);
        const QString live = engine.livePath(c.kind);
        // Read before the holder opens the file, so it is the state that both attempts have to
        // leave behind.
        const QByteArray before = fileBytes(live);
        {
            TestConnection holder(live);
            // exec has let go of its query when it returns, so after the SELECT no read is in
            // progress and an open connection is all that remains. The two BEGIN statements keep
            // their transaction until COMMIT.
            ASSERT_TRUE(holder.exec(QString::fromUtf8(c.lock)));
            if (c.write) {
                ASSERT_TRUE(holder.exec(QString::fromUtf8(c.write)));
            }
            // Both operations run against the same holder. They end by replacing the live file,
            // and with that the holder would go on writing into a file that no longer has the
            // name.
            for (const bool compaction : { true, false }) {
                const BackupResult r
                    = compaction ? engine.compact(c.kind) : engine.restore(c.kind, backupFile);
                EXPECT_EQ(r.status, Status::Failed) << (compaction ? "compaction" : "restore");
                // The low byte again, as SQLite reports variants of one code: 261 & 0xff is 5.
                EXPECT_EQ(r.number & 0xff, 5) << qPrintable(r.failureText());
                EXPECT_EQ(fileBytes(live), before);
                EXPECT_FALSE(QFile::exists(engine.compactionTempPath(c.kind)));
                EXPECT_FALSE(QFile::exists(live + QStringLiteral(".restoring")));
            }
            if (c.write) {
                // Committed after both attempts. Had one of them swapped the file, this row would
                // be missing from the file now at the live path.
                EXPECT_TRUE(holder.exec(QStringLiteral("COMMIT")));
            }
        }
        // The holder's row is in the file that stayed.
        EXPECT_TRUE(engine.compact(c.kind).ok());
        const QString count = c.kind == DatabaseKind::Switch
            ? QStringLiteral("SELECT count(*) FROM InsideExt")
            : QStringLiteral("SELECT count(*) FROM Bill");
        // One row was added to the one extension or to the 3 tickets, which gives 2 and 4. The
        // case without a write stays at 3.
        EXPECT_EQ(valueIn(live, count), QString::number(c.rowsAfter));
    }
}

TEST(BackupEngine, ARestoredBackupOfAnOlderVersionIsUpgradedAsTheStartWouldUpgradeIt)
{
    struct Case {
        const char* name;
        DatabaseKind kind;
        // The two kinds keep their version in different places, a row of Variant and the
        // user_version of the file, so each case brings its own query.
        const char* versionQuery; // the version mark the file carries
        const char* laterIndex;   // brought by a later version
        const char* rowsQuery;
        const char* rows;
    } cases[] = {
        { "parameter database", DatabaseKind::Switch, "SELECT Value FROM Variant WHERE CsIndex = 3",
            "idxInsideExtCode", "SELECT CsCode FROM InsideExt WHERE CsIndex = 1", "8001" },
        { "ticket database", DatabaseKind::Bill, "PRAGMA user_version", "idxBillTypePaid",
            "SELECT count(*) FROM Bill", "5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupDirs d;
        d.writeBoth(3);
        const db::DbFile file = dbFileOf(c.kind);
        const QString chosen = d.file(QStringLiteral("old-backup.db"));
        // 5 tickets against 3 in the live file, so the row query of the ticket case tells the
        // restored file from the old one.
        writeDatabase(chosen, file, 5);
        lowerToVersion1(chosen, file);
        const QByteArray chosenBefore = fileBytes(chosen);

        BackupEngine engine(d.data);
        const BackupResult r = engine.restore(c.kind, chosen);
        ASSERT_TRUE(r.ok()) << qPrintable(r.failureText());
        const QString live = engine.livePath(c.kind);
        // A restore that copied the file as it is would leave a 1 here. The index looked up next
        // shows that the structure was brought up too, not just the mark.
        EXPECT_EQ(valueIn(live, QString::fromLatin1(c.versionQuery)), QString::number(db::kSchemaVersion));
        EXPECT_EQ(valueIn(live,
                      QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '%1'")
                          .arg(QString::fromLatin1(c.laterIndex))),
            QStringLiteral("1"));
        EXPECT_EQ(valueIn(live, QString::fromLatin1(c.rowsQuery)), QString::fromLatin1(c.rows));
        EXPECT_EQ(fileBytes(chosen), chosenBefore) << "the chosen backup stays a copy of the old version";
        EXPECT_FALSE(QFile::exists(live + QStringLiteral(".restoring")));

        // The start finds a file of its own version: nothing to say, no
        // copy to make before an upgrade.
        ScriptedUiServices ui;
        db::DataBaseRelated dbs;
        // The start must accept the restored file; on failure the texts it would have shown are
        // printed.
        ASSERT_EQ(dbs.open(d.data, ui), db::DataBaseRelated::OpenResult::Ok)
            << qPrintable(ui.texts().join('|'));
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_TRUE(
            QDir(d.data)
                .entryList({ kindTexts(c.kind).liveFileName + QStringLiteral(".v*.bak*") }, QDir::Files)
                .isEmpty());
    }
}

#ifdef Q_OS_UNIX
TEST(BackupEngine, EveryFileItMakesIsTheOwnersAloneFromItsFirstByteWhateverTheUmask)
{
    // Under the umask of a login shell a file made without care is 0644:
    // readable by every account, and these hold password hashes and calls.
    const ScopedUmask loginShell(022);
    // temp and made give the path during the work and the path at the end. Both are looked at,
    // because a file put right at the end could still have been readable while it was written.
    struct Case {
        const char* name;
        std::function<BackupResult(BackupEngine&, BackupDirs&)> run;
        std::function<QString(BackupDirs&)> temp;
        std::function<QString(BackupDirs&)> made;
    } cases[] = {
        { "backup",
            [](BackupEngine& e, BackupDirs& d) {
                return e.backup(DatabaseKind::Bill, d.file(QStringLiteral("Bill-20240305.db")));
            },
            [](BackupDirs& d) -> QString { return d.file(QStringLiteral("Bill-20240305.db.part")); },
            [](BackupDirs& d) -> QString { return d.file(QStringLiteral("Bill-20240305.db")); } },
        { "backup over an older one",
            [](BackupEngine& e, BackupDirs& d) {
                return e.backup(DatabaseKind::Switch, d.file(QStringLiteral("old.db")));
            },
            [](BackupDirs& d) -> QString { return d.file(QStringLiteral("old.db.part")); },
            [](BackupDirs& d) -> QString { return d.file(QStringLiteral("old.db")); } },
        { "restore",
            [](BackupEngine& e, BackupDirs& d) {
                return e.restore(DatabaseKind::Bill, d.file(QStringLiteral("b.db")));
            },
            [](BackupDirs& d) -> QString { return d.billPath() + QStringLiteral(".restoring"); },
            [](BackupDirs& d) -> QString { return d.billPath(); } },
        { "restore of an older version",
            [](BackupEngine& e, BackupDirs& d) {
                return e.restore(DatabaseKind::Switch, d.file(QStringLiteral("s.db")));
            },
            [](BackupDirs& d) -> QString { return d.switchPath() + QStringLiteral(".restoring"); },
            [](BackupDirs& d) -> QString { return d.switchPath(); } },
        { "compaction of the parameter database",
            [](BackupEngine& e, BackupDirs&) { return e.compact(DatabaseKind::Switch); },
            [](BackupDirs& d) -> QString { return d.inData(QStringLiteral("SwitchTemp.db")); },
            [](BackupDirs& d) -> QString { return d.switchPath(); } },
        { "compaction of the ticket database",
            [](BackupEngine& e, BackupDirs&) { return e.compact(DatabaseKind::Bill); },
            [](BackupDirs& d) -> QString { return d.inData(QStringLiteral("BillTemp.db")); },
            [](BackupDirs& d) -> QString { return d.billPath(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupDirs d;
        d.writeBoth(5);
        writeDatabase(d.file(QStringLiteral("b.db")), db::DbFile::Bill, 9);
        writeDatabase(d.file(QStringLiteral("s.db")), db::DbFile::Switch);
        // Being of version 1, this file has to be upgraded during the restore, which covers the
        // case where the temporary file is written to again after the copy.
        lowerToVersion1(d.file(QStringLiteral("s.db")), db::DbFile::Switch);
        writeDatabase(d.file(QStringLiteral("old.db")), db::DbFile::Switch);
        const QString made = c.made(d);
        // A plain new backup has no file here yet. Where there is one, its mode of 0644 (0666
        // without the bits of 022) shows that the 0600 at the end was not taken over from it.
        if (QFile::exists(made)) {
            ASSERT_EQ(modeOf(made), 0644) << "made by the test under the umask, as a careless copy would be";
        }

        // The temporary file, seen from the engine's own points on the way.
        struct Seen {
            qint64 size;
            int mode;
        };
        std::map<BackupEngine::Step, Seen> seen;
        BackupEngine engine(d.data);
        engine.setFaultHook([&](BackupEngine::Step s) -> std::optional<BackupResult> {
            // Stores what the temporary file looks like at this step and returns nothing, so the
            // operation runs to its end undisturbed.
            seen[s] = { QFileInfo(c.temp(d)).size(), modeOf(c.temp(d)) };
            return std::nullopt;
        });
        const BackupResult r = c.run(engine, d);
        ASSERT_TRUE(r.ok()) << qPrintable(r.failureText());
        // One entry for each of TempCreated, SnapshotWritten and BeforeSwap. A step that was
        // skipped would otherwise go unnoticed, since the loop below checks just what is in the
        // map.
        ASSERT_EQ(seen.size(), 3u);
        // Size 0 together with the mode of 0600 checked next means the rights are set while the
        // file is still empty, before there is content to read.
        EXPECT_EQ(seen[BackupEngine::Step::TempCreated].size, 0) << "made before its first byte";
        for (const auto& [step, s] : seen)
            EXPECT_EQ(s.mode, 0600) << "step " << int(step);
        EXPECT_GT(seen[BackupEngine::Step::SnapshotWritten].size, 0);
        // Replacing a file by renaming another over it brings the mode of the new one along, so
        // the old 0644 is gone.
        EXPECT_EQ(modeOf(made), 0600);
        EXPECT_FALSE(QFile::exists(c.temp(d)));
    }

    // What opens a restored file next makes its companions with its mode.
    BackupDirs d;
    d.writeBoth(2);
    writeDatabase(d.file(QStringLiteral("b.db")), db::DbFile::Bill, 9);
    BackupEngine engine(d.data);
    ASSERT_TRUE(engine.restore(DatabaseKind::Bill, d.file(QStringLiteral("b.db"))).ok());
    ScriptedUiServices ui;
    db::DataBaseRelated dbs;
    ASSERT_EQ(dbs.open(d.data, ui), db::DataBaseRelated::OpenResult::Ok);
    // A write is needed for the log to come into being, and dbs has to stay open while the modes
    // are read: SQLite deletes the -wal and -shm files when the last connection closes.
    ASSERT_TRUE(QSqlQuery(dbs.billDb()).exec(QStringLiteral("INSERT INTO Bill (Caller) VALUES ('8001')")));
    for (const QString& f : QStringList {
             d.billPath(), d.billPath() + QStringLiteral("-wal"), d.billPath() + QStringLiteral("-shm") })
        EXPECT_EQ(modeOf(f), 0600) << qPrintable(f);
}
#endif

namespace {

// Ways a copy can be damaged after SQLite wrote it, each applied to the
// temporary file between the snapshot and the check.
void overwriteTablePage(const QString& path)
{
    // The root page is looked up in the schema table because it depends on how the file was built.
    // A failed query gives 0, which the check below catches.
    const int root = valueIn(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Bill'"))
                         .value_or(QStringLiteral("0"))
                         .toInt();
    const int pageSize
        = valueIn(path, QStringLiteral("PRAGMA page_size")).value_or(QStringLiteral("0")).toInt();
    // Page 1 holds the file header and the schema table. Damage there would keep the file from
    // opening at all, which is not the case wanted here.
    ASSERT_GT(root, 1);
    ASSERT_GT(pageSize, 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Pages are numbered from 1, so root page 5 with pages of 4096 bytes starts at 4 * 4096 =
    // 16384. The cast keeps the product in 64 bits.
    ASSERT_TRUE(f.seek(qint64(root - 1) * pageSize));
    // The first bytes of a page describe its kind and its cells, so 16 bytes are enough to make
    // the table page unreadable.
    ASSERT_EQ(f.write(QByteArray(16, '\xff')), 16);
}

// The index forgets nothing when a row goes: it keeps one entry too many.
void staleIndexEntry(const QString& path)
{
    QString sql;
    QString root;
    {
        TestConnection c(path);
        sql = c.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'idxBillCaller'"))
                  .value_or(QString());
        root = c.value(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'idxBillCaller'"))
                   .value_or(QString());
        ASSERT_FALSE(sql.isEmpty());
        // SQLite refuses direct changes to sqlite_master without this. Removing the row leaves the
        // pages of the index where they are, so its root page stays valid for later.
        ASSERT_TRUE(c.exec(QStringLiteral("PRAGMA writable_schema = ON")));
        ASSERT_TRUE(c.exec(QStringLiteral("DELETE FROM sqlite_master WHERE name = 'idxBillCaller'")));
    }
    {
        // Needs a new connection: the one before has already read the schema with the index in it
        // and could still keep the index up to date.
        TestConnection c(path);
        ASSERT_TRUE(c.exec(QStringLiteral("DELETE FROM Bill WHERE ID = (SELECT min(ID) FROM Bill)")));
    }
    TestConnection c(path);
    ASSERT_TRUE(c.exec(QStringLiteral("PRAGMA writable_schema = ON")));
    QSqlQuery q(c.db());
    ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) "
                                         "VALUES ('index', 'idxBillCaller', 'Bill', ?, ?)")));
    // With the old root page and the old text the index is back with its former entries. For a
    // file of 300 tickets that makes 300 entries for 299 rows.
    q.addBindValue(root.toInt());
    q.addBindValue(sql);
    ASSERT_TRUE(q.exec()) << qPrintable(q.lastError().text());
}

// As many entries as rows, but of another column than the index names.
void indexOfAnotherColumn(const QString& path)
{
    // Changes the text of the definition and not the entries. An entry still holds a caller such
    // as 80, while the definition now promises the receiver, 9876543, so the count matches and a
    // lookup of the row fails.
    TestConnection c(path);
    ASSERT_TRUE(c.exec(QStringLiteral("PRAGMA writable_schema = ON")));
    ASSERT_TRUE(
        c.exec(QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE INDEX idxBillCaller ON Bill(Recver)' "
                              "WHERE name = 'idxBillCaller'")));
}

} // namespace

// What each check of a copy finds. The quick check (quick_check and the
// index counts) reads the file once; the full check (integrity_check) also
// looks every row up in every index, and only it sees an index whose
// entries are of the wrong values. A copy either check refuses replaces
// nothing and leaves no temporary file.
TEST(BackupEngine, ACorruptedCopyIsRefusedBeforeItReplacesAnything)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> damage;
        // The expected verdicts differ in the third case alone, the one that needs the rows looked
        // up in the index.
        bool quickRefuses;
        bool fullRefuses;
    } cases[] = {
        { "a table page overwritten", overwriteTablePage, true, true },
        { "an index entry of a deleted row", staleIndexEntry, true, true },
        { "an index of another column", indexOfAnotherColumn, false, true },
    };
    for (const Case& c : cases) {
        for (const bool full : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (full ? ", full check" : ", quick check"));
            BackupDirs d;
            // With 300 tickets there are enough rows for one deleted entry to show as a difference
            // in count, 300 against 299.
            d.writeBoth(300);
            BackupEngine engine(d.data);
            engine.setFullCheck(full);
            // The damage is done after the snapshot is written and before the engine checks it.
            // Returning nothing matters: a result from here would end the backup before the check
            // under test had run.
            engine.setFaultHook([&](BackupEngine::Step s) -> std::optional<BackupResult> {
                if (s == BackupEngine::Step::SnapshotWritten)
                    c.damage(d.file(QStringLiteral("b.db.part")));
                return std::nullopt;
            });
            const QString target = d.file(QStringLiteral("b.db"));
            const BackupResult r = engine.backup(DatabaseKind::Bill, target);
            const bool refuses = full ? c.fullRefuses : c.quickRefuses;
            if (refuses) {
                EXPECT_EQ(r.status, Status::Failed);
                // The fixed beginning shows that the check refused the copy and not some earlier
                // step; what follows it is left open, as it depends on the damage.
                EXPECT_TRUE(r.description.startsWith(QStringLiteral("数据库检查失败：")))
                    << qPrintable(r.description);
                // There was no target before, so its absence means the refused copy was not moved
                // into place.
                EXPECT_FALSE(QFile::exists(target));
            } else {
                // The quick check is expected to accept the index of another column. If it should
                // ever learn to see that, the table above has to change with it.
                EXPECT_TRUE(r.ok()) << qPrintable(r.failureText());
            }
            EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
            // The damage went into the copy, so the live file still has its 300 tickets whatever
            // the verdict.
            EXPECT_EQ(ticketCount(d.billPath()), 300);
        }
    }
}
