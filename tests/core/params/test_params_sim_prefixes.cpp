// The prefix lists (table 5) and the rate table (table 8) of a whole session
// against the built quorvel-sim over loopback TCP: prefixes and abbreviated
// numbers stored only through the exchange's echo, extracts that leave the
// database equal to the exchange's copy (or as it was when nothing answers),
// an upload after which the exchange holds exactly the rows of PabxFee, and
// a fetch that leaves no row grey.
#include "Programs.h"
#include "Session.h"
#include "SimSessionFixture.h"
#include "app/Clock.h"
#include "app/Conversions.h"
#include "db/DataBaseRelated.h"
#include "db/SqlValues.h"
#include "link/JobRunner.h"
#include "link/LinkTransport.h"
#include "params/HeadTable.h"
#include "params/RateTable.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <map>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class PrefixTablesAgainstTheSimulator : public SessionAgainstTheSimulator {
protected:
    QStringList query(const QString& sql)
    {
        QSqlQuery q(db());
        QStringList out;
        if (q.exec(sql))
            while (q.next())
                out << q.value(0).toString();
        return out;
    }
    QStringList headNumbers()
    {
        return query(QStringLiteral("SELECT CsHeadType || ':' || CsNumber FROM HeadNumber ORDER BY rowid"));
    }
    void edit(int row, int col, const QString& text)
    {
        ASSERT_TRUE(grid().setCurrent(row, col));
        const CellOutcome outcome = editor->doubleClick();
        if (outcome == CellOutcome::ChoiceList)
            editor->chooseEntry(text);
        else
            editor->commitEdit(text);
    }
};

} // namespace

TEST_F(PrefixTablesAgainstTheSimulator, PrefixesComeOnlyThroughTheExchangeAndAnExtractMirrorsIt)
{
    ASSERT_TRUE(editor->showTable(HeadTable::kNumber));
    editor->toolbarMenuClick(1, 5); // 非限制号码
    ui.inputs.enqueue(QStringLiteral("955"));
    editor->toolbarClick(1);
    ASSERT_TRUE(waitFor([&] { return headNumbers() == QStringList { "5:955" }; }, 30000));
    EXPECT_EQ(grid().text(1, 1), QStringLiteral("955"));

    editor->toolbarMenuClick(1, HeadTable::kAbbreviatedType);
    edit(3, 1, QStringLiteral("13912345678"));
    ASSERT_TRUE(waitFor([&] { return grid().text(3, 1) == QStringLiteral("13912345678"); }, 30000));
    EXPECT_EQ(query(QStringLiteral("SELECT CsDisplaceNumber FROM HeadDisplace WHERE CsIndex = 3")),
        QStringList { "13912345678" });

    // The exchange gains two prefixes the program has not seen; this one
    // holds a stale one the exchange does not.
    sim.command(QStringLiteral("apply CC5202110FFFFFFFFFFFFF"));
    sim.command(QStringLiteral("apply CC52000571FFFFFFFFFFFF"));
    // Standard input and the link are two channels: the exchange holds both
    // before the extract asks.
    ASSERT_EQ(simTable(QStringLiteral("52")).size(), 4u);
    QSqlQuery q(db());
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO HeadNumber (CsHeadType, CsNumber) VALUES ('1', '168')")));
    editor->toolbarMenuClick(1, 0);
    editor->toolbarClick(4); // 提取全部字头
    ASSERT_TRUE(jobDone());
    QStringList numbers = headNumbers();
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList { "0:0571", "2:110", "5:955" }));
    EXPECT_EQ(query(QStringLiteral("SELECT CsDisplaceNumber FROM HeadDisplace WHERE CsIndex = 3")),
        QStringList { "13912345678" });
    EXPECT_EQ(grid().text(1, 1), QStringLiteral("0571"));

    // The exchange clears one list: only its "54" clears it here.
    editor->toolbarMenuClick(1, 2);
    editor->toolbarClick(5); // 清除当前字头
    ASSERT_TRUE(waitFor([&] { return !headNumbers().contains(QStringLiteral("2:110")); }, 30000));
    EXPECT_EQ(headNumbers().size(), 2);
    EXPECT_EQ(grid().rows(), 1);
}

TEST_F(PrefixTablesAgainstTheSimulator, AnExtractNobodyAnswersLeavesTheListAsItWas)
{
    QSqlQuery q(db());
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO HeadNumber (CsHeadType, CsNumber) VALUES ('0', '0571')")));
    sim.command(QStringLiteral("apply CC52000755FFFFFFFFFFFF"));
    sim.command(QStringLiteral("swallow CC51 on"));
    // Standard input is read in order: after this dump both are carried out.
    ASSERT_EQ(simTable(QStringLiteral("52")).size(), 1u);
    ASSERT_TRUE(editor->showTable(HeadTable::kNumber));
    editor->toolbarClick(3); // 提取当前字头
    ASSERT_TRUE(jobDone());
    EXPECT_EQ(headNumbers(), QStringList { "0:0571" });
    EXPECT_EQ(grid().text(1, 1), QStringLiteral("0571"));
}

TEST_F(PrefixTablesAgainstTheSimulator, AfterTheUploadTheExchangeHoldsExactlyTheRateTable)
{
    // The upload waits for an exchange that answers.
    ASSERT_TRUE(waitFor([&] { return session->link().LinkUp(); }, 30000));
    ASSERT_TRUE(editor->showTable(RateTable::kNumber));
    edit(2, 7, QStringLiteral("0.5")); // a default row's tariff
    editor->toolbarClick(1);           // 新增字头
    edit(grid().rows() - 1, 1, QStringLiteral("0571"));
    edit(grid().rows() - 1, 3, QStringLiteral("市话2")); // type 10
    editor->toolbarClick(4);                             // 费率下传
    ASSERT_TRUE(jobDone());
    ASSERT_TRUE(waitFor(
        [&] {
            return query(QStringLiteral("SELECT COUNT(*) FROM PabxFee WHERE State <> 0"))
                == QStringList { "0" };
        },
        30000))
        << ui.texts().join('|').toStdString() << "\n"
        << readTextFile(tmp.filePath(QStringLiteral("sim.log"))).right(3000).toStdString();

    // Renamed: the old prefix leaves the exchange.
    edit(grid().rows() - 1, 1, QStringLiteral("0572"));
    editor->toolbarClick(4);
    ASSERT_TRUE(jobDone());
    ASSERT_TRUE(waitFor(
        [&] {
            return query(QStringLiteral("SELECT COUNT(*) FROM PabxFee WHERE State <> 0"))
                == QStringList { "0" };
        },
        30000));

    const std::map<QString, QString> exchange = simTable(QStringLiteral("72"));
    std::map<QString, QString> here;
    QSqlQuery q(db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM PabxFee ORDER BY rowid")));
    while (q.next()) {
        QSqlRecord r = q.record();
        r.setValue(QStringLiteral("State"), 1);
        const QString line = RateTable::uploadLine(r).line;
        here[line.mid(4, 18)] = line.mid(22);
    }
    EXPECT_EQ(here, exchange);
    EXPECT_EQ(exchange.count(QStringLiteral("000572") + QString(12, QLatin1Char('F'))), 1u);
    EXPECT_EQ(exchange.count(QStringLiteral("000571") + QString(12, QLatin1Char('F'))), 0u);
    EXPECT_EQ(
        query(QStringLiteral("SELECT HeadType FROM PabxFee WHERE HeadStr = '0572'")), QStringList { "10" });

    // A fetch: every row is reported, none stays grey.
    editor->toolbarClick(5);
    ASSERT_TRUE(jobDone());
    for (int r = 1; r < grid().rows(); ++r)
        EXPECT_NE(grid().foreColor(r, 1), RateTable::kGrey) << grid().text(r, 1).toStdString();
    EXPECT_TRUE(ui.notices.isEmpty());
}
