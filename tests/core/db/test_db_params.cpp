#include "ScriptedUiServices.h"

#include "db/Schema.h"
#include "db/SqlAccess.h"
#include "params/PortByCode.h"
#include "params/SysParaCounts.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <optional>

using namespace quorvel;
using quorvel::test::ScriptedUiServices;

namespace {

class SwitchDbFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("params"));
        m_db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(m_db.open());
        ASSERT_TRUE(db::createSchema(m_db, db::DbFile::Switch));
    }
    void TearDown() override
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("params"));
    }
    void addExtension(int port, const QString& code)
    {
        ASSERT_TRUE(
            db::insertRow(m_db, QStringLiteral("InsideExt"), { { "CsIndex", port }, { "CsCode", code } }));
    }

    QSqlDatabase m_db;
};

// --- PortByCode ----------------------------------------------------------

struct PortCase {
    const char* name;
    QString code;
    int unset;
    int expected;
    std::optional<QString> message; // information box, when one is shown
};

class PortByCodeTest : public SwitchDbFixture, public ::testing::WithParamInterface<PortCase> { };

TEST_P(PortByCodeTest, FindsThePortOrSaysWhyNot)
{
    addExtension(0, QStringLiteral("8000"));
    addExtension(5, QStringLiteral("8005"));
    addExtension(63, QStringLiteral("8063"));
    addExtension(100, QStringLiteral("8100"));
    addExtension(101, QStringLiteral("8005")); // a duplicate further down: the first row wins
    PortCounts counts;
    counts.ExtPortCount = 64;

    const PortCase& c = GetParam();
    ScriptedUiServices ui;
    EXPECT_EQ(PortByCode(m_db, ui, counts, c.code, c.unset), c.expected);
    if (!c.message) {
        EXPECT_TRUE(ui.messages.isEmpty());
        return;
    }
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(ui.messages[0].text, *c.message);
}

const QString kUnknown = QStringLiteral("弹性号码不存在，请核对！");

INSTANTIATE_TEST_SUITE_P(Params, PortByCodeTest,
    ::testing::Values(PortCase { "Found", QStringLiteral("8005"), 255, 5, std::nullopt },
        PortCase { "PortZero", QStringLiteral("8000"), 65535, 0, std::nullopt },
        PortCase { "TrimmedFirst", QStringLiteral("  8063 "), 255, 63, std::nullopt },
        PortCase { "BlankByte", QStringLiteral("   "), 255, 255, std::nullopt },
        PortCase { "EmptyWord", QString(), 65535, 65535, std::nullopt },
        PortCase { "Unknown", QStringLiteral("9999"), 255, -1, kUnknown },
        PortCase { "PatternIsNotAWildcard", QStringLiteral("80%"), 255, -1, kUnknown },
        PortCase { "QuoteIsJustText", QStringLiteral("80'5"), 255, -1, kUnknown },
        PortCase { "PortNotInService", QStringLiteral("8100"), 65535, -1,
            QStringLiteral("弹性号码超出系统可用端口，请核对！端口是：100") }),
    [](const auto& info) { return std::string(info.param.name); });

// --- LoadSysParaCounts -----------------------------------------------------

struct CountsCase {
    const char* name;
    std::vector<std::pair<int, QVariant>> rows; // CsIndex, CsValue
    PortCounts expected;
    bool allRead;
};

class SysParaCountsTest : public SwitchDbFixture, public ::testing::WithParamInterface<CountsCase> { };

TEST_P(SysParaCountsTest, ReadsTheFourCounts)
{
    const CountsCase& c = GetParam();
    for (const auto& [index, value] : c.rows)
        ASSERT_TRUE(
            db::insertRow(m_db, QStringLiteral("SysPara"), { { "CsIndex", index }, { "CsValue", value } }));
    PortCounts counts { 99, 99, 99, 99 }; // whatever was there before
    EXPECT_EQ(LoadSysParaCounts(m_db, counts), c.allRead);
    EXPECT_EQ(counts.AccountCount, c.expected.AccountCount);
    EXPECT_EQ(counts.ExtPortCount, c.expected.ExtPortCount);
    EXPECT_EQ(counts.TrunkCount, c.expected.TrunkCount);
    EXPECT_EQ(counts.ExtCodeLength, c.expected.ExtCodeLength);
}

INSTANTIATE_TEST_SUITE_P(Params, SysParaCountsTest,
    ::testing::Values(
        // Row 2 is the accounts, row 1 the extension ports.
        CountsCase { "FreshExchange", { { 1, "64" }, { 2, "16" }, { 3, "8" }, { 4, "3" }, { 5, "4" } },
            { 16, 64, 8, 4 }, true },
        CountsCase { "BlanksAroundAndHalvesToEven",
            { { 1, " 200 " }, { 2, "32.5" }, { 3, "2.5" }, { 5, "3.5" } }, { 32, 200, 2, 4 }, true },
        CountsCase {
            "MissingRowStaysZero", { { 1, "64" }, { 2, "16" }, { 5, "4" } }, { 16, 64, 0, 4 }, false },
        CountsCase { "NotANumberStaysZero", { { 1, "64" }, { 2, "abc" }, { 3, " " }, { 5, QVariant() } },
            { 0, 64, 0, 0 }, false },
        CountsCase { "EmptyTable", {}, { 0, 0, 0, 0 }, false }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
