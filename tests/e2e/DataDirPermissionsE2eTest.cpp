// The built Quorvel on a data directory left open to other accounts (folder
// 0755, files 0644, as an older version or a copy made it): the start closes
// it, says so once in the log, and what the running program creates (the
// ticket database's WAL files) is the owner's alone too.
#include "E2eSupport.h"

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace quorvel::test;

using DataDirPermissionsE2e = E2eTest;

#ifdef Q_OS_UNIX

namespace {

int modeOf(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

bool setMode(const QString& path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

QStringList filesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList linesWith(const QString& text, const QString& what)
{
    QStringList out;
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (l.contains(what))
            out << l;
    return out;
}

} // namespace

TEST_F(DataDirPermissionsE2e, AnOpenFolderIsClosedAtStartAndSaidOnce)
{
    // Nothing listens on the link's port: the program starts and keeps trying.
    ASSERT_TRUE(linkToSimulator(data, freeLoopbackPort()));
    ASSERT_TRUE(setMode(data, 0755));
    for (const QString& f : filesOf(data))
        ASSERT_TRUE(setMode(QDir(data).filePath(f), 0644)) << f.toStdString();

    const QString said = QStringLiteral("was open to other accounts");
    QuorvelProcess app(data);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitUntilUp());
    EXPECT_EQ(modeOf(data), 0700);
    const QStringList files = filesOf(data);
    EXPECT_TRUE(files.contains(QStringLiteral("quorvel.log")));
    for (const QString& f : files)
        EXPECT_EQ(modeOf(QDir(data).filePath(f)) & 077, 0) << f.toStdString();
    const QStringList said1 = linesWith(app.log(), said);
    ASSERT_EQ(said1.size(), 1) << app.log().toStdString();
    EXPECT_TRUE(said1[0].contains(QStringLiteral("Switch.db"))) << said1[0].toStdString();
    EXPECT_TRUE(said1[0].contains(QStringLiteral("bill.db"))) << said1[0].toStdString();
    EXPECT_TRUE(app.terminate());

    // The next start finds it closed and says nothing more.
    QuorvelProcess again(data);
    ASSERT_TRUE(again.start());
    ASSERT_TRUE(again.waitUntilUp());
    EXPECT_EQ(linesWith(again.log(), said).size(), 1);
    EXPECT_TRUE(again.terminate());
}

#endif
