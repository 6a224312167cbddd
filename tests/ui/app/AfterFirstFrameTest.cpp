// What waits for the window's first frame (the session's bill.db, its
// ticket intake and the link) runs once, after that frame; a window that is
// shown but never painted runs it after the bound, a closed one never.
#include "ui/AfterFirstFrame.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <gtest/gtest.h>

using quorvel::test::waitFor;
using quorvel::ui::afterFirstFrame;

namespace {

// Counts the window's paint events; eats them when told to.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(bool eat)
        : m_eat(eat)
    { }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Paint)
            return QObject::eventFilter(o, e);
        ++paints;
        return m_eat;
    }
    int paints = 0;

private:
    bool m_eat;
};

// The watch has run or given up: it is gone from the window's children.
bool watchGone(const QWidget& window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.findChild<QObject*>(QStringLiteral("afterFirstFrame"), Qt::FindDirectChildrenOnly)
        == nullptr;
}

} // namespace

TEST(AfterFirstFrame, RunsOnceAfterTheFirstPaint)
{
    QMainWindow window;
    PaintWatch paints(false);
    int runs = 0;
    int paintsBeforeRun = -1;
    // A bound far beyond the test's wait: only the paint can start it.
    afterFirstFrame(
        &window,
        [&] {
            ++runs;
            paintsBeforeRun = paints.paints;
        },
        600000);
    window.installEventFilter(&paints);
    EXPECT_EQ(runs, 0) << "not before the window is shown";
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(waitFor([&] { return runs > 0; }));
    EXPECT_GE(paintsBeforeRun, 1);
    window.update();
    ASSERT_TRUE(waitFor([&] { return paints.paints > paintsBeforeRun && watchGone(window); }));
    EXPECT_EQ(runs, 1);
}

TEST(AfterFirstFrame, AShownWindowNeverPaintedRunsItAfterTheBound)
{
    QMainWindow window;
    int runs = 0;
    afterFirstFrame(
        &window, [&] { ++runs; }, 50);
    // Installed after it, this filter sees the paint events first and eats them.
    PaintWatch eater(true);
    window.installEventFilter(&eater);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(waitFor([&] { return runs > 0; }));
    EXPECT_EQ(runs, 1);
}

TEST(AfterFirstFrame, AWindowClosedFirstNeverRunsIt)
{
    QMainWindow window;
    int runs = 0;
    afterFirstFrame(
        &window, [&] { ++runs; }, 50);
    window.show();
    window.close();
    ASSERT_TRUE(waitFor([&] { return watchGone(window); }));
    EXPECT_EQ(runs, 0);

    // Never shown at all: the same.
    QMainWindow hidden;
    afterFirstFrame(
        &hidden, [&] { ++runs; }, 50);
    ASSERT_TRUE(waitFor([&] { return watchGone(hidden); }));
    EXPECT_EQ(runs, 0);
}
