// The ribbon's pages: each as high as its buttons once the ribbon is first
// shown, and again after the ribbon is rebuilt while on screen.
#include "ui/ribbon/Ribbon.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

using quorvel::ui::Ribbon;

namespace {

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

// Fitted: fixed to the page's buttons and a sideways scroll bar.
void expectFitted(const Ribbon& ribbon, const char* when)
{
    const QList<QScrollArea*> pages = ribbon.findChildren<QScrollArea*>();
    ASSERT_EQ(pages.size(), 2) << when;
    for (const QScrollArea* page : pages) {
        const int fitted
            = page->widget()->sizeHint().height() + page->horizontalScrollBar()->sizeHint().height();
        EXPECT_EQ(page->minimumHeight(), fitted) << when << " " << page->widget()->objectName().toStdString();
        EXPECT_EQ(page->maximumHeight(), fitted) << when << " " << page->widget()->objectName().toStdString();
    }
}

} // namespace

TEST(Ribbon, EveryPageIsAsHighAsItsButtonsOnceShownAndAfterARebuild)
{
    Ribbon ribbon;
    fill(ribbon, QStringLiteral("话单管理"));
    ribbon.show();
    expectFitted(ribbon, "first shown");
    const int oneLine = ribbon.findChildren<QScrollArea*>().first()->height();

    // Rebuilt on screen (a change of rights), with captions of two lines.
    fill(ribbon, QStringLiteral("话单\n管理"));
    expectFitted(ribbon, "rebuilt on screen");
    EXPECT_GT(ribbon.findChildren<QScrollArea*>().first()->minimumHeight(), oneLine);
    EXPECT_EQ(ribbon.button(1)->text(), QStringLiteral("话单\n管理"));
}
