// The period tables of a whole session against the built quorvel-sim over
// loopback TCP: the exchange's copy fills the grid, every edit goes through
// the exchange and shows only when its echo comes back.
#include "ParamTestSupport.h"
#include "Programs.h"
#include "Session.h"
#include "app/Clock.h"
#include "app/Conversions.h"
#include "link/LinkTransport.h"
#include "params/DiscountTable.h"
#include "params/NightServiceTable.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class PeriodsAgainstTheSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        const QString data = tmp.filePath(QStringLiteral("data"));
        QString out;
        ASSERT_EQ(runProgram(QStringLiteral("quorvel-initdb"),
                      { data, QStringLiteral("--admin-password"), QStringLiteral("pw") }, &out),
            0)
            << out.toStdString();
        ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QStringLiteral("0") }));
        Settings s(data);
        s.writeLong(slot::LinkType, 1);
        s.writeString(slot::LinkHost, QStringLiteral("127.0.0.1"));
        s.writeLong(slot::LinkTcpPort, sim.port());
        session = std::make_unique<Session>(data, ui, clock);
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(
            waitFor([&] { return session->link().transport() && session->link().transport()->isConnected(); },
                30000));
        session->link().setSentLineHook([this](const QString& l) { sent << l; });
        editor = session->paramEditor();
        ASSERT_NE(editor, nullptr);
    }

    QSqlDatabase db() { return session->databases().switchDb(); }
    QString value(const char* table, int index, const char* column)
    {
        return db::readValue(
            db(), QString::fromUtf8(table), QStringLiteral("CsIndex"), index, QString::fromUtf8(column))
            .value_or(QVariant())
            .toString();
    }
    FlexGrid& grid() { return editor->grid(); }
    bool cellBecomes(int row, int col, const QString& text)
    {
        return waitFor([&] { return grid().text(row, col) == text; }, 30000);
    }
    // Opens the edit box on the cell and commits the text, as Enter does.
    void edit(int row, int col, const QString& text)
    {
        ASSERT_TRUE(grid().setCurrent(row, col));
        ASSERT_EQ(editor->doubleClick(), CellOutcome::EditBox);
        editor->commitEdit(text);
    }
    void fetch()
    {
        editor->toolbarClick(1);
        ASSERT_TRUE(waitFor([&] { return !session->link().jobs().busy(); }, 120000));
    }

    QTemporaryDir tmp;
    SimProcess sim;
    ScriptedUiServices ui;
    SystemClock clock;
    std::unique_ptr<Session> session;
    ParamEditor* editor = nullptr;
    QStringList sent;
};

} // namespace

TEST_F(PeriodsAgainstTheSimulator, FetchingFillsAllTwelvePeriodsOfBothTablesFromTheExchange)
{
    // The exchange gets its own values first; the program's copy is then
    // spoiled, so only the fetch can bring the exchange's back.
    SwitchLink& link = session->link();
    for (int p = 0; p < 12; ++p) {
        link.SendCommand(QStringLiteral("CC1701") + WordToHex(p) + ByteToHex(p + 1) + QStringLiteral("00"));
        link.SendCommand(QStringLiteral("CC1702") + WordToHex(p) + ByteToHex(p + 12) + QStringLiteral("1E"));
        link.SendCommand(QStringLiteral("CC7801") + WordToHex(p) + ByteToHex(p % 3));
        link.SendCommand(QStringLiteral("CC7812") + WordToHex(p) + WordToHex(p * 5));
    }
    ASSERT_TRUE(
        waitFor([&] { return value("PabxTimes", 11, "CityPercent2") == QStringLiteral("55"); }, 60000));
    QSqlQuery q(db());
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE AutoTimes SET TimeBegin='23:59', TimeEnd='23:59'")));
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE PabxTimes SET DayTime=1, CityPercent2=77, InnerPercent1=1")));

    ASSERT_TRUE(editor->showTable(NightServiceTable::kNumber));
    EXPECT_EQ(grid().text(5, 2), QStringLiteral("23:59"));
    fetch();
    for (int p = 0; p < 12; ++p) {
        SCOPED_TRACE(p);
        const QString enter = QStringLiteral("%1:00").arg(p + 1, 2, 10, QLatin1Char('0'));
        const QString leave = QStringLiteral("%1:30").arg(p + 12, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(grid().text(p + 1, 2), enter);
        EXPECT_EQ(grid().text(p + 1, 3), leave);
        EXPECT_EQ(value("AutoTimes", p, "TimeBegin"), enter);
        EXPECT_EQ(value("AutoTimes", p, "TimeEnd"), leave);
    }

    ASSERT_TRUE(editor->showTable(DiscountTable::kNumber));
    fetch();
    for (int p = 0; p < 12; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(grid().text(p + 1, 2), DiscountTable::dayTimeName(p % 3));
        EXPECT_EQ(grid().text(p + 1, 13), QString::number(p * 5) + QStringLiteral("%"));
        EXPECT_EQ(grid().text(p + 1, 5), QStringLiteral("100%")) << "a fresh exchange's percentage";
        EXPECT_EQ(grid().text(p + 1, 3), QStringLiteral("00:00"));
        for (int c = 2; c <= 14; ++c)
            EXPECT_NE(grid().text(p + 1, c), QStringLiteral("…")) << c;
        EXPECT_EQ(value("PabxTimes", p, "DayTime"), QString::number(p % 3));
        EXPECT_EQ(value("PabxTimes", p, "CityPercent2"), QString::number(p * 5));
        EXPECT_EQ(value("PabxTimes", p, "InnerPercent1"), QStringLiteral("100"));
    }
    EXPECT_TRUE(sent.contains(QStringLiteral("CC18FF")));
    EXPECT_TRUE(sent.contains(QStringLiteral("CC76FF")));
}

TEST_F(PeriodsAgainstTheSimulator, EditsShowOnlyWhenTheExchangeEchoesThem)
{
    ASSERT_TRUE(editor->showTable(NightServiceTable::kNumber));

    edit(1, 3, QStringLiteral("1830"));
    EXPECT_EQ(grid().text(1, 3), QStringLiteral("…")) << "pending until the echo";
    EXPECT_EQ(value("AutoTimes", 0, "TimeEnd"), QStringLiteral("FFFF"));
    ASSERT_TRUE(cellBecomes(1, 3, QStringLiteral("18:30")));
    EXPECT_TRUE(sent.contains(QStringLiteral("CC17020000121E")));
    EXPECT_EQ(value("AutoTimes", 0, "TimeEnd"), QStringLiteral("18:30"));

    edit(4, 2, QStringLiteral("0700"));
    ASSERT_TRUE(cellBecomes(4, 2, QStringLiteral("07:00")));
    edit(4, 2, QString());
    ASSERT_TRUE(cellBecomes(4, 2, QStringLiteral(" ")));
    EXPECT_TRUE(sent.contains(QStringLiteral("CC17010003FFFF")));
    EXPECT_EQ(value("AutoTimes", 3, "TimeBegin"), QStringLiteral("FFFF"));

    ASSERT_TRUE(editor->showTable(DiscountTable::kNumber));
    edit(3, 13, QStringLiteral("101"));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.front().text, QStringLiteral("参数只能在0到100之间"));
    EXPECT_EQ(grid().text(3, 13), QStringLiteral("100%"));
    EXPECT_EQ(session->link().sendQueue().size(), 0) << "nothing is sent";
    edit(3, 13, QStringLiteral("30"));
    ASSERT_TRUE(cellBecomes(3, 13, QStringLiteral("30%")));
    EXPECT_TRUE(sent.contains(QStringLiteral("CC78120002001E")));
    EXPECT_EQ(value("PabxTimes", 2, "CityPercent2"), QStringLiteral("30"));
    for (const QString& l : sent)
        EXPECT_FALSE(l.startsWith(QLatin1String("CC781200020065"))) << "101 never left";

    const std::vector<std::pair<QString, QString>> cycle { { QStringLiteral("CC7801000401"),
                                                               QStringLiteral("时段1") },
        { QStringLiteral("CC7801000402"), QStringLiteral("时段2") },
        { QStringLiteral("CC7801000400"), QStringLiteral("关") } };
    for (const auto& [line, shown] : cycle) {
        SCOPED_TRACE(line.toStdString());
        ASSERT_TRUE(grid().setCurrent(5, 2));
        EXPECT_EQ(editor->doubleClick(), CellOutcome::Done);
        EXPECT_EQ(grid().currentRow(), 6);
        ASSERT_TRUE(cellBecomes(5, 2, shown));
        EXPECT_TRUE(sent.contains(line));
    }
    EXPECT_EQ(value("PabxTimes", 4, "DayTime"), QStringLiteral("0"));
}

TEST_F(PeriodsAgainstTheSimulator, ADiscountReportWhileNightServiceIsShownLeavesTheGridAlone)
{
    ASSERT_TRUE(editor->showTable(NightServiceTable::kNumber));
    std::vector<QStringList> before;
    for (int r = 0; r < grid().rows(); ++r)
        before.push_back(grid().rowTexts(r));
    session->link().SendCommand(QStringLiteral("CC7805000A0032")); // the exchange echoes it as a 78 report
    ASSERT_TRUE(
        waitFor([&] { return value("PabxTimes", 10, "NationPercent1") == QStringLiteral("50"); }, 30000));
    for (int r = 0; r < grid().rows(); ++r)
        EXPECT_EQ(grid().rowTexts(r), before[size_t(r)]) << r;
}

TEST_F(PeriodsAgainstTheSimulator, AnEchoThatNeverComesLeavesGridAndDatabaseUnchanged)
{
    sim.command(QStringLiteral("noecho on"));
    editor->setPendingTimeoutMs(1500);
    ASSERT_TRUE(editor->showTable(NightServiceTable::kNumber));
    edit(2, 2, QStringLiteral("0700"));
    EXPECT_EQ(grid().text(2, 2), QStringLiteral("…"));
    ASSERT_TRUE(waitFor(
        [&] {
            return sent.contains(QStringLiteral("CC17010001071E"))
                || sent.contains(QStringLiteral("CC170100010700"));
        },
        30000));
    ASSERT_TRUE(cellBecomes(2, 2, QStringLiteral(" ")));
    EXPECT_EQ(editor->pendingCount(), 0);
    EXPECT_EQ(value("AutoTimes", 1, "TimeBegin"), QStringLiteral("FFFF"));
}
