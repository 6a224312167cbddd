// Tickets from quorvel-sim through the built Quorvel into Bill: the stored
// values and the classification of the edge cases, and a repeat stored once.
#include "E2eSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace quorvel::test;

using TicketValuesE2e = E2eTest;

namespace {

// One simulator command and the Bill row it must leave. Rows are matched to cases by position, so
// the order of the list matters.
struct Expected {
    const char* command; // scenario command for the simulator
    const char* recver;  // Bill.Recver
    const char* dest;    // Bill.Dest
    int type;            // Bill.TShCls
    // The command gives it as four hex digits: acc=0080 is stored as 128 and acc=0012 as 18, while
    // both FFFF and none leave NULL.
    QVariant acc;        // Bill.Acc (null: none)
    int timeLen;
    const char* inf;
    qint64 total; // ten-thousandths
    // In ten-thousandths as well: rate=0.30 becomes 3000.
    qint64 feeratio;
};

// Appended straight to a command, hence the leading space. The fixed start lets every row be
// checked against the same StartTime.
const QString kCommon = QStringLiteral(" start=2024-03-06T14:05:09");

} // namespace

// Destinations and the exchange link are written before Quorvel starts; the rows are then read
// from bill.db while it is still running, because the last part needs it to acknowledge repeats.
TEST_F(TicketValuesE2e, TicketsFromTheExchangeAreStoredWithTheirExactValues)
{
    {
        // Destinations for the classification cases.
        QSqlDatabase sw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dest-setup"));
        sw.setDatabaseName(QDir(data).filePath(QStringLiteral("Switch.db")));
        ASSERT_TRUE(sw.open());
        QSqlQuery q(sw);
        ASSERT_TRUE(q.prepare(
            QStringLiteral("INSERT OR REPLACE INTO Dest (csPre, csDest, csType) VALUES (?, ?, ?)")));
        // 98765 matches both 987 and 9876 and must take the longer one, while 98712 matches only
        // 987. 123456789012 begins with the eleven-digit prefix yet must fall to the default, type
        // 5. The dialled *12# is looked up as B12C, although Recver keeps only 12.
        const QList<std::tuple<QString, QString, int>> rows = {
            { QStringLiteral("987"), QStringLiteral("短前缀"), 4 },
            { QStringLiteral("9876"), QStringLiteral("长前缀"), 3 },
            { QStringLiteral("12345678901"), QStringLiteral("十一位"), 1 }, // longer than ten: never tried
            { QStringLiteral("B12C"), QStringLiteral("星号业务12"), 6 },
        };
        for (const auto& [pre, name, type] : rows) {
            q.addBindValue(pre);
            q.addBindValue(name);
            q.addBindValue(type);
            ASSERT_TRUE(q.exec());
        }
        q.finish();
        sw.close();
        sw = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("dest-setup"));
    }

    SimProcess sim;
    // Serials count up in hex from 40, so the four cases get 40 to 43 and the later repeated
    // ticket gets 44; the waits on CC6543 and CC6544 below depend on this.
    ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--serial"),
                              QStringLiteral("40"), QStringLiteral("--repeat-ms"), QStringLiteral("500") },
        simLog));
    ASSERT_TRUE(linkToSimulator(data, sim.port()));

    const std::vector<Expected> cases = {
        { "ticket caller=8001 called=98765 dur=5405 charge=1.50 rate=0.30 acc=0080", "98765", "长前缀", 3,
            128, 5405, "01:30:05", 15000, 3000 },
        { "ticket caller=8002 called=98712 dur=59 charge=0.30 rate=0.30 acc=FFFF", "98712", "短前缀", 4,
            QVariant(), 59, "00:00:59", 3000, 3000 },
        { "ticket caller=8003 called=123456789012 dur=60 charge=0.00 rate=0.00 acc=none", "123456789012",
            "市话默认", 5, QVariant(), 60, "00:01:00", 0, 0 },
        { "ticket caller=8004 called=*12# dur=1 charge=0.10 rate=0.10 acc=0012", "12", "星号业务12", 6, 18, 1,
            "00:00:01", 1000, 1000 },
    };

    QuorvelProcess app(data);
    ASSERT_TRUE(app.start());

    for (const Expected& c : cases)
        sim.command(QString::fromUtf8(c.command) + kCommon);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("values-check"));
    db.setDatabaseName(QDir(data).filePath(QStringLiteral("bill.db")));
    ASSERT_TRUE(db.open());
    // A failed query gives -1, which equals no expected count, so the waits simply poll again.
    auto count = [&] {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM Bill")) && q.next() ? q.value(0).toInt() : -1;
    };
    ASSERT_TRUE(waitFor([&] { return count() == int(cases.size()); }, 90000)) << "stored " << count();

    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT Caller, Acc, Recver, Dest, TShCls, StartTime, TimeLen, Inf, "
                                      "Feeratio, Total, Paid FROM Bill ORDER BY ID")));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Expected& c = cases[i];
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("800%1").arg(i + 1));
        // Compared apart from the text, because a NULL and an empty string both read as "" through
        // toString().
        EXPECT_EQ(q.value(1).isNull(), c.acc.isNull());
        if (!c.acc.isNull()) {
            EXPECT_EQ(q.value(1).toString(), c.acc.toString());
        }
        EXPECT_EQ(q.value(2).toString(), QString::fromUtf8(c.recver));
        EXPECT_EQ(q.value(3).toString(), QString::fromUtf8(c.dest));
        EXPECT_EQ(q.value(4).toInt(), c.type);
        EXPECT_EQ(q.value(5).toString(), QStringLiteral("2024-03-06 14:05:09"));
        EXPECT_EQ(q.value(6).toInt(), c.timeLen);
        EXPECT_EQ(q.value(7).toString(), QString::fromUtf8(c.inf));
        EXPECT_EQ(q.value(8).toLongLong(), c.feeratio);
        EXPECT_EQ(q.value(9).toLongLong(), c.total);
        EXPECT_EQ(q.value(10).toInt(), 0);
    }
    // The loop stops on the last row without stepping past it, so the SELECT is still open. Ending
    // it releases its read lock, which could otherwise hold up Quorvel's next write to Bill.
    q.finish();

    // The exchange repeats the last ticket as if our acknowledgement was lost:
    // acknowledged again, stored once.
    ASSERT_TRUE(waitFor([&] { return readTextFile(simLog).contains(QStringLiteral("< CC6543")); }, 60000));
    // Only switched on once serial 43 is acknowledged, so that the ticket repeated from here on is
    // the new one alone.
    sim.command(QStringLiteral("noack on"));
    sim.command(QStringLiteral("ticket caller=8009 called=5551234 dur=10 charge=0.10 rate=0.10") + kCommon);
    ASSERT_TRUE(waitFor([&] { return count() == int(cases.size()) + 1; }, 60000))
        << readTextFile(simLog).right(3000).toStdString();
    // Let the exchange repeat it a few times (it does so every 500 ms).
    ASSERT_TRUE(waitFor([&] { return readTextFile(simLog).count(QStringLiteral("< CC6544")) >= 3; }, 60000));
    // Three acknowledgements mean the first sending and at least two repeats were handled; a
    // repeat stored again would make the count six or more instead of five.
    EXPECT_EQ(count(), int(cases.size()) + 1);

    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("values-check"));
    EXPECT_TRUE(app.terminate());
}
