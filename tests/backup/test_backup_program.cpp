/*
 * Runs the Quorvelbak executable as a child process and checks its exit code for different command
 * lines. Each test gives it a fresh temporary data directory through the environment, so no real
 * data is touched. Exit code 2 is the refusal both tests expect.
 */
#include "Programs.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel::test;

namespace {

const QString kCode = QStringLiteral("507914268830152947");

// Runs Quorvelbak on dataDir; the exit code, or -1 when it did not end
// within the bound (it showed its window and waits).
int runTool(const QString& dataDir, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_DATA_DIR"), dataDir);
    // Lets the tool run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(binPath(QStringLiteral("Quorvelbak")), args);
    if (!p.waitForStarted(30000))
        return -2;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(10000);
        return -1;
    }
    // The negative results (-1 still running, -2 not started, -3 crashed) cannot be mistaken for
    // the expected exit code 2.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

} // namespace

TEST(Quorvelbak, EndsBeforeShowingAWindowUnlessTheCommandLineIsExactlyTheCode)
{
    QTemporaryDir dir;
    // Near misses of the code: no argument, one digit too many, an extra argument, a leading
    // space, and 17 of its 18 digits.
    const QList<QStringList> commandLines {
        {},
        { kCode + QLatin1Char('0') },
        { kCode, QStringLiteral("x") },
        { QLatin1Char(' ') + kCode },
        { kCode.left(17) },
        { QStringLiteral("/backup") },
    };
    for (const QStringList& args : commandLines)
        EXPECT_EQ(runTool(dir.path(), args), 2) << qPrintable(args.join(QLatin1Char('|')));
    // Nothing was written into the data directory.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(Quorvelbak, ACodeSetInTheDataDirectoryReplacesTheShippedOne)
{
    QTemporaryDir dir;
    {
        // The inner block ends the life of ini, which writes the file to disk before the tool
        // starts.
        QSettings ini(QDir(dir.path()).filePath(QStringLiteral("backup.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("BackupAccessCode"), QStringLiteral("111122223333444455"));
    }
    EXPECT_EQ(runTool(dir.path(), { kCode }), 2);
}
