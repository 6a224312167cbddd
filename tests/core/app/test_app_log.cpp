// The log file: every message lands in quorvel.log with its category; a full
// log rotates to quorvel.log.1 instead of growing without end.
#include "app/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
