// The data directory is for its owner alone: new files are made so, and a
// folder from before (or one copied in with open modes) is closed at start,
// with one log line saying what changed.
#include "FileModes.h"
#include "app/DataDirPermissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace quorvel;

#ifdef Q_OS_UNIX

namespace {

QStringList g_lines;

void capture(QtMsgType, const QMessageLogContext& ctx, const QString& msg)
{
    if (ctx.category && QByteArray(ctx.category) == "quorvel.app")
        g_lines << msg;
}

using test::modeOf;

bool makeFile(const QString& path, int mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

class LogCapture {
public:
    LogCapture()
    {
        g_lines.clear();
        m_previous = qInstallMessageHandler(capture);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

} // namespace

TEST(DataDirPermissions, AnOpenFolderFromBeforeIsClosedOnceWithOneLogLine)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString data = tmp.filePath(QStringLiteral("data"));
    const QString outside = tmp.filePath(QStringLiteral("elsewhere.txt"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
    const QDir d(data);
    struct Entry {
        const char* name;
        int before;
        int after;
    };
    // Owner bits stay: a program kept in the folder (a portable install) still runs.
    const std::vector<Entry> files = {
        { "Switch.db", 0644, 0600 },
        { "bill.db", 0644, 0600 },
        { "bill.db-wal", 0664, 0600 },
        { "Long.sie", 0644, 0600 },
        { "quorvel.log", 0666, 0600 },
        { "Quorvel", 0755, 0700 },
        { "ports.ini", 0600, 0600 },
    };
    for (const Entry& e : files)
        ASSERT_TRUE(makeFile(d.filePath(QString::fromLatin1(e.name)), e.before)) << e.name;
    // A link and a subfolder are not the folder's own files: left as they are,
    // and the link's target outside is not touched through it.
    ASSERT_TRUE(makeFile(outside, 0644));
    ASSERT_TRUE(QFile::link(outside, d.filePath(QStringLiteral("link.txt"))));
    ASSERT_TRUE(d.mkdir(QStringLiteral("old-backups")));
    ASSERT_EQ(::chmod(QFile::encodeName(d.filePath(QStringLiteral("old-backups"))).constData(), 0755), 0);

    {
        LogCapture log;
        EXPECT_EQ(tightenDataDirectory(data), 7); // the folder and six files
        ASSERT_EQ(g_lines.size(), 1) << g_lines.join('\n').toStdString();
        EXPECT_TRUE(g_lines[0].contains(QDir::toNativeSeparators(d.absolutePath())));
        EXPECT_TRUE(g_lines[0].contains(QStringLiteral("Switch.db")));
        EXPECT_FALSE(g_lines[0].contains(QStringLiteral("ports.ini"))) << "it was closed already";
    }
    EXPECT_EQ(modeOf(data), 0700);
    for (const Entry& e : files)
        EXPECT_EQ(modeOf(d.filePath(QString::fromLatin1(e.name))), e.after) << e.name;
    EXPECT_EQ(modeOf(outside), 0644);
    EXPECT_EQ(modeOf(d.filePath(QStringLiteral("old-backups"))), 0755);

    // A closed folder is left in peace: nothing changed, nothing logged.
    {
        LogCapture log;
        EXPECT_EQ(tightenDataDirectory(data), 0);
        EXPECT_TRUE(g_lines.isEmpty()) << g_lines.join('\n').toStdString();
    }
    // A folder that does not exist (yet) is no error.
    {
        LogCapture log;
        EXPECT_EQ(tightenDataDirectory(tmp.filePath(QStringLiteral("none"))), 0);
        EXPECT_TRUE(g_lines.isEmpty());
    }
}

TEST(DataDirPermissions, FilesAndFoldersMadeAfterwardsAreTheOwnersAlone)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    restrictNewFilesToOwner();
    const QString folder = tmp.filePath(QStringLiteral("new/data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile f(QDir(folder).filePath(QStringLiteral("Long.sie")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(f.fileName()), 0600);
}

// The empty file a database copy is written into: 0600 before its first
// byte whatever the umask (even one that takes the owner's own write bit),
// never over a file that is there, and a clear reason when it cannot be.
TEST(DataDirPermissions, AnOwnerOnlyFileIsMadeEmptyAndClosedWhateverTheUmask)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const int umasks[] = { 0, 022, 077, 0277 };
    for (const int mask : umasks) {
        SCOPED_TRACE(mask);
        const QString path = tmp.filePath(QStringLiteral("copy-%1.db").arg(mask));
        QString error;
        {
            const test::ScopedUmask scoped(mask);
            ASSERT_TRUE(createOwnerOnlyFile(path, error)) << error.toStdString();
        }
        EXPECT_EQ(modeOf(path), 0600);
        EXPECT_EQ(QFileInfo(path).size(), 0);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append)) << "the owner writes into it";
    }

    const QString existing = tmp.filePath(QStringLiteral("there.db"));
    ASSERT_TRUE(makeFile(existing, 0644));
    const QString missingFolder = tmp.filePath(QStringLiteral("no/such/folder/copy.db"));
    struct Refusal {
        const char* name;
        QString path;
        int number;
    } refusals[] = {
        { "a file that is there", existing, EEXIST },
        { "a folder that is not", missingFolder, ENOENT },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        QString error;
        int number = 0;
        EXPECT_FALSE(createOwnerOnlyFile(r.path, error, &number));
        EXPECT_EQ(number, r.number);
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(modeOf(existing), 0644);
    EXPECT_EQ(QFileInfo(existing).size(), 1) << "left as it was";
}

#else

TEST(DataDirPermissions, WindowsKeepsTheFoldersInheritedAccess)
{
    QTemporaryDir tmp;
    EXPECT_EQ(tightenDataDirectory(tmp.path()), 0);
}

#endif
