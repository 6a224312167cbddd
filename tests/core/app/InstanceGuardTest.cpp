/*
 * Checks that one guard at a time holds the lock of a data directory and that the lock becomes
 * free however its holder ends. A guard is built for a directory, gives its lock path at once and
 * takes the lock in tryAcquire; its destructor releases it. The tests cover a second guard, a
 * leftover file and, on Unix, a real second process.
 */
#include "app/InstanceGuard.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using quorvel::InstanceGuard;

TEST(InstanceGuard, SecondCopyForTheSameDataDirectoryIsRefusedOthersAreNot)
{
    QTemporaryDir a, b;
    ASSERT_TRUE(a.isValid() && b.isValid());
    InstanceGuard first(a.path());
    ASSERT_TRUE(first.tryAcquire());

    // Both guards live in one process, so equal process ids must not count as permission.
    InstanceGuard second(a.path());
    EXPECT_FALSE(second.tryAcquire());

    InstanceGuard otherDir(b.path());
    EXPECT_TRUE(otherDir.tryAcquire());
    EXPECT_NE(first.lockPath(), otherDir.lockPath());
}

TEST(InstanceGuard, LockIsFreeAgainWhenTheFirstCopyEnds)
{
    QTemporaryDir a;
    ASSERT_TRUE(a.isValid());
    {
        InstanceGuard first(a.path());
        ASSERT_TRUE(first.tryAcquire());
    }
    InstanceGuard again(a.path());
    EXPECT_TRUE(again.tryAcquire());
}

TEST(InstanceGuard, LockLeftByAKilledCopyIsTakenOver)
{
    QTemporaryDir a;
    ASSERT_TRUE(a.isValid());
    InstanceGuard guard(a.path());
    // A lock file as a killed process leaves it: its process id no longer runs.
    QFile f(guard.lockPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Process id, program name and host name, one a line. The id is far above those a system hands
    // out, and it can be judged just on the host named.
    f.write("2147483000\nQuorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    f.close();
    EXPECT_TRUE(guard.tryAcquire());
}

TEST(InstanceGuard, TheLockFileGoesWithTheGuardAndNamesItsHolder)
{
    QTemporaryDir a;
    ASSERT_TRUE(a.isValid());
    QString path;
    {
        InstanceGuard guard(a.path());
        ASSERT_TRUE(guard.tryAcquire());
        path = guard.lockPath();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
    }
    EXPECT_FALSE(QFile::exists(path));
}

#ifdef Q_OS_UNIX
// Another process holds the lock: refused; that process killed, the kernel
// lets go of its lock and the next copy starts.
TEST(InstanceGuard, ALockHeldByAnotherProcessRefusesUntilThatProcessIsKilled)
{
    QTemporaryDir a;
    ASSERT_TRUE(a.isValid());
    InstanceGuard guard(a.path());
    const QByteArray path = QFile::encodeName(guard.lockPath());
    // The pipe makes the parent wait until the child has tried the lock; without it tryAcquire
    // could come first.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls between fork and _exit.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
        // LOCK_NB lets the child report a failure instead of hanging.
        const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        for (int i = 0; i < 60; ++i) // ends by itself after a minute at most
            ::sleep(1);
        ::_exit(0);
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, '1');
    EXPECT_FALSE(guard.tryAcquire());
    ::kill(child, SIGKILL);
    int status = 0;
    // kill merely sends the signal. Once waitpid returns, the child's descriptors are closed and
    // its lock is gone.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(guard.tryAcquire());
}
#endif
