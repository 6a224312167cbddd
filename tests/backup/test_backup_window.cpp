/*
 * Drives the real backup window and engine on temporary databases, with scripted dialogs and a
 * fixed clock. A test queues the file name a dialog is to return, clicks a button through the
 * fixture, then checks the recorded dialogs and messages, the status label and the files on disk.
 * The answer has to be queued before the click, because the dialog runs inside it; an empty queue
 * counts as a cancelled dialog.
 */
#include "BackupTestSupport.h"
#include "ManualClock.h"
#include "ScriptedUiServices.h"
#include "app/Clock.h"
#include "app/InstanceGuard.h"
#include "backup/BackupEngine.h"
#include "backup/BackupRestoreWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

using namespace quorvel;
using namespace quorvel::backup;
using namespace quorvel::test;

namespace {

const QString kTitle = QStringLiteral("Quorvelbak");
const QString kAllDone = QStringLiteral("所有操作完成");

// The scripted fake, also noting what each file dialog was given and whether
// the pressed button was disabled while it was open.
class RecordingUi : public ScriptedUiServices {
public:
    struct Dialog {
        bool save;
        QString filter;
        QString suggested;
        bool buttonEnabled;
    };
    QList<Dialog> dialogs;
    // Answers true until WindowFixture::click() points it at the button being pressed.
    std::function<bool()> buttonEnabled = [] { return true; };

    std::optional<QString> openFileDialog(const QString& title, const QString& filter) override
    {
        // The state is noted on entry, while the button's handler is waiting for the dialog's
        // answer.
        dialogs.append({ false, filter, QString(), buttonEnabled() });
        return ScriptedUiServices::openFileDialog(title, filter);
    }
    std::optional<QString> saveFileDialog(
        const QString& title, const QString& filter, const QString& suggested) override
    {
        dialogs.append({ true, filter, suggested, buttonEnabled() });
        return ScriptedUiServices::saveFileDialog(title, filter, suggested);
    }
};

// Members are built in the order they are declared, and the order matters: the engine needs the
// directories, and the window refers to the engine, the ui and the clock. Destruction runs the
// other way, so the window goes first.
struct WindowFixture {
    BackupDirs dirs;
    RecordingUi ui;
    // Fixes the date in the proposed names: 5 March 2024 gives Bill-20240305.db.
    ManualClock clock { QDateTime(QDate(2024, 3, 5), QTime(23, 59, 0)) };
    BackupEngine engine;
    BackupRestoreWindow window;

    WindowFixture()
        : engine(initialised(dirs))
        , window(engine, ui, clock)
    {
        window.show();
    }
    // Runs inside the engine's initialiser, so both databases exist before the engine is given
    // their directory. The 4 is the number of tickets in the live ticket database, which later
    // tests tell apart from a backup's 11.
    static QString initialised(BackupDirs& d)
    {
        d.writeBoth(4);
        return d.data;
    }

    QPushButton* button(const char* name)
    {
        return window.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QString label() { return window.findChild<QLabel*>(QStringLiteral("Label1"))->text(); }
    // Clicks the button and notes whether it was disabled during its dialog.
    void click(const char* name)
    {
        QPushButton* b = button(name);
        // The lambda is called later, from within the dialog, so it reads the button's state at
        // that moment and not the state before the click.
        ui.buttonEnabled = [b] { return b->isEnabled(); };
        // The click is delivered synchronously: when this returns, the handler has finished and
        // its messages can be checked.
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

} // namespace

TEST(BackupWindow, ShowsItsButtonsFramesAndAnEmptyStatusLine)
{
    WindowFixture f;
    EXPECT_EQ(f.window.objectName(), QStringLiteral("frmBackupRestore"));
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("QuorvelSuite备份恢复工具"));
    EXPECT_EQ(f.button("cmdRepair")->text(), QStringLiteral("数据库修复压缩"));
    EXPECT_FALSE(f.button("cmdRepair")->icon().isNull());
    EXPECT_TRUE(f.label().isEmpty());

    struct Frame {
        const char* caption;
        const char* upper;
        const char* lower;
    } frames[] = { { "备份", "cmdBackupSwitch", "cmdBackupBill" },
        { "恢复", "cmdRestoreSwitch", "cmdRestoreBill" } };
    for (const Frame& fr : frames) {
        QGroupBox* box = nullptr;
        // The frames are looked up by caption, and a caption that matches none leaves box null and
        // ends the test at the assertion below.
        for (QGroupBox* g : f.window.findChildren<QGroupBox*>()) {
            if (g->title() == QString::fromUtf8(fr.caption))
                box = g;
        }
        ASSERT_NE(box, nullptr) << fr.caption;
        EXPECT_TRUE(box->font().bold());
        EXPECT_EQ(box->font().pointSize(), 9);
        EXPECT_EQ(box->font().family(), QStringLiteral("宋体"));
        QPushButton* upper = f.button(fr.upper);
        QPushButton* lower = f.button(fr.lower);
        ASSERT_TRUE(upper && lower);
        EXPECT_TRUE(box->isAncestorOf(upper) && box->isAncestorOf(lower));
        EXPECT_EQ(upper->text(), QStringLiteral("参数数据库"));
        EXPECT_EQ(lower->text(), QStringLiteral("话单数据库"));
        // geometry() is relative to the parent widget, so this comparison relies on both buttons
        // having the same parent.
        EXPECT_LT(upper->geometry().top(), lower->geometry().top());
    }
}

TEST(BackupWindow, BackupProposesTheDatedNameAndCopiesTheLiveFile)
{
    struct Case {
        const char* button;
        const char* proposed;
        const char* done;
        const char* table;
    } cases[] = {
        { "cmdBackupBill", "Bill-20240305.db", "备份话单数据库完成！", "Bill" },
        { "cmdBackupSwitch", "switch-20240305.db", "备份参数数据库完成！", "InsideExt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // A new fixture for each case, so the dialog and message counts below start from zero.
        WindowFixture f;
        const QString target = f.dirs.file(QString::fromUtf8(c.proposed));
        f.ui.files.enqueue(target);
        f.click(c.button);
        ASSERT_EQ(f.ui.dialogs.size(), 1);
        EXPECT_TRUE(f.ui.dialogs[0].save);
        EXPECT_EQ(f.ui.dialogs[0].suggested, QString::fromUtf8(c.proposed));
        EXPECT_TRUE(f.ui.dialogs[0].filter.isEmpty());
        // Disabled while the dialog was open, and enabled again once the work is done, as checked
        // further down.
        EXPECT_FALSE(f.ui.dialogs[0].buttonEnabled);
        ASSERT_EQ(f.ui.messages.size(), 1);
        EXPECT_EQ(f.ui.messages[0].icon, MsgIcon::Information);
        EXPECT_EQ(f.ui.messages[0].text, QString::fromUtf8(c.done));
        EXPECT_EQ(f.label(), kAllDone);
        EXPECT_TRUE(f.button(c.button)->isEnabled());
        // Reads a table that belongs to the database being backed up, Bill or InsideExt, from the
        // copy. Any row count will do, zero included; what matters is that the query gives a
        // value.
        EXPECT_NE(valueIn(target, QStringLiteral("SELECT count(*) FROM ") + QString::fromUtf8(c.table)),
            std::nullopt);
    }
}

TEST(BackupWindow, CancellingAFileDialogIsSilent)
{
    for (const char* name : { "cmdBackupBill", "cmdBackupSwitch", "cmdRestoreBill", "cmdRestoreSwitch" }) {
        SCOPED_TRACE(name);
        WindowFixture f;
        f.click(name); // no answer queued: the dialog is cancelled
        EXPECT_EQ(f.ui.dialogs.size(), 1);
        EXPECT_TRUE(f.ui.messages.isEmpty());
        EXPECT_TRUE(f.label().isEmpty());
        EXPECT_TRUE(f.button(name)->isEnabled());
    }
}

TEST(BackupWindow, RestoreRefusesOrRestoresAndSaysSo)
{
    struct Case {
        const char* name;
        const char* button;
        // A function and not a plain path, because each case gets its own fixture and the file has
        // to be made in that fixture's directories.
        std::function<QString(WindowFixture&)> source;
        MsgIcon icon;
        QString text;
        bool restored;
    } cases[] = {
        { "live file typed in capitals", "cmdRestoreBill",
            [](WindowFixture& f) -> QString { return f.dirs.inData(QStringLiteral("BILL.db")); },
            MsgIcon::Warning, QStringLiteral("要恢复的话单数据库是当前正在使用的数据库!"), false },
        { "live parameter file", "cmdRestoreSwitch",
            [](WindowFixture& f) -> QString { return f.dirs.switchPath(); }, MsgIcon::Warning,
            QStringLiteral("要恢复的参数数据库是当前正在使用的数据库!"), false },
        { "parameter database in the ticket slot", "cmdRestoreBill",
            [](WindowFixture& f) -> QString {
                const QString p = f.dirs.file(QStringLiteral("switch-20240301.db"));
                // A well-formed database, but of the other kind, so the refusal cannot come from a
                // failure to open it.
                writeDatabase(p, db::DbFile::Switch);
                return p;
            },
            MsgIcon::Warning, QStringLiteral("选定的数据库不是话单数据库，请检查！"), false },
        { "not a database", "cmdRestoreBill",
            [](WindowFixture& f) -> QString {
                const QString p = f.dirs.file(QStringLiteral("notes.db"));
                QFile file(p);
                file.open(QIODevice::WriteOnly);
                // Enough bytes to be read as a file header, but not SQLite's. The expected text is
                // SQLite's message with its result code, 26 (SQLITE_NOTADB), directly after it.
                file.write(QByteArray(2048, 'n'));
                return p;
            },
            MsgIcon::None, QStringLiteral("file is not a database26"), false },
        { "a ticket backup of a later program", "cmdRestoreBill",
            [](WindowFixture& f) -> QString {
                const QString p = f.dirs.file(QStringLiteral("Bill-20300101.db"));
                writeDatabase(p, db::DbFile::Bill, 11);
                TestConnection c(p);
                // Stamps a version above kSchemaVersion on an otherwise ordinary ticket backup;
                // the refusal has to name both numbers.
                c.exec(QStringLiteral("PRAGMA user_version = 40"));
                return p;
            },
            MsgIcon::Warning,
            QStringLiteral("选定的话单数据库的版本（40）比本程序支持的版本（%"
                           "1）新，不能恢复。当前的话单数据库未作任何改动。")
                .arg(db::kSchemaVersion),
            false },
        { "a ticket backup", "cmdRestoreBill",
            [](WindowFixture& f) -> QString {
                const QString p = f.dirs.file(QStringLiteral("Bill-20240301.db"));
                // Holds 11 tickets against the live file's 4, so the count after the restore shows
                // which file is in place.
                writeDatabase(p, db::DbFile::Bill, 11);
                return p;
            },
            MsgIcon::Information, QStringLiteral("恢复话单数据库操作完成！"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture f;
        // Both live files are read before the click, so that a refusal can be shown to have left
        // them unchanged byte for byte.
        const QByteArray billBefore = fileBytes(f.dirs.billPath());
        const QByteArray switchBefore = fileBytes(f.dirs.switchPath());
        f.ui.files.enqueue(c.source(f));
        f.click(c.button);
        ASSERT_EQ(f.ui.dialogs.size(), 1);
        EXPECT_FALSE(f.ui.dialogs[0].save);
        EXPECT_FALSE(f.ui.dialogs[0].buttonEnabled);
        EXPECT_EQ(f.ui.dialogs[0].filter,
            QString::fromLatin1(c.button) == QLatin1String("cmdRestoreBill")
                ? QStringLiteral("话单数据库 (*.db)")
                : QStringLiteral("参数数据库 (*.db)"));
        ASSERT_EQ(f.ui.messages.size(), 1);
        EXPECT_EQ(f.ui.messages[0].icon, c.icon);
        EXPECT_EQ(f.ui.messages[0].title, kTitle);
        EXPECT_EQ(f.ui.messages[0].text, c.text);
        EXPECT_TRUE(f.button(c.button)->isEnabled());
        // Holds for the successful case too, since that one restores the ticket database and must
        // leave the parameter database alone.
        EXPECT_EQ(fileBytes(f.dirs.switchPath()), switchBefore);
        if (c.restored) {
            EXPECT_EQ(f.label(), kAllDone);
            EXPECT_EQ(ticketCount(f.dirs.billPath()), 11);
        } else {
            // A refused restore must not claim completion in the status line, and the ticket
            // database must still be the one from before.
            EXPECT_NE(f.label(), kAllDone);
            EXPECT_EQ(fileBytes(f.dirs.billPath()), billBefore);
        }
    }
}

TEST(BackupWindow, RestoreAndCompactionRefusedWhileQuorvelRunsOnTheDataDirectory)
{
    WindowFixture f;
    const QString backupFile = f.dirs.file(QStringLiteral("Bill-20240301.db"));
    writeDatabase(backupFile, db::DbFile::Bill, 11);
    const QByteArray billBefore = fileBytes(f.dirs.billPath());
    const QByteArray switchBefore = fileBytes(f.dirs.switchPath());
    // Takes the lock on the data directory that a running Quorvel would hold, and keeps it until
    // the end of the test.
    InstanceGuard quorvel(f.dirs.data);
    ASSERT_TRUE(quorvel.tryAcquire());

    // The queued answer is a backup that could be restored, so the refusal can only be due to the
    // lock.
    f.ui.files.enqueue(backupFile);
    f.click("cmdRestoreBill");
    f.click("cmdRepair");
    EXPECT_TRUE(f.ui.dialogs.isEmpty()); // refused before a file is asked for
    // One message for each of the two clicks, both with the same text.
    ASSERT_EQ(f.ui.messages.size(), 2);
    for (const auto& m : f.ui.messages) {
        EXPECT_EQ(m.icon, MsgIcon::Warning);
        EXPECT_EQ(m.text, programRunningText());
    }
    EXPECT_TRUE(f.button("cmdRestoreBill")->isEnabled());
    EXPECT_TRUE(f.button("cmdRepair")->isEnabled());
    EXPECT_EQ(fileBytes(f.dirs.billPath()), billBefore);
    EXPECT_EQ(fileBytes(f.dirs.switchPath()), switchBefore);
}

TEST(BackupWindow, CompactionReportsEachFileThatFailed)
{
    WindowFixture f;
    // A temporary file left over from an interrupted run must neither stop the compaction nor
    // remain afterwards.
    QFile left(f.dirs.inData(QStringLiteral("SwitchTemp.db")));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("left by an earlier run");
    left.close();

    f.click("cmdRepair");
    ASSERT_EQ(f.ui.messages.size(), 1);
    EXPECT_EQ(f.ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(f.ui.messages[0].text, QStringLiteral("数据库压缩修复完成！"));
    EXPECT_EQ(f.label(), kAllDone);
    EXPECT_FALSE(QFile::exists(f.dirs.inData(QStringLiteral("SwitchTemp.db"))));
    EXPECT_TRUE(f.button("cmdRepair")->isEnabled());

    // The parameter database held locked elsewhere: it stays, and the box says so.
    const QByteArray switchBefore = fileBytes(f.dirs.switchPath());
    // A second connection with an exclusive transaction keeps the compaction from using the
    // parameter database, while the ticket database stays free.
    TestConnection holder(f.dirs.switchPath());
    ASSERT_TRUE(holder.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    // Drops the first run's message, so that the count below covers the second run alone.
    f.ui.messages.clear();
    f.click("cmdRepair");
    ASSERT_EQ(f.ui.messages.size(), 1);
    EXPECT_EQ(f.ui.messages[0].icon, MsgIcon::Warning);
    // One line for each database: the failure, with SQLite's message and its result code 5
    // (SQLITE_BUSY), then the success of the other. One failed file does not keep the other from
    // being compacted.
    EXPECT_EQ(f.ui.messages[0].text,
        QStringLiteral("参数数据库压缩失败：database is locked5\n话单数据库压缩修复完成！"));
    // The status line reads the same after a partial failure; the message box is what tells the
    // two outcomes apart.
    EXPECT_EQ(f.label(), kAllDone);
    EXPECT_TRUE(f.button("cmdRepair")->isEnabled());
    // Releases the lock before the files are compared. The transaction wrote nothing, so the
    // parameter database must match the bytes read before it.
    EXPECT_TRUE(holder.exec(QStringLiteral("ROLLBACK")));
    EXPECT_EQ(fileBytes(f.dirs.switchPath()), switchBefore);
    // Two compactions later, the ticket database still has the 4 tickets the fixture wrote.
    EXPECT_EQ(ticketCount(f.dirs.billPath()), 4);
}
