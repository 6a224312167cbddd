/*
 * Runs the real quorvel-backup program as a child process and checks its exit code, its two output
 * streams and the files it leaves. Each test lays out its own BackupDirs, fills the databases,
 * calls runBackupTool and then looks at the result from outside, by ticket count, by raw bytes or
 * by file mode. Comparing bytes taken before the run with those after it is how a refused or
 * failed run is shown to have left the live databases alone. The file mode and full-disk tests
 * build only on Unix.
 */
#include "BackupTestSupport.h"
#include "FileModes.h"
#include "Programs.h"
#include "app/InstanceGuard.h"
#include "backup/BackupEngine.h"

#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace quorvel;
using namespace quorvel::test;

namespace {

// rc stays -1 when the tool did not start, ran out of time or crashed, so the tests that expect a
// refusal ask for rc > 0: it must be the tool's own exit, not a crash.
struct ToolRun {
    int rc = -1;
    QString out;
    QString err;
};

// Runs quorvel-backup to its end. With fileSizeLimit, the child cannot
// write any file beyond that many bytes (a full disk, as the engine meets it).
ToolRun runBackupTool(const QStringList& args, qint64 fileSizeLimit = 0)
{
    QProcess p;
#ifdef Q_OS_UNIX
    // The modifier runs in the child between fork and exec; both the ignored signal and the limit
    // survive exec, so they bind the tool and not the test process. Without ignoring SIGXFSZ the
    // first write past the limit would kill the tool before it could report anything.
    if (fileSizeLimit > 0) {
        p.setChildProcessModifier([fileSizeLimit] {
            ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
            const rlimit limit { static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit) };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
#endif
    p.start(binPath(QStringLiteral("quorvel-backup")), args);
    ToolRun r;
    if (!p.waitForStarted(30000) || !p.waitForFinished(120000))
        return r;
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The blank case is handled apart because splitting an empty string still yields one element.
// "a\nb\n" is trimmed to "a\nb" and counts 2.
int lineCount(const QString& text)
{
    return text.trimmed().isEmpty() ? 0 : text.trimmed().split(QLatin1Char('\n')).size();
}

} // namespace

TEST(BackupCli, BackupRestoreAndCompactEachPrintOneLineAndSucceed)
{
    BackupDirs d;
    d.writeBoth(6);
    const QString nightly = d.file(QStringLiteral("Bill-20240305.db"));

    ToolRun r = runBackupTool({ d.data, QStringLiteral("backup"), QStringLiteral("bill"), nightly });
    EXPECT_EQ(r.rc, 0) << qPrintable(r.err);
    EXPECT_EQ(lineCount(r.out), 1) << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Bill-20240305.db")));
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
    EXPECT_EQ(ticketCount(nightly), 6);

    {
        // Five more tickets make the live file differ from the backup, so a count of 6 after the
        // restore proves that the file was replaced and not added to. The inner scope destroys
        // this connection before the tool opens the database.
        TestConnection c(d.billPath());
        ASSERT_TRUE(c.addTickets(QStringLiteral("7"), 5));
    }
    r = runBackupTool({ d.data, QStringLiteral("restore"), QStringLiteral("bill"), nightly });
    EXPECT_EQ(r.rc, 0) << qPrintable(r.err);
    EXPECT_EQ(lineCount(r.out), 1) << qPrintable(r.out);
    EXPECT_EQ(ticketCount(d.billPath()), 6);

    r = runBackupTool({ d.data, QStringLiteral("compact") });
    EXPECT_EQ(r.rc, 0) << qPrintable(r.err);
    EXPECT_EQ(lineCount(r.out), 2) << qPrintable(r.out); // one per database
    EXPECT_EQ(ticketCount(d.billPath()), 6);

    // The quick check unless the full one is asked for; the log says which.
    const QString logPath = d.inData(QStringLiteral("quorvel.log"));
    // Has to come before the --full-check run, which writes that very word to the log.
    EXPECT_FALSE(fileBytes(logPath).contains("integrity_check"));
    r = runBackupTool({ d.data, QStringLiteral("compact"), QStringLiteral("--full-check") });
    EXPECT_EQ(r.rc, 0) << qPrintable(r.err);
    EXPECT_EQ(lineCount(r.out), 2) << qPrintable(r.out);
    EXPECT_TRUE(fileBytes(logPath).contains("checked by integrity_check"));
    EXPECT_EQ(ticketCount(d.billPath()), 6);
}

TEST(BackupCli, RefusalsAndMistakesExitNonZeroWithTheReasonOnStandardError)
{
    BackupDirs d;
    d.writeBoth();
    // Two files fit to be refused: a parameter database offered as a ticket database, and a ticket
    // database marked with version 40, the number the expected message quotes back.
    writeDatabase(d.file(QStringLiteral("params.db")), db::DbFile::Switch);
    writeDatabase(d.file(QStringLiteral("newer.db")), db::DbFile::Bill, 2);
    {
        TestConnection c(d.file(QStringLiteral("newer.db")));
        ASSERT_TRUE(c.exec(QStringLiteral("PRAGMA user_version = 40")));
    }
    struct Case {
        const char* name;
        QStringList args;
        const char* reason; // part of standard error
    } cases[] = {
        { "no verb", { d.data }, "usage" },
        { "unknown verb", { d.data, QStringLiteral("copy") }, "usage" },
        { "unknown database",
            { d.data, QStringLiteral("backup"), QStringLiteral("tickets"), d.file(QStringLiteral("x.db")) },
            "usage" },
        { "missing file argument", { d.data, QStringLiteral("restore"), QStringLiteral("bill") }, "usage" },
        { "busy timeout without a value",
            { d.data, QStringLiteral("compact"), QStringLiteral("--busy-timeout") },
            "--busy-timeout takes milliseconds" },
        { "busy timeout not a number",
            { d.data, QStringLiteral("compact"), QStringLiteral("--busy-timeout"), QStringLiteral("soon") },
            "--busy-timeout takes milliseconds" },
        { "no data directory", { d.file(QStringLiteral("nowhere")), QStringLiteral("compact") },
            "no such data directory" },
        { "live file onto itself",
            { d.data, QStringLiteral("restore"), QStringLiteral("bill"),
                d.inData(QStringLiteral("BILL.DB")) },
            "要恢复的话单数据库是当前正在使用的数据库!" },
        { "wrong kind",
            { d.data, QStringLiteral("restore"), QStringLiteral("bill"),
                d.file(QStringLiteral("params.db")) },
            "选定的数据库不是话单数据库，请检查！" },
        { "ticket backup of a later program",
            { d.data, QStringLiteral("restore"), QStringLiteral("bill"), d.file(QStringLiteral("newer.db")) },
            "选定的话单数据库的版本（40）比本程序支持的版本" },
        { "vanished file",
            { d.data, QStringLiteral("restore"), QStringLiteral("switch"),
                d.file(QStringLiteral("gone.db")) },
            "file not found: " },
        { "backup into a missing folder",
            { d.data, QStringLiteral("backup"), QStringLiteral("switch"),
                d.file(QStringLiteral("no/such/folder/s.db")) },
            "folder not found: " },
    };
    // Taken once, before the loop, so each case is held against the same untouched file and a
    // change made by an earlier case would show up too.
    const QByteArray billBefore = fileBytes(d.billPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = runBackupTool(c.args);
        EXPECT_GT(r.rc, 0);
        EXPECT_TRUE(r.out.isEmpty()) << qPrintable(r.out);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << qPrintable(r.err);
        EXPECT_EQ(fileBytes(d.billPath()), billBefore);
    }
}

// A file another program holds: the compaction waits the busy timeout it is
// given, fails as busy (SQLite's 5) and leaves the file as it was.
TEST(BackupCli, ACompactionOfAFileHeldElsewhereFailsAfterTheBusyTimeoutGiven)
{
    BackupDirs d;
    d.writeBoth(3);
    const QByteArray before = fileBytes(d.billPath());
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write having to happen first,
    // so the tool meets a locked file while its bytes stay the same.
    TestConnection holder(d.billPath());
    ASSERT_TRUE(holder.exec(QStringLiteral("BEGIN IMMEDIATE")));
    const ToolRun r = runBackupTool(
        { d.data, QStringLiteral("compact"), QStringLiteral("--busy-timeout"), QStringLiteral("50") });
    EXPECT_EQ(r.rc, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QStringLiteral("compact bill failed"))) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QStringLiteral("(5)"))) << qPrintable(r.err);
    // One database failing does not stop the other: the exit code is 1 for bill, yet Switch.db is
    // still compacted.
    EXPECT_TRUE(r.out.contains(QStringLiteral("compacted"))) << qPrintable(r.out); // Switch.db
    EXPECT_TRUE(holder.exec(QStringLiteral("ROLLBACK")));
    EXPECT_EQ(fileBytes(d.billPath()), before);
}

TEST(BackupCli, RestoreAndCompactRefusedWhileQuorvelHoldsItsLock)
{
    BackupDirs d;
    d.writeBoth(2);
    const QString backupFile = d.file(QStringLiteral("Bill-20240301.db"));
    // Nine tickets against the live two, so a restore that slipped past the lock would change the
    // bytes compared below.
    writeDatabase(backupFile, db::DbFile::Bill, 9);
    const QByteArray billBefore = fileBytes(d.billPath());
    const QByteArray switchBefore = fileBytes(d.switchPath());

    // The test process itself plays the running program by holding the guard of the same data
    // directory. It stays held to the end of the test, which is what makes the last backup run a
    // real check.
    InstanceGuard quorvel(d.data);
    ASSERT_TRUE(quorvel.tryAcquire());
    for (const QStringList& args :
        { QStringList { d.data, QStringLiteral("restore"), QStringLiteral("bill"), backupFile },
            QStringList { d.data, QStringLiteral("compact") } }) {
        const ToolRun r = runBackupTool(args);
        EXPECT_GT(r.rc, 0) << qPrintable(args.join(' '));
        EXPECT_TRUE(r.err.contains(backup::programRunningText())) << qPrintable(r.err);
    }
    EXPECT_EQ(fileBytes(d.billPath()), billBefore);
    EXPECT_EQ(fileBytes(d.switchPath()), switchBefore);

    // The nightly backup runs beside the program.
    const ToolRun r = runBackupTool(
        { d.data, QStringLiteral("backup"), QStringLiteral("bill"), d.file(QStringLiteral("nightly.db")) });
    EXPECT_EQ(r.rc, 0) << qPrintable(r.err);
}

#ifdef Q_OS_UNIX
// Started from a login shell (umask 022) on a folder left open: the backup,
// the restored and compacted files and the log it starts are the owner's
// alone, and the folder is closed as the program's start closes it.
TEST(BackupCli, WhatItWritesIsTheOwnersAloneUnderTheUmaskOfALoginShell)
{
    // Must be set before BackupDirs makes its folders and files: with 022 a folder gets 0777 less
    // 022 = 0755 and a file 0666 less 022 = 0644, the open modes that the ASSERTs below confirm as
    // the starting point.
    const ScopedUmask loginShell(022);
    BackupDirs d;
    d.writeBoth(4);
    const QString older = d.file(QStringLiteral("switch-20230101.db"));
    writeDatabase(older, db::DbFile::Switch);
    lowerToVersion1(older, db::DbFile::Switch);
    const QString log = d.inData(QStringLiteral("quorvel.log"));
    ASSERT_EQ(modeOf(d.data), 0755);
    ASSERT_EQ(modeOf(d.billPath()), 0644);
    ASSERT_FALSE(QFile::exists(log));
    const QString nightly = d.file(QStringLiteral("Bill-20240305.db"));

    struct Case {
        const char* name;
        QStringList args;
        QStringList made;
    } cases[] = {
        { "backup", { d.data, QStringLiteral("backup"), QStringLiteral("bill"), nightly }, { nightly } },
        { "restore of an older parameter backup",
            { d.data, QStringLiteral("restore"), QStringLiteral("switch"), older }, { d.switchPath() } },
        { "restore", { d.data, QStringLiteral("restore"), QStringLiteral("bill"), nightly },
            { d.billPath() } },
        { "compaction", { d.data, QStringLiteral("compact") }, { d.switchPath(), d.billPath() } },
    };
    // The order matters: the backup case creates the nightly file that the third case restores, so
    // a failing run ends the test at once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = runBackupTool(c.args);
        ASSERT_EQ(r.rc, 0) << qPrintable(r.err);
        for (const QString& f : c.made)
            EXPECT_EQ(modeOf(f), 0600) << qPrintable(f);
        EXPECT_EQ(modeOf(log), 0600);
        EXPECT_EQ(modeOf(d.data), 0700);
    }
    for (const QString& f : QDir(d.data).entryList(QDir::Files | QDir::Hidden))
        EXPECT_EQ(modeOf(d.inData(f)), 0600) << qPrintable(f);
    // The older file was lowered to version 1 before its restore, so finding the current number
    // here shows that the restore raised it.
    EXPECT_EQ(valueIn(d.switchPath(), QStringLiteral("SELECT Value FROM Variant WHERE CsIndex = 3")),
        QString::number(db::kSchemaVersion));
}

TEST(BackupCli, ARestoreCutOffByAFullDiskLeavesTheLiveFileByteForByte)
{
    BackupDirs d;
    d.writeBoth(3);
    const QString backupFile = d.file(QStringLiteral("Bill-20240301.db"));
    writeDatabase(backupFile, db::DbFile::Bill, 4000);
    const qint64 backupSize = QFileInfo(backupFile).size();
    const QByteArray billBefore = fileBytes(d.billPath());
    // The limit is half the backup's size, and it applies to every file the tool writes. A live
    // file under that limit makes sure the run fails on copying the 4000 tickets and not on
    // handling the 3 that are there.
    ASSERT_LT(billBefore.size(), backupSize / 2);

    const ToolRun r = runBackupTool(
        { d.data, QStringLiteral("restore"), QStringLiteral("bill"), backupFile }, backupSize / 2);
    EXPECT_GT(r.rc, 0);
    EXPECT_TRUE(r.out.isEmpty()) << qPrintable(r.out);
    EXPECT_TRUE(r.err.contains(QStringLiteral("restore bill failed"))) << qPrintable(r.err);
    EXPECT_EQ(fileBytes(d.billPath()), billBefore);
    EXPECT_FALSE(QFile::exists(d.billPath() + QStringLiteral(".restoring")));
    EXPECT_EQ(ticketCount(d.billPath()), 3);
    EXPECT_EQ(valueIn(d.billPath(), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

    // With room enough the same restore goes through.
    const ToolRun ok
        = runBackupTool({ d.data, QStringLiteral("restore"), QStringLiteral("bill"), backupFile });
    EXPECT_EQ(ok.rc, 0) << qPrintable(ok.err);
    EXPECT_EQ(ticketCount(d.billPath()), 4000);
}
#endif
