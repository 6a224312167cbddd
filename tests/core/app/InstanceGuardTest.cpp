#include "app/InstanceGuard.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using quorvel::InstanceGuard;

TEST(InstanceGuard, SecondCopyForTheSameDataDirectoryIsRefusedOthersAreNot)
{
    QTemporaryDir a, b;
    ASSERT_TRUE(a.isValid() && b.isValid());
    InstanceGuard first(a.path());
    ASSERT_TRUE(first.tryAcquire());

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
    f.write("2147483000\nQuorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    f.close();
    EXPECT_TRUE(guard.tryAcquire());
}
