// The batch engines of a whole session against the built quorvel-sim over
// loopback TCP: a Read of every extension item brings the exchange's values
// into InsideExt, a Replace leaves the exchange holding what the database
// holds, and a batch interrupted half-way still closes its brackets.
#include "Programs.h"
#include "Session.h"
#include "SimSessionFixture.h"
#include "app/Clock.h"
#include "app/Conversions.h"
#include "db/SqlValues.h"
#include "link/JobRunner.h"
#include "params/AccTable.h"
#include "params/ExtTable.h"
#include "params/PortBatch.h"
#include "params/TrkTable.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace quorvel;
using namespace quorvel::test;

namespace {

QString twoDigits(int n)
{
    // Decimal with a leading zero, 7 as "07". It writes item and slot numbers; ports go through
    // WordToHex instead.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QStringList entries(PortBatchTable table)
{
    // Lists the whole table in the form a choice's colContent takes for Read and Replace, where an
    // entry is the bare item number without a value.
    QStringList out;
    for (int item : PortBatchItems(table))
        out << twoDigits(item);
    return out;
}

// A value for every extension item that differs from port to port and from
// a fresh exchange's, in the form the exchange keeps it.
QString extValue(int item, int port, int slot = 0)
{
    // For port 10, item 18 gives 07, then minute 10 as 0A, then count 1 as 01. The remainders keep
    // each value within its item's range while making neighbouring ports differ, so a value stored
    // under the wrong port is noticed. slot matters to item 14 alone.
    switch (item) {
    case 0:
        return PadWithF(QString::number(6000 + port), 8);
    case 3:
    case 4:
    case 16:
        return ByteToHex(1 + port % 7);
    case 5:
        return ByteToHex(port % 5);
    case 6:
    case 34:
    case 41:
    case 42:
        return ByteToHex(port % 100);
    case 53:
        return ByteToHex(4 + port % 200);
    case 57:
        return ByteToHex(port % 8);
    case 58:
        return ByteToHex(1 + (port + 3) % 7);
    case 14:
        return ByteToHex((port + slot) % 200);
    case 17:
        return WordToHex(port * 3);
    case 18:
        return QStringLiteral("07") + ByteToHex(port % 60) + ByteToHex(port % 3);
    case 22:
        // Cycles through the three forms of a hot line: port 3 gets an extension as A003, port 10
        // the automatic line B000, port 17 the cleared FFFF.
        return port % 3 == 0 ? QStringLiteral("A0") + ByteToHex(port % 64)
                             : (port % 3 == 1 ? QStringLiteral("B000") : QStringLiteral("FFFF"));
    case 28:
        return ByteToHex(port % 4);
    case 43:
        return port % 2 ? QStringLiteral("FF") : QStringLiteral("00");
    case 45:
        // Every fifth port gets a negative balance, so the sign has to survive the way into the
        // database and back. Port 10 holds minus 10 yuan 10 fen.
        return SignedMoneyToHex(port % 5 == 0 ? Money::fromUnits(-Money::fromYuanFen(port, port % 100).units)
                                              : Money::fromYuanFen(port, port % 100));
    case 54:
        // B is how the exchange keeps a star and C, in the next case, a hash: B110 for port 10 is
        // read back as "*110".
        return PadWithF(QStringLiteral("B") + QString::number(100 + port), 16);
    case 55:
        return PadWithF(QString::number(5550000 + port) + QStringLiteral("C"), 16);
    case 56:
        return PadWithF(QString::number(700 + port), 8);
    default: // a switch
        return port % 2 ? QStringLiteral("01") : QStringLiteral("00");
    }
}

class BatchesAgainstTheSimulator : public SessionAgainstTheSimulator {
protected:
    void SetUp() override
    {
        SessionAgainstTheSimulator::SetUp();
        // An ASSERT failing in the base SetUp returns from that function alone, so without the
        // check the wait below would run on a session that may not exist.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitFor([&] { return session->link().LinkUp(); }, 60000));
    }

    // Every line of the stdin commands so far has been carried out.
    void simSettled()
    {
        // The position is taken before the command, so the end of an earlier dump cannot be
        // mistaken for this one's. The simulator works through its commands in order, and the
        // dump's answer therefore shows that those before it are done.
        const qsizetype from = sim.output().size();
        sim.command(QStringLiteral("dump 12 00"));
        ASSERT_TRUE(
            waitFor([&] { return sim.output().indexOf(QStringLiteral("dump 12 end"), from) >= 0; }, 60000));
    }

    // The lines whose payload (key and value) the exchange does not hold.
    QStringList differences(const QString& type, const QStringList& lines)
    {
        const std::map<QString, QString> copy = simTable(type);
        QStringList out;
        for (const QString& line : lines) {
            // Drops the four characters of the command, such as CC22. CC22040000FF leaves
            // 040000FF: item 04, port 0000, value FF.
            const QString payload = line.mid(4);
            const int item = payload.left(2).toInt();
            // Item 14 of the extensions has a two digit slot between item and port, which makes
            // its key eight characters long instead of six.
            const int keyLength = type == QLatin1String("22") && item == 14 ? 8 : 6;
            const auto it = copy.find(payload.left(keyLength));
            // A key the exchange lacks counts as a difference just like a wrong value, so an empty
            // result means that all the lines are held.
            if (it == copy.end() || it->second != payload.mid(keyLength))
                out << line + QStringLiteral(" (exchange: ")
                        + (it == copy.end() ? QStringLiteral("none") : it->second) + QLatin1Char(')');
        }
        return out;
    }

    QString simState()
    {
        const qsizetype from = sim.output().size();
        sim.command(QStringLiteral("state"));
        QString found;
        EXPECT_TRUE(waitFor(
            [&] {
                const qsizetype at = sim.output().indexOf(QStringLiteral("state batch "), from);
                const qsizetype end = at < 0 ? -1 : sim.output().indexOf(QLatin1Char('\n'), at);
                // Output may arrive in pieces. Without waiting for the newline a state line could
                // be returned cut off.
                if (end < 0)
                    return false;
                found = sim.output().mid(at, end - at).trimmed();
                return true;
            },
            30000));
        return found;
    }

    PortBatchChoice choice(const char* mode, QStringList items, int first, int last)
    {
        // first and last are indexes from 0, both included, as the dialogs hand them over.
        // depositSum stays empty.
        PortBatchChoice c;
        c.sMode = QString::fromLatin1(mode);
        c.colContent = std::move(items);
        c.nStart = first;
        c.nEnd = last;
        return c;
    }
};

} // namespace

TEST_F(BatchesAgainstTheSimulator, AReadOfEveryExtensionItemFillsInsideExtWithTheExchangesValues)
{
    // Every item of every seventh port differs from a fresh exchange; the
    // other ports keep the fresh values (port p answers to 8000 + p).
    for (int port = 3; port < 256; port += 7) {
        for (int item : PortBatchItems(PortBatchTable::Extensions)) {
            // extValue has no form for item 44; its default case would send a switch value.
            if (item == 44)
                continue;
            if (item == 14) {
                // The call limits are kept per slot, so one port takes eight commands, each with a
                // value one higher than the slot before.
                for (int slot = 0; slot < 8; ++slot)
                    sim.command(QStringLiteral("apply CC2214") + twoDigits(slot) + WordToHex(port)
                        + extValue(14, port, slot));
                continue;
            }
            sim.command(
                QStringLiteral("apply CC22") + twoDigits(item) + WordToHex(port) + extValue(item, port));
        }
    }
    // The commands go in over stdin and the Read over TCP. Without waiting, the Read could fetch
    // values that have not been set yet.
    simSettled();
    ASSERT_TRUE(editor->showTable(ExtTable::kNumber));
    // An empty result means that the batch was started; the outcome is known once jobDone()
    // returns.
    ASSERT_FALSE(
        RunExtBatch(*editor, choice("Read", entries(PortBatchTable::Extensions), 0, 255)).has_value());
    ASSERT_TRUE(jobDone());
    EXPECT_TRUE(ui.notices.isEmpty()) << ui.notices.value(0).text.toStdString();

    // What the database now holds, sent back, is what the exchange holds.
    const QStringList stored = PortBatchReplaceLines(
        db(), PortBatchTable::Extensions, entries(PortBatchTable::Extensions), 0, 255);
    // 58 lines for each of the 256 ports, 14848 in all. The count guards against a short list that
    // would compare as equal.
    EXPECT_EQ(stored.size(), 256 * 58);
    const QStringList wrong = differences(QStringLiteral("22"), stored);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size()
                                 << " differ, first: " << wrong.mid(0, 5).join(' ').toStdString();
    // Port 3 is one of the ports given new values, port 4 kept the fresh one. Port 10, the next
    // after 3, shows minute 10 as 0A and its first two slots as 0A and 0B.
    EXPECT_EQ(value("InsideExt", 3, "CsCode"), QStringLiteral("6003"));
    EXPECT_EQ(value("InsideExt", 4, "CsCode"), QStringLiteral("8004"));
    EXPECT_EQ(value("InsideExt", 10, "CsTransNumber1"), QStringLiteral("*110"));
    EXPECT_EQ(value("InsideExt", 10, "CsWakeTime"), QStringLiteral("070A"));
    EXPECT_EQ(value("InsideExt", 10, "CsCallLimit").left(4), QStringLiteral("0A0B"));

    // Range reads were sent once each and never echoed.
    const QStringList reads = simReceived(QStringLiteral("CC20"));
    // A set drops duplicates, so equal sizes mean that no read was sent twice.
    EXPECT_EQ(int(std::set<QString>(reads.begin(), reads.end()).size()), int(reads.size()));
    // The closing lines leave the queue after the job has ended.
    ASSERT_TRUE(waitFor([&] { return simReceived(QStringLiteral("CC0601")).size() == 1; }, 30000));
    EXPECT_EQ(simState(), QStringLiteral("state batch outside opened 1 closed 1 unmatched 0"));
}

TEST_F(BatchesAgainstTheSimulator, AReplaceLeavesTheExchangeHoldingWhatTheDatabaseHolds)
{
    QSqlQuery q(db());
    // Rows 0 to 5 get values unlike the exchange's, among them an empty class and an empty
    // transfer number, as empty columns need a form of their own on the line.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "UPDATE InsideExt SET CsGradeA = '5', CsGradeB = '', CsDept = '33', CsShowCall = '0', "
        "CsTransNumber1 = '*12#', CsTransNumber2 = '', CsCallLimit = '0A0B0C0D0E0F1011', CsWakeTime = "
        "'0730', "
        "CsWakeType = '02', CsHotType = 'A005', CsFore = 123400, CsCreType = '00', CsNightGrade = 3 "
        "WHERE CsIndex < 6")));
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE InsideExt SET CsCode = '' WHERE CsIndex = 4")));
    ASSERT_TRUE(q.exec(QStringLiteral(
        "UPDATE TrkPara SET CsTrkGroup = '12', CsOutNumber = '7', CsTrkInside1 = '5', CsTrkAutoWay = '20', "
        "CsAddIP = '17909', CsTrkInRingTime = '30' WHERE CsIndex < 8")));
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE Account SET CsOnOff = '1', CsLevelA = '3', CsKeep = '25', "
                                      "CsFore = 56700 WHERE CsIndex < 16")));
    const QStringList ext = entries(PortBatchTable::Extensions);
    const QStringList trk = entries(PortBatchTable::Trunks);
    const QStringList acc = entries(PortBatchTable::Accounts);
    // Taken before any batch runs. They are both what the exchange must hold afterwards and what
    // the database must still yield after the echoes.
    const QStringList extLines = PortBatchReplaceLines(db(), PortBatchTable::Extensions, ext, 0, 5);
    const QStringList trkLines = PortBatchReplaceLines(db(), PortBatchTable::Trunks, trk, 0, 7);
    const QStringList accLines = PortBatchReplaceLines(db(), PortBatchTable::Accounts, acc, 0, 15);
    ASSERT_EQ(extLines.size(), 6 * 58);
    EXPECT_TRUE(extLines.contains(QStringLiteral("CC22040000FF")));               // an empty class
    EXPECT_TRUE(extLines.contains(QStringLiteral("CC22000004FFFFFFFF")));         // no number
    EXPECT_TRUE(extLines.contains(QStringLiteral("CC22540002B12CFFFFFFFFFFFF"))); // "*12#"
    // The exchange must differ beforehand, or the comparison after the Replace would pass without
    // anything having been sent.
    EXPECT_FALSE(differences(QStringLiteral("22"), extLines).isEmpty());

    ASSERT_TRUE(editor->showTable(ExtTable::kNumber));
    ASSERT_FALSE(RunExtBatch(*editor, choice("Replace", ext, 0, 5)).has_value());
    // Each batch has to end before the next table is shown and its batch started, as the three
    // share one editor and one link.
    ASSERT_TRUE(jobDone());
    ASSERT_TRUE(editor->showTable(TrkTable::kNumber));
    ASSERT_FALSE(RunTrkBatch(*editor, choice("Replace", trk, 0, 7)).has_value());
    ASSERT_TRUE(jobDone());
    ASSERT_TRUE(editor->showTable(AccTable::kNumber));
    ASSERT_FALSE(RunAccBatch(*editor, choice("Replace", acc, 0, 15)).has_value());
    ASSERT_TRUE(jobDone());
    EXPECT_TRUE(ui.notices.isEmpty()) << ui.notices.value(0).text.toStdString();

    // The number is the one in the command, CC22, CC42 or CC32, and names the simulator's table to
    // compare with.
    for (const auto& [type, lines] : { std::pair { QStringLiteral("22"), extLines },
             std::pair { QStringLiteral("42"), trkLines }, std::pair { QStringLiteral("32"), accLines } }) {
        SCOPED_TRACE(type.toStdString());
        const QStringList wrong = differences(type, lines);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.size()
                                     << " differ, first: " << wrong.mid(0, 5).join(' ').toStdString();
    }
    // The echoes wrote the database back as it was: sent again, it is the same.
    EXPECT_EQ(PortBatchReplaceLines(db(), PortBatchTable::Extensions, ext, 0, 5), extLines);
    EXPECT_EQ(PortBatchReplaceLines(db(), PortBatchTable::Trunks, trk, 0, 7), trkLines);
    EXPECT_EQ(PortBatchReplaceLines(db(), PortBatchTable::Accounts, acc, 0, 15), accLines);
    EXPECT_EQ(value("InsideExt", 2, "CsTransNumber1"), QStringLiteral("*12#"));
    // Every command went once: the exchange echoed each.
    for (const QString& line : extLines + trkLines + accLines)
        EXPECT_EQ(sent.count(line), 1) << line.toStdString();
    // One closing command per batch. The last may still be in the queue when its job ends, so the
    // state is asked for after all three have arrived.
    ASSERT_TRUE(waitFor([&] { return simReceived(QStringLiteral("CC0601")).size() == 3; }, 30000));
    EXPECT_EQ(simState(), QStringLiteral("state batch outside opened 3 closed 3 unmatched 0"));
}

TEST_F(BatchesAgainstTheSimulator, ABatchInterruptedHalfWayClosesItsBrackets)
{
    ASSERT_TRUE(editor->showTable(ExtTable::kNumber));
    const int lastRow = grid().rows() - 1;
    // The last row has to be far enough down that the batch is interrupted before its port is
    // reached; its text is kept for comparison at the end.
    ASSERT_GT(lastRow, 32);
    const QString before = grid().text(lastRow, 9);
    ASSERT_FALSE(RunExtBatch(*editor, choice("Unified", { QStringLiteral("0700") }, 0, 255)).has_value());
    // Waiting for 20 of the 256 commands puts the interruption inside the batch, with both
    // brackets open as the state line confirms.
    ASSERT_TRUE(waitFor([&] { return simReceived(QStringLiteral("CC2207")).size() >= 20; }, 60000));
    EXPECT_TRUE(simState().startsWith(QStringLiteral("state batch inside CC0600 CC911000")));
    ui.hideProgress(); // the operator closes the progress window
    ASSERT_TRUE(jobDone());
    ASSERT_TRUE(waitFor([&] { return simReceived(QStringLiteral("CC0601")).size() == 1; }, 30000));
    EXPECT_EQ(simState(), QStringLiteral("state batch outside opened 1 closed 1 unmatched 0"));
    // simReceived matches by prefix: CC06 finds CC0600 and CC0601, CC911 finds CC911000 and
    // CC911001, which makes two pairs.
    const QStringList brackets = simReceived(QStringLiteral("CC06")) + simReceived(QStringLiteral("CC911"));
    EXPECT_EQ(brackets.size(), 4);
    QStringList all = simReceived(QStringLiteral("CC"));
    // A heartbeat may arrive between or after the closing lines and would push them out of the
    // last two places.
    all.removeAll(QStringLiteral("CC0909")); // heartbeats
    ASSERT_GE(all.size(), 2);
    // The brackets close in the reverse of the order in which the state line lists them, the inner
    // CC911 first.
    EXPECT_EQ(all.mid(all.size() - 2), QStringList({ QStringLiteral("CC911001"), QStringLiteral("CC0601") }));
    // Fewer than one command per port proves that the rest was dropped and not merely sent late.
    EXPECT_LT(simReceived(QStringLiteral("CC2207")).size(), 256);
    // What was not sent shows as before; the end says the batch was cut short.
    EXPECT_EQ(grid().text(lastRow, 9), before);
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(ui.notices.front().text.startsWith(QStringLiteral("批量处理已中断")));
}
