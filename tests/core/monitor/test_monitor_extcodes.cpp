// ExtCodeByPort loaded from InsideExt of a small Switch.db made here.
#include "monitor/ExtCodeTable.h"
#include "monitor/TrafficWatch.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A Switch.db with just the InsideExt columns the watch reads.
class SwitchDbTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The object's address makes the connection name distinct among live fixtures, so one
        // test's connection cannot replace another's.
        m_name = QStringLiteral("monitor-test-%1").arg(quintptr(this));
        {
            // This handle lives in the block only. The connection stays registered and open under
            // m_name, where db() finds it again.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(m_dir.filePath(QStringLiteral("Switch.db")));
            ASSERT_TRUE(db.open());
        }
        exec(QStringLiteral("CREATE TABLE InsideExt (CsIndex INTEGER, CsCode TEXT)"));
    }
    void TearDown() override
    {
        {
            // The false fetches the connection without opening it. The block ends this handle
            // before removeDatabase, which warns while a QSqlDatabase copy still refers to the
            // connection.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    void exec(const QString& sql)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        QSqlQuery q(db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    void addRow(const QVariant& index, const QVariant& code)
    {
        // Bound values keep their own type: SQLite stores "x" as text even in an INTEGER column,
        // and a null QVariant becomes NULL.
        QSqlQuery q(db());
        q.prepare(QStringLiteral("INSERT INTO InsideExt (CsIndex, CsCode) VALUES (?, ?)"));
        q.addBindValue(index);
        q.addBindValue(code);
        ASSERT_TRUE(q.exec());
    }

    QTemporaryDir m_dir;
    QString m_name;
};

} // namespace

TEST_F(SwitchDbTest, EveryRowStoresItsTrimmedNumberAtItsPort)
{
    addRow(0, QStringLiteral(" 8000 "));
    addRow(255, QStringLiteral("8255"));
    addRow(17, QStringLiteral("8017'; DROP TABLE InsideExt; --"));
    addRow(300, QStringLiteral("9300"));                 // not a port: skipped
    addRow(QStringLiteral("x"), QStringLiteral("9999")); // not a number: skipped
    addRow(-1, QStringLiteral("9998"));
    addRow(20, QVariant()); // no number: empty

    ExtCodeTable table;
    table.setCode(20, QStringLiteral("stale"));
    // The four are ports 0, 255, 17 and 20. Port 20 counts although its code is NULL, and its row
    // replaces "stale" with empty text.
    EXPECT_EQ(LoadExtCodeTable(db(), table), 4);

    struct Case {
        int port;
        const char* code;
    };
    // Port 1 has no row, and -1, 256 and 300 lie outside 0 to 255; both kinds read as empty text.
    for (Case c :
        std::vector<Case> { { 0, "8000" }, { 255, "8255" }, { 17, "8017'; DROP TABLE InsideExt; --" },
            { 20, "" }, { 1, "" }, { -1, "" }, { 256, "" }, { 300, "" } }) {
        EXPECT_EQ(table.codeOf(c.port), QString::fromUtf8(c.code)) << "port " << c.port;
    }
    const ExtCodes& reader = table;
    EXPECT_EQ(reader.codeOf(255), QStringLiteral("8255"));
    EXPECT_FALSE(table.setCode(256, QStringLiteral("1")));
}

TEST_F(SwitchDbTest, AFailingDatabaseLoadsNothingAndSaysSo)
{
    // Without the table the query fails, so the load must return 0 before it touches port 3.
    exec(QStringLiteral("DROP TABLE InsideExt"));
    ExtCodeTable table;
    table.setCode(3, QStringLiteral("8003"));
    EXPECT_EQ(LoadExtCodeTable(db(), table), 0);
    EXPECT_EQ(table.codeOf(3), QStringLiteral("8003")) << "what was there is not lost";

    EXPECT_EQ(LoadExtCodeTable(QSqlDatabase(), table), 0) << "no connection at all";
}

TEST_F(SwitchDbTest, InitWatchGridsLoadsNumbersAndStartsClean)
{
    addRow(1, QStringLiteral("8001"));
    addRow(2, QStringLiteral("8002"));
    TrafficWatch w;
    w.extCodeTable().setCode(9, QStringLiteral("old"));
    // Event 04 stands at characters 7-8, port 01 at 11-12 and port 02 at 15-16, so this opens one
    // internal call for the reset to clear.
    w.ShowPortStatus(QStringLiteral("CC91000400010002"));
    w.latestTickets().insertRow(1, { QStringLiteral("1") });
    ASSERT_EQ(w.callOverview().usedCount(), 1);

    w.InitWatchGrids(db());
    EXPECT_EQ(w.callOverview().usedCount(), 0);
    EXPECT_TRUE(w.grid(TrafficWatch::OverviewGrid).text(0, 0).isEmpty());
    // Only the heading row is left; the ticket inserted at row 1 is gone.
    EXPECT_EQ(w.grid(TrafficWatch::LatestTicketsGrid).rows(), 1);
    EXPECT_EQ(w.extCodes().codeOf(9), QString()) << "the table is what InsideExt holds";

    w.ShowPortStatus(QStringLiteral("CC91000400010002"));
    EXPECT_EQ(w.grid(TrafficWatch::OverviewGrid).text(0, 0), QStringLiteral("8001 -> 8002"));
    EXPECT_EQ(w.grid(TrafficWatch::ExtensionGrid).text(2, 0), QStringLiteral("8002"));
}
