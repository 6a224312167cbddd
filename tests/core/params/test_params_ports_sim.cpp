// The trunk and account tables of a whole session against the built
// quorvel-sim over loopback TCP: an edit goes through the exchange and shows
// with its echo, range reads of every value width bring every trunk and
// account whole, and a deposit top-up is built from the balance the
// exchange holds, not from the PC's copy.
#include "Programs.h"
#include "Session.h"
#include "SimSessionFixture.h"
#include "app/Clock.h"
#include "app/Conversions.h"
#include "db/SqlValues.h"
#include "link/JobRunner.h"
#include "link/LinkTransport.h"
#include "link/RangeRead.h"
#include "params/AccItems.h"
#include "params/AccTable.h"
#include "params/AccountDepositModel.h"
#include "params/TrkItems.h"
#include "params/TrkTable.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <map>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Drives the parameter editor of a live session against a running simulator and compares three
// copies of each value: the grid, the PC's database and the simulator's own copy. Console commands
// of the simulator set up its state with "apply" and read it back with "dump". What the PC sends
// or asks for goes over the link instead, so the tests wait for an echo, a stored value or an idle
// job queue before they check. Grid row n shows trunk or account n - 1, as row 0 holds the
// headings.
class PortTablesAgainstTheSimulator : public SessionAgainstTheSimulator {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // tested here before session is used. The wait then makes a link that is up the starting
        // point of each test.
        SessionAgainstTheSimulator::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitFor([&] { return session->link().LinkUp(); }, 60000));
    }

    Money money(int account, const char* column)
    {
        return db::toMoney(db::readValue(
            db(), QStringLiteral("Account"), QStringLiteral("CsIndex"), account, QString::fromUtf8(column))
                               .value_or(QVariant()));
    }
    // The exchange's copy of one value, as it travels.
    QString simValue(const QString& type, const QString& key)
    {
        // The position is taken before the command goes out, so the answer to an earlier dump of
        // the same key is not found again. A test that dumps a value, changes it and dumps it
        // again depends on this.
        const qsizetype from = sim.output().size();
        sim.command(QStringLiteral("dump %1 %2").arg(type, key));
        const QString head = QStringLiteral("dump %1 %2 ").arg(type, key);
        QString found;
        EXPECT_TRUE(waitFor(
            [&] {
                const qsizetype at = sim.output().indexOf(head, from);
                if (at < 0)
                    return false;
                // Output can arrive in pieces. Until the line's newline is there the value may be
                // cut short, so the wait goes on.
                const qsizetype end = sim.output().indexOf(QLatin1Char('\n'), at);
                if (end < 0)
                    return false;
                found = sim.output().mid(at + head.size(), end - at - head.size()).trimmed();
                return true;
            },
            30000));
        return found;
    }
    // Runs the reads as one job and says whether every chunk was answered.
    bool readWhole(const std::vector<RangeRead>& reads)
    {
        // The steps' callbacks share ownership of the flag, so it outlives this function if the
        // wait times out while the job still runs. One chunk reported as not whole turns it false
        // for good; an empty list of reads leaves it true.
        auto whole = std::make_shared<bool>(true);
        LinkJob job(QStringLiteral("读取"));
        job.showProgress(false);
        for (const RangeRead& r : reads)
            job.append(r.steps({}, [whole](bool w) { *whole = *whole && w; }));
        // start() hands back a value when it refuses the job, so an empty result means the job was
        // taken.
        EXPECT_FALSE(session->link().jobs().start(std::move(job)).has_value());
        EXPECT_TRUE(waitFor([&] { return !session->link().jobs().busy(); }, 240000));
        return *whole;
    }
};

} // namespace

TEST_F(PortTablesAgainstTheSimulator, ATrunkEditShowsWithTheExchangesEcho)
{
    ASSERT_TRUE(editor->showTable(TrkTable::kNumber));
    ASSERT_EQ(grid().text(1, 7), QStringLiteral("延时"));
    ASSERT_TRUE(grid().setCurrent(1, 7));
    EXPECT_EQ(editor->doubleClick(), CellOutcome::Done);
    // Checked before any wait: the cell shows a placeholder until the exchange has echoed the
    // edit, and only then the new value.
    EXPECT_EQ(grid().text(1, 7), QStringLiteral("…"));
    ASSERT_TRUE(cellBecomes(1, 7, QStringLiteral("反极")));
    EXPECT_EQ(value("TrkPara", 0, "CsTrkFee"), QStringLiteral("1"));
    EXPECT_EQ(simValue(QStringLiteral("42"), QStringLiteral("040000")), QStringLiteral("01"));

    // The route goes out and comes back in hex.
    ASSERT_TRUE(grid().setCurrent(2, 24));
    ASSERT_EQ(editor->doubleClick(), CellOutcome::EditBox);
    editor->commitEdit(QStringLiteral("10"));
    ASSERT_TRUE(cellBecomes(2, 24, QStringLiteral("10")));
    EXPECT_EQ(value("TrkPara", 1, "CsTrkAutoWay"), QStringLiteral("10"));
    // Key 260001 is item 26 followed by index 0001, which is trunk 1 in row 2. Decimal 10 travels
    // as 0A and is stored as 10 again.
    EXPECT_EQ(simValue(QStringLiteral("42"), QStringLiteral("260001")), QStringLiteral("0A"));
}

TEST_F(PortTablesAgainstTheSimulator, AnAccountEditShowsWithTheExchangesEcho)
{
    ASSERT_TRUE(editor->showTable(AccTable::kNumber));
    ASSERT_EQ(grid().text(3, 1), QStringLiteral("-"));
    ASSERT_TRUE(grid().setCurrent(3, 1));
    EXPECT_EQ(editor->doubleClick(), CellOutcome::Done);
    ASSERT_TRUE(cellBecomes(3, 1, QStringLiteral("√")));
    EXPECT_EQ(value("Account", 2, "CsOnOff"), QStringLiteral("1"));
    EXPECT_EQ(simValue(QStringLiteral("32"), QStringLiteral("010002")), QStringLiteral("01"));

    ASSERT_TRUE(grid().setCurrent(3, 5));
    ASSERT_EQ(editor->doubleClick(), CellOutcome::EditBox);
    editor->commitEdit(QStringLiteral("30"));
    ASSERT_TRUE(cellBecomes(3, 5, QStringLiteral("30")));
    EXPECT_EQ(value("Account", 2, "CsKeep"), QStringLiteral("30"));
}

TEST_F(PortTablesAgainstTheSimulator, RangeReadsOfEveryWidthBringEveryTrunkAndAccountWhole)
{
    // A different value for every trunk and account, so a value in the
    // wrong place or a trunk left out shows.
    for (int t = 0; t < 32; ++t) {
        const QString idx = WordToHex(t);
        sim.command(
            QStringLiteral("apply CC4203") + idx + (t % 2 ? QStringLiteral("01") : QStringLiteral("00")));
        sim.command(QStringLiteral("apply CC4211") + idx + WordToHex(t + 1));
        // Each apply line is CC42 or CC32, two digits of item, four of index, then the value at
        // its full width. Short values are filled up with F: two words make 8 characters here, so
        // 24 F follow.
        sim.command(QStringLiteral("apply CC4213") + idx + PadWithF(WordToHex(t) + WordToHex(t + 32), 32));
        sim.command(QStringLiteral("apply CC4221") + idx + PadWithF(QString::number(1000 + t), 8));
        sim.command(QStringLiteral("apply CC4226") + idx + ByteToHex(t + 5));
        sim.command(QStringLiteral("apply CC4227") + idx + PadWithF(QString::number(5550000 + t), 16));
    }
    for (int a = 0; a < 256; ++a) {
        const QString idx = QStringLiteral("00") + ByteToHex(a);
        sim.command(
            QStringLiteral("apply CC3201") + idx + (a % 3 ? QStringLiteral("01") : QStringLiteral("00")));
        sim.command(QStringLiteral("apply CC3204") + idx + QStringLiteral("00") + ByteToHex(a % 64));
        sim.command(QStringLiteral("apply CC3210") + idx + SignedMoneyToHex(Money::fromYuanFen(a, a % 100)));
    }
    // Reading back the last value written, account 255 with 255 % 100 = 55 fen, holds the test
    // until the simulator has worked through to the end of the loops.
    ASSERT_EQ(simValue(QStringLiteral("32"), QStringLiteral("1000FF")),
        SignedMoneyToHex(Money::fromYuanFen(255, 55)));

    std::vector<RangeRead> reads;
    auto add = [&reads](const char* code, int item, int last, int width) {
        RangeRead r;
        r.code = QString::fromLatin1(code);
        r.item = item;
        r.last = last;
        r.width = width;
        reads.push_back(r);
    };
    // The item numbers are decimal ints whose digits are those in the apply lines: 11 here is the
    // item of CC4211, not hex 0B. The last index is inclusive, 31 for 32 trunks.
    for (int item : { 3, 11, 13, 21, 26, 27 })
        add("CC40", item, 31, trk::TrkItemWidth(item));
    for (int item : { 1, 4, 10 })
        add("CC30", item, 255, acc::AccItemWidth(item));
    ASSERT_TRUE(editor->showTable(TrkTable::kNumber));
    ASSERT_TRUE(readWhole(reads));

    for (int t = 0; t < 32; ++t) {
        SCOPED_TRACE(t);
        // The trunk table keeps this switch as the two characters received, while the account
        // table below keeps one digit.
        EXPECT_EQ(value("TrkPara", t, "CsOnOff"), t % 2 ? QStringLiteral("01") : QStringLiteral("00"));
        EXPECT_EQ(value("TrkPara", t, "CsTrkInside1"), QString::number(t + 1));
        // This value is stored with its F filling, unlike the digit strings of the next column,
        // which lose theirs: 1003FFFF is stored as 1003.
        EXPECT_EQ(value("TrkPara", t, "CsTrkGroupCall"), PadWithF(WordToHex(t) + WordToHex(t + 32), 32));
        EXPECT_EQ(value("TrkPara", t, "CsAddIP"), QString::number(1000 + t));
        EXPECT_EQ(value("TrkPara", t, "CsTrkAutoWay"), QString::number(t + 5));
        EXPECT_EQ(value("TrkPara", t, "CsTrkOutLinkNumber"), QString::number(5550000 + t));
    }
    // The eight trunks shown follow.
    EXPECT_EQ(grid().text(8, 15), QStringLiteral("8008"));
    EXPECT_EQ(grid().text(8, 24), QStringLiteral("12"));
    EXPECT_EQ(grid().text(8, 10), QStringLiteral("√"));
    for (int a = 0; a < 256; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(value("Account", a, "CsOnOff"), a % 3 ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(value("Account", a, "CsRoam"), QStringLiteral("00") + ByteToHex(a % 64));
        EXPECT_EQ(money(a, "CsFore"), Money::fromYuanFen(a, a % 100));
    }
    // Every request's answer fitted on a line.
    for (const RangeRead& r : reads)
        for (const RangeRead::Chunk& c : r.chunks())
            EXPECT_LE(10 + (c.last - c.first + 1) * r.width, Timing().maxLineLength)
                << c.request.toStdString();
}

TEST_F(PortTablesAgainstTheSimulator, AddingToADepositReadsTheExchangesBalanceFirst)
{
    // Calls have been charged: the exchange holds 30.00, the PC still 0.00.
    sim.command(QStringLiteral("apply CC3210000200001E00"));
    ASSERT_EQ(simValue(QStringLiteral("32"), QStringLiteral("100002")), QStringLiteral("00001E00"));
    // The two copies must differ before the deposit is confirmed, or the sum would not tell which
    // of them was used.
    ASSERT_EQ(money(2, "CsFore"), Money {});
    ASSERT_TRUE(editor->showTable(AccTable::kNumber));

    auto& table = static_cast<AccTable&>(*editor->table(AccTable::kNumber));
    auto model = table.openDeposit(*editor, 2);
    model->setOption(AccountDepositModel::Option::Add);
    model->setInput(QStringLiteral("20"));
    ASSERT_TRUE(model->confirm());
    ASSERT_TRUE(waitFor([&] { return money(2, "CsIniFore") == Money::fromYuanFen(20, 0); }, 60000));
    // 30.00 + 20.00 = 50.00, while a sum from the PC's copy would give 20.00. There is no second
    // wait, so this balance has to be stored by the time CsIniFore is.
    EXPECT_EQ(money(2, "CsFore"), Money::fromYuanFen(50, 0));
    EXPECT_EQ(simValue(QStringLiteral("32"), QStringLiteral("100002")), QStringLiteral("00003200"));
    ASSERT_TRUE(cellBecomes(3, AccTable::kForeCol, QStringLiteral("50.00")));
    EXPECT_EQ(grid().text(3, AccTable::kIniForeCol), QStringLiteral("20.00"));
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(PortTablesAgainstTheSimulator, TheExtractFillsBothTablesFromTheExchangesCopy)
{
    sim.command(QStringLiteral("apply CC4204000303"));
    sim.command(QStringLiteral("apply CC421300030005FFFFFFFFFFFFFFFFFFFFFFFFFFFF"));
    sim.command(QStringLiteral("apply CC4221000317909FFF"));
    sim.command(QStringLiteral("apply CC3210000F00006400"));
    sim.command(QStringLiteral("apply CC3204000F0007"));
    ASSERT_EQ(simValue(QStringLiteral("32"), QStringLiteral("04000F")), QStringLiteral("0007"));
    QSqlQuery q(db());
    // Sets every trunk's row to values the simulator does not hold. If the extract skipped a
    // trunk, its 77 and 1 would still be there in the checks below.
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE TrkPara SET CsTrkGroup='77', CsTrkInRingTime='1'")));

    ASSERT_TRUE(editor->showTable(TrkTable::kNumber));
    editor->toolbarClick(3); // 提取全部中继参数
    // An idle queue alone does not prove that the extract ran; the changed cells and columns
    // checked next do.
    ASSERT_TRUE(waitFor([&] { return !session->link().jobs().busy(); }, 240000));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(grid().text(4, 7), QStringLiteral("混合"));
    EXPECT_EQ(grid().text(4, 10), QStringLiteral("√"));
    EXPECT_EQ(grid().text(4, 21), QStringLiteral("17909"));
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(value("TrkPara", t, "CsTrkGroup"), QStringLiteral("0")) << t;
        EXPECT_EQ(grid().text(t + 1, 29), QStringLiteral("10")) << "a fresh exchange's ring time";
    }

    ASSERT_TRUE(editor->showTable(AccTable::kNumber));
    editor->toolbarClick(3); // 提取全部帐号参数
    ASSERT_TRUE(waitFor([&] { return !session->link().jobs().busy(); }, 240000));
    EXPECT_EQ(grid().text(16, 9), QStringLiteral("100.00"));
    // Account 15's item 04 was set to 0007, and the grid shows it with the same leading 8 as the
    // trunk table's extension numbers.
    EXPECT_EQ(grid().text(16, 4), QStringLiteral("8007"));
    EXPECT_EQ(money(15, "CsFore"), Money::fromYuanFen(100, 0));
}
