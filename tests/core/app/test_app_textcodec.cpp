// The ANSI code page is GBK and nothing else: the start check names a codec
// this Qt lacks, and GBK itself encodes the Chinese texts both ways.
#include "app/TextCodec.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(AnsiCodec, TheStartCheckRefusesACodecThisQtLacks)
{
    struct Case {
        const char* name;
        bool missing;
    };
    const Case cases[] = {
        { nullptr, false },
        { "GBK", false },
        { "x-quorvel-no-such-codec", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(default)");
        const QString text = ansiCodecMissingText(c.name);
        EXPECT_EQ(text.isEmpty(), !c.missing) << text.toStdString();
        if (c.missing) {
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.name))) << text.toStdString();
        }
    }
}

TEST(AnsiCodec, ChineseTextsAreGbkBothWays)
{
    // "话单" in GBK.
    const QByteArray gbk("\xBB\xB0\xB5\xA5", 4);
    EXPECT_EQ(toAnsi(QStringLiteral("话单")), gbk);
    EXPECT_EQ(fromAnsi(gbk), QStringLiteral("话单"));
    EXPECT_EQ(fromAnsi(toAnsi(QStringLiteral("主叫,8001"))), QStringLiteral("主叫,8001"));
}
