// Shared main for every test executable: a QCoreApplication (or QApplication
// when widgets are built in) exists for the whole run, so event loops, timers
// and sockets work inside tests.
#include <gtest/gtest.h>

#ifdef QUORVEL_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
