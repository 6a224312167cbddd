/*
 * Checks how StartBackupTool asks, starts the tool and tells its caller whether to end. The
 * scripted UI answers the question and records the messages, while a lambda given as the last
 * argument takes the place of the real process start and notes its call. The Unix test leaves the
 * lambda out and lets a shell script run for real, which reports its arguments through a file.
 */
#include "ScriptedUiServices.h"
#include "WaitFor.h"
#include "backup/BackupToolStarter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::backup;
using namespace quorvel::test;

namespace {

const QString kQuestionTitle = QStringLiteral("备份、恢复、压缩数据库");
const QString kQuestion = QStringLiteral("备份恢复操作将关闭本软件再打开另一个软件进行处理，是否继续？");
const QString kCode = QStringLiteral("507914268830152947");

struct Started {
    QString program;
    QStringList arguments;
};

// Puts an executable file where backupToolPath(dir) points, so that the tool counts as present. A
// failed ASSERT leaves only this helper; the calling test goes on after it.
void placeTool(const QString& dir)
{
    QFile f(backupToolPath(dir));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

TEST(StartBackupTool, AsksFirstAndOnYesStartsTheToolWithTheCodeAndEnds)
{
    QTemporaryDir dir;
    placeTool(dir.path());
    struct Case {
        MsgAnswer answer;
        bool starts;
    } cases[] = { { MsgAnswer::No, false }, { MsgAnswer::Yes, true } };
    for (const Case& c : cases) {
        ScriptedUiServices ui;
        ui.answers.enqueue(c.answer);
        QList<Started> started;
        const bool mustEnd
            = StartBackupTool(ui, dir.path(), kCode, [&](const QString& p, const QStringList& a) {
                  started.append({ p, a });
                  return true;
              });
        EXPECT_EQ(mustEnd, c.starts);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].title, kQuestionTitle);
        EXPECT_EQ(ui.messages[0].text, kQuestion);
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);
        ASSERT_EQ(started.size(), c.starts ? 1 : 0);
        if (c.starts) {
            EXPECT_EQ(started[0].program, backupToolPath(dir.path()));
            EXPECT_EQ(started[0].arguments, QStringList { kCode });
        }
    }
}

TEST(StartBackupTool, AToolThatIsMissingOrDoesNotStartIsToldAndTheProgramKeepsRunning)
{
    QTemporaryDir missing;
    QTemporaryDir present;
    placeTool(present.path());
    struct Case {
        const char* name;
        QString dir;
        bool starterSucceeds;
        // With the file missing the starter must not be called at all, so starterSucceeds has no
        // effect in the first row; in the second it is called once and returns false.
        int starterCalls;
    } cases[] = {
        { "missing file", missing.path(), true, 0 },
        { "start fails", present.path(), false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No answer is queued in this test, yet the second row expects the starter to be called,
        // so the scripted default has to let the question pass.
        ScriptedUiServices ui;
        int calls = 0;
        const bool mustEnd = StartBackupTool(ui, c.dir, kCode, [&](const QString&, const QStringList&) {
            ++calls;
            return c.starterSucceeds;
        });
        EXPECT_FALSE(mustEnd);
        EXPECT_EQ(calls, c.starterCalls);
        ASSERT_EQ(ui.messages.size(), 2);
        EXPECT_EQ(ui.messages[1].icon, MsgIcon::Warning);
        EXPECT_TRUE(ui.messages[1].text.contains(QDir::toNativeSeparators(backupToolPath(c.dir))))
            << qPrintable(ui.messages[1].text);
    }
}

#ifdef Q_OS_UNIX
TEST(StartBackupTool, StartsARealProgramDetachedWithTheCodeAsItsWholeCommandLine)
{
    QTemporaryDir dir;
    const QString out = QDir(dir.path()).filePath(QStringLiteral("args.txt"));
    {
        QFile f(backupToolPath(dir.path()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script prints the argument count and then each argument, each followed by a bar, so
        // one argument gives 1|507914268830152947|. It writes to a .part file and renames it at
        // the end, since the test waits only for the name to exist and could otherwise read half a
        // line.
        f.write("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + out.toUtf8() + ".part\"\nmv \"" + out.toUtf8()
            + ".part\" \"" + out.toUtf8() + "\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    ScriptedUiServices ui;
    EXPECT_TRUE(StartBackupTool(ui, dir.path(), kCode));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(out); }, 30000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("1|") + kCode + QLatin1Char('|'));
}
#endif
