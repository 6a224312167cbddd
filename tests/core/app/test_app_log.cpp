// The log file: every message lands in quorvel.log with its time stamp, level
// and category; a full log rotates to quorvel.log.1 instead of growing
// without end; a log that cannot be written is reported, once.
#include "FileModes.h"
#include "app/Log.h"
#include "app/StatusPanes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/resource.h>
#endif

using namespace quorvel;

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(FileLog, MessagesLandInTheFileAndAFullLogRotatesKeepingOneOlderFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = QDir(dir.path()).filePath(QStringLiteral("quorvel.log"));
    const QString old = log + QStringLiteral(".1");
    ASSERT_TRUE(installFileLog(dir.path(), 4096));

    qCWarning(lcLink) << "first line";
    EXPECT_TRUE(readAll(log).contains("warning quorvel.link: first line"));

    // Well past the limit: the file rotates, more than once.
    for (int i = 0; i < 200; ++i)
        qCInfo(lcTickets).noquote() << QStringLiteral("line %1 ").arg(i) + QString(60, QLatin1Char('x'));
    removeFileLog();

    const QByteArray current = readAll(log);
    const QByteArray older = readAll(old);
    EXPECT_LE(current.size(), 4096 + 200);
    EXPECT_LE(older.size(), 4096 + 200);
    EXPECT_GT(older.size(), 0);
    EXPECT_TRUE(current.contains("line 199 ")) << "the newest line is in the current file";
    EXPECT_FALSE(current.contains("first line"));
    EXPECT_FALSE(QFile::exists(log + QStringLiteral(".2")));
}

#ifdef Q_OS_UNIX
// The log names numbers and operators: a new one, the first as the one
// after a rotation, is its owner's alone under the umask of a login shell.
TEST(FileLog, ANewLogIsTheOwnersAloneWhateverTheUmask)
{
    const test::ScopedUmask loginShell(022);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = QDir(dir.path()).filePath(QStringLiteral("quorvel.log"));
    ASSERT_TRUE(installFileLog(dir.path(), 4096));
    qCWarning(lcApp) << "first line";
    EXPECT_EQ(test::modeOf(log), 0600);
    for (int i = 0; i < 100; ++i)
        qCInfo(lcApp).noquote() << QStringLiteral("line %1 ").arg(i) + QString(60, QLatin1Char('x'));
    removeFileLog();
    ASSERT_TRUE(QFile::exists(log + QStringLiteral(".1"))) << "the log rotated";
    EXPECT_EQ(test::modeOf(log), 0600);
    EXPECT_EQ(test::modeOf(log + QStringLiteral(".1")), 0600);
}
#endif

// Each line: the time stamp to the millisecond, the level, the category.
TEST(FileLog, LinesCarryTimeStampLevelAndCategory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(installFileLog(dir.path()));
    qCWarning(lcLink) << "a warning";
    qCInfo(lcTickets).noquote() << "some info";
    qCCritical(lcDb).noquote() << "critical";
    removeFileLog();

    const QStringList lines
        = QString::fromUtf8(readAll(QDir(dir.path()).filePath(QStringLiteral("quorvel.log"))))
              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected = { QStringLiteral("warning quorvel.link: a warning"),
        QStringLiteral("info quorvel.tickets: some info"), QStringLiteral("critical quorvel.db: critical") };
    ASSERT_EQ(lines.size(), expected.size());
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const QRegularExpressionMatch m = stamp.match(lines[i]);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(lines[i].mid(m.capturedLength()), expected[i]);
    }
}

// A log file that cannot be opened is said once on stderr and offered to
// the status bar; a good one clears it again.
TEST(FileLog, ALogThatCannotBeOpenedIsReportedOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder where the file should be: cannot be opened, even by root.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("quorvel.log")));
    const QString path = QDir::toNativeSeparators(QDir(dir.path()).filePath(QStringLiteral("quorvel.log")));

    testing::internal::CaptureStderr();
    const bool installed = installFileLog(dir.path());
    qCWarning(lcApp) << "goes to stderr only";
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_FALSE(installed);
    EXPECT_EQ(err.count(QStringLiteral("cannot write the log file")), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(path)) << err.toStdString();
    EXPECT_EQ(fileLogProblem(), QStringLiteral("日志文件无法写入：") + path);

    StatusPanes panes;
    EXPECT_TRUE(showFileLogProblem(panes));
    EXPECT_EQ(panes.text(StatusPanes::Idle), fileLogProblem());

    QTemporaryDir good;
    ASSERT_TRUE(good.isValid());
    ASSERT_TRUE(installFileLog(good.path()));
    EXPECT_TRUE(fileLogProblem().isEmpty());
    removeFileLog();
    StatusPanes fresh;
    EXPECT_FALSE(showFileLogProblem(fresh));
    EXPECT_EQ(fresh.text(StatusPanes::Idle), QStringLiteral("就绪"));
}

#if defined(Q_OS_LINUX)
// A disk that fills up under the log: the limit on file size makes every
// further line fail, as a full disk would. Said once, not once a line. (The
// limit binds the captured stderr too, so only its start is looked at.)
TEST(FileLog, ALogThatStopsTakingLinesIsReportedOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(installFileLog(dir.path()));
    qCInfo(lcApp) << "before the disk filled";

    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i)
        qCInfo(lcApp).noquote() << QStringLiteral("line %1 ").arg(i) + QString(40, QLatin1Char('x'));
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(err.count(QStringLiteral("cannot write the log file")), 1) << err.toStdString();
    EXPECT_FALSE(fileLogProblem().isEmpty());
    removeFileLog();
    EXPECT_TRUE(fileLogProblem().isEmpty());
}
#endif
