// The ribbon makes a tab's buttons when the tab is first shown (or one of
// them is asked for), each page as high as its buttons; a rebuild on screen
// does the same over again.
#include "ui/ribbon/Ribbon.h"

#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

using quorvel::ui::Ribbon;

namespace {

// Two tabs of two groups of three buttons: ids 1-6 on the first, 7-12 on
// the second.
void fill(Ribbon& ribbon, const QString& caption)
{
    ribbon.clear();
    int id = 1;
    for (const char* tab : { "开始", "参数设置" })
        for (const char* group : { "常用", "系统" })
            for (int i = 0; i < 3; ++i)
                ribbon.addButton(
                    QString::fromUtf8(tab), QString::fromUtf8(group), id++, caption, caption, QIcon());
}

QScrollArea* page(const Ribbon& ribbon, int tab)
{
    for (QScrollArea* area : ribbon.findChildren<QScrollArea*>())
        if (area->widget() && area->widget()->objectName() == QStringLiteral("ribbonPage%1").arg(tab))
            return area;
    return nullptr;
}

int madeButtons(const Ribbon& ribbon)
{
    return int(ribbon.findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^cmd"))).size());
}

// Fitted: fixed to the page's buttons and a sideways scroll bar.
void expectFitted(const QScrollArea* area, const char* when)
{
    ASSERT_NE(area, nullptr) << when;
    const int fitted = area->widget()->sizeHint().height() + area->horizontalScrollBar()->sizeHint().height();
    EXPECT_EQ(area->minimumHeight(), fitted) << when;
    EXPECT_EQ(area->maximumHeight(), fitted) << when;
}

} // namespace

TEST(Ribbon, ATabsButtonsAreMadeWhenItIsFirstShownEachPageFittedToThem)
{
    Ribbon ribbon;
    fill(ribbon, QStringLiteral("话单管理"));
    ribbon.show();
    EXPECT_EQ(madeButtons(ribbon), 6) << "only the shown tab's";
    expectFitted(page(ribbon, 0), "the first tab");
    // Everything about the waiting buttons is known already.
    EXPECT_EQ(ribbon.buttonIds().size(), 12);
    EXPECT_EQ(ribbon.tabOf(7), 1);
    EXPECT_EQ(ribbon.groupOf(10), QStringLiteral("系统"));

    ribbon.setCurrentTab(1);
    EXPECT_EQ(madeButtons(ribbon), 12);
    expectFitted(page(ribbon, 1), "the second tab, once shown");
    EXPECT_EQ(page(ribbon, 1)->height(), page(ribbon, 0)->height());
    ASSERT_NE(ribbon.button(7), nullptr);
    EXPECT_EQ(ribbon.button(7)->objectName(), QStringLiteral("cmd7"));

    // Rebuilt on screen (a change of rights), with captions of two lines,
    // and back on the second tab (as the window keeps the tab): taller.
    const int oneLine = page(ribbon, 1)->height();
    fill(ribbon, QStringLiteral("话单\n管理"));
    EXPECT_EQ(madeButtons(ribbon), 6) << "the first tab's, shown while the ribbon is filled";
    ribbon.setCurrentTab(1);
    EXPECT_EQ(madeButtons(ribbon), 12);
    expectFitted(page(ribbon, 1), "rebuilt on screen");
    EXPECT_GT(page(ribbon, 1)->minimumHeight(), oneLine);

    // A waiting button asked for is made, with the rest of its tab.
    fill(ribbon, QStringLiteral("系统参数"));
    EXPECT_EQ(madeButtons(ribbon), 6);
    QToolButton* waiting = ribbon.button(9);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->text(), QStringLiteral("系统参数"));
    EXPECT_EQ(madeButtons(ribbon), 12);
    expectFitted(page(ribbon, 1), "made for button()");
    EXPECT_EQ(ribbon.button(99), nullptr);
}
