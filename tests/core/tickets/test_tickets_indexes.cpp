// The indexes of the ticket pane: a bill.db of the structure before them is
// upgraded at opening and the pane's queries then find their index.
#include "DbTestSupport.h"
#include "ScriptedUiServices.h"
#include "db/DataBaseRelated.h"
#include "db/Migrations.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Asks SQLite how it would run the query, without running it. Column 3 of each plan row holds the
// readable step, such as a search naming its index, and the steps are joined by newlines so that a
// caller can look for an index name. A query that fails to parse fails here and returns an empty
// plan.
QString plan(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql)) << q.lastError().text().toStdString();
    QStringList out;
    while (q.next())
        out << q.value(3).toString();
    return out.join(QLatin1Char('\n'));
}

} // namespace

TEST(TicketPaneIndexes, AFileOfVersionTwoGetsThemAtOpeningWithItsTicketsKept)
{
    DataDirFixture fx;
    fx.writeBoth();
    // The row goes in while the indexes still exist, then the three indexes are dropped and
    // user_version is set back to 2, so opening finds an older file that already holds a ticket.
    execOnFile(fx.billPath(),
        { QStringLiteral("INSERT INTO Bill (Caller, TShCls, StartTime, Total, Paid) VALUES ('8001', 5, "
                         "'2024-03-05 10:00:00', 15000, 0)"),
            QStringLiteral("DROP INDEX idxBillCallerStart"), QStringLiteral("DROP INDEX idxBillRecverStart"),
            QStringLiteral("DROP INDEX idxBillTypePaid"), QStringLiteral("PRAGMA user_version = 2") });
    execOnFile(fx.switchPath(), { QStringLiteral("UPDATE Variant SET Value = '2' WHERE CsIndex = 3") });

    ScriptedUiServices ui;
    db::DataBaseRelated dbs;
    // The failure text checks for an empty list first, because messages[0] needs at least one
    // message.
    ASSERT_EQ(dbs.open(fx.dir(), ui), db::DataBaseRelated::OpenResult::Ok)
        << (ui.messages.isEmpty() ? std::string() : ui.messages[0].text.toStdString());
    QSqlDatabase bill = dbs.billDb();
    QString error;
    EXPECT_EQ(db::readBillVersion(bill, error), db::kSchemaVersion);
    QSqlQuery q(bill);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Bill")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);

    // One caller over a month: a range of (Caller, StartTime).
    EXPECT_TRUE(plan(bill,
        QStringLiteral(
            "SELECT count(*) FROM Bill WHERE +ID BETWEEN 1 AND 9 AND Caller = '8001' AND "
            "(StartTime >= '2024-03-01 00:00:00' AND StartTime <= '2024-03-31 23:59:59') AND (TShCls=5)"))
                    .contains(QStringLiteral("idxBillCallerStart")));
    // The unary plus in +ID keeps SQLite from using that term to search by row id, so the planner
    // has to look to Recver and StartTime for an index.
    EXPECT_TRUE(plan(bill,
        QStringLiteral("SELECT count(*) FROM Bill WHERE +ID BETWEEN 1 AND 9 AND Recver = '5551' AND "
                       "(StartTime >= '2024-03-01 00:00:00' AND StartTime <= '2024-03-31 23:59:59')"))
                    .contains(QStringLiteral("idxBillRecverStart")));
    // Whole types: the totals are read from the index alone.
    EXPECT_TRUE(plan(bill,
        QStringLiteral("SELECT count(*), sum(TimeLen), sum(Total) FROM Bill WHERE (TShCls=5 or TShCls=7) AND "
                       "(Paid=0) AND TShCls = 5 AND Paid = 0"))
                    .contains(QStringLiteral("COVERING INDEX idxBillTypePaid")));
}
