// bill.db's outbox for the central store: written with every stored ticket
// in the same transaction, gone with it on a rollback, and added to a file of
// the structure before it by the upgrade at start.
#include "CentralTestSupport.h"

#include "ScriptedUiServices.h"
#include "alerts/AlertStore.h"
#include "db/DataBaseRelated.h"
#include "db/Migrations.h"
#include "db/Outbox.h"
#include "db/SqlAccess.h"
#include "tickets/TicketStore.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Checks that a change in bill.db and its CentralOutbox entry are kept or dropped together. The
// tests make changes through TicketStore, AlertStore or the recording functions in a temporary
// directory, then read the queue back here as "Op:ID" texts in the order of Seq. In the expected
// lists 1 is a stored ticket, 2 an update, 3 a deletion and 4 an alert. Tests that need tickets to
// work on store them first and then empty the table, so that only the later changes show.
QStringList outboxEntries(const QString& billPath)
{
    return withSqlite(billPath, [](QSqlDatabase& db) {
        QStringList out;
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT Op, BillID FROM CentralOutbox ORDER BY Seq"));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        return out;
    });
}

TEST(CentralOutbox, EveryStoredTicketLeavesOneEntryInOrder)
{
    SiteDir site(QStringLiteral("x"));
    site.storeTickets(3);
    // Op 1 with the numbers 1 to 3: the IDs of a new file start at 1, and Seq keeps the order of
    // storing.
    EXPECT_EQ(outboxEntries(site.billPath()), (QStringList { "1:1", "1:2", "1:3" }));
}

TEST(CentralOutbox, EntriesComeAndGoWithTheirTransaction)
{
    SiteDir site(QStringLiteral("x"));
    site.storeTickets(6);
    withSqlite(site.billPath(), [](QSqlDatabase& db) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM CentralOutbox")));
        {
            db::Transaction tx(db); // rolled back: nothing of it stays
            // The return value is the number of entries written: of six tickets, 5 and 6 have an
            // ID above 4. Had they stayed, 2:5, 2:6 and 3:1 would stand at the front of the list
            // checked at the end.
            EXPECT_EQ(db::recordOutboxWhere(db, db::OutboxOp::Update, QStringLiteral("ID > ?"), { 4 }), 2);
            EXPECT_TRUE(db::recordOutbox(db, db::OutboxOp::Delete, 1));
        }
        // Can begin only because the first transaction ended with its block; SQLite does not nest
        // BEGIN.
        db::Transaction tx(db);
        EXPECT_EQ(db::recordOutboxWhere(db, db::OutboxOp::Update, QStringLiteral("Caller IN (?, ?)"),
                      { QStringLiteral("8001"), QStringLiteral("8003") }),
            2);
        // Takes the ticket's number directly, where recordOutboxWhere() finds the numbers through
        // a condition on the tickets.
        EXPECT_TRUE(db::recordOutbox(db, db::OutboxOp::Delete, 6));
        // A condition without a match is no failure: it gives 0 and writes nothing, and the
        // transaction can still be committed.
        EXPECT_EQ(db::recordOutboxWhere(db, db::OutboxOp::Update, QStringLiteral("ID > 100")), 0);
        EXPECT_TRUE(tx.commit());
        return true;
    });
    // One entry for each ticket matched, here 2 and 4 for the two callers, and then the deletion,
    // in the order they were recorded.
    EXPECT_EQ(outboxEntries(site.billPath()), (QStringList { "2:2", "2:4", "3:6" }));
}

TEST(CentralOutbox, TheTicketPanesSettlementAndDeletionLeaveTheirEntries)
{
    SiteDir site(QStringLiteral("x"));
    site.storeTickets(6);
    withSqlite(site.billPath(), [](QSqlDatabase& db) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM CentralOutbox")));
        TicketStore store(db);
        QString error;
        // The pane's writer: the same condition and values as the change.
        EXPECT_EQ(store.settleTickets(QStringLiteral("ID > ?"), { 4 }, error), 2) << error.toStdString();
        EXPECT_EQ(store.deleteTickets(QStringLiteral("ID = ?"), { 1 }, error), 1) << error.toStdString();
        // A condition that matches nothing changes nothing and records nothing.
        EXPECT_EQ(store.settleTickets(QStringLiteral("ID > ?"), { 100 }, error), 0) << error.toStdString();
        return true;
    });
    // Settling leaves op 2 for each ticket it changed, and deleting leaves op 3. The entry 3:1
    // still names ticket 1, whose row is gone by then, so a reader of the outbox cannot count on
    // finding the ticket.
    EXPECT_EQ(outboxEntries(site.billPath()), (QStringList { "2:5", "2:6", "3:1" }));
}

// Op 4 entries name the Alert row: one for each alert raised, one for each
// acknowledgement that changed a row (acknowledging twice records nothing
// more), and an alert whose entry cannot be written is not kept either.
TEST(CentralOutbox, AlertsAndTheirAcknowledgementsLeaveEntriesInTheSameTransaction)
{
    SiteDir site(QStringLiteral("x"));
    site.storeTickets(3);
    const QDateTime at(QDate(2024, 3, 6), QTime(23, 10), Qt::UTC);
    withSqlite(site.billPath(), [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM CentralOutbox")));
        AlertStore alerts(db);
        std::vector<qint64> ids;
        QString error;
        EXPECT_TRUE(alerts.add({ { 2, QStringLiteral("night"), QStringLiteral("international at night") },
                                   { 3, QStringLiteral("long"), QStringLiteral("long call") } },
            at, ids, error))
            << error.toStdString();
        // These are the new rows' own IDs in Alert, and they are what the entries carry, not the 2
        // and 3 passed in with the alerts.
        EXPECT_EQ(ids, (std::vector<qint64> { 1, 2 }));
        EXPECT_TRUE(alerts.acknowledge({ 2 }, QStringLiteral("admin"), at.addSecs(60), error));
        // Names both alerts, but 2 was acknowledged a minute before, so only alert 1 changes and
        // only 4:1 is added. Together with the two raised and the first acknowledgement that makes
        // 4:1, 4:2, 4:2, 4:1.
        EXPECT_TRUE(alerts.acknowledge({ 1, 2 }, QStringLiteral("admin"), at.addSecs(120), error));
        return true;
    });
    EXPECT_EQ(outboxEntries(site.billPath()), (QStringList { "4:1", "4:2", "4:2", "4:1" }));

    withSqlite(site.billPath(), [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // Makes each insert into the outbox fail. RAISE(ABORT) undoes only the statement that
        // failed and leaves an open transaction open, so the Alert row written beside it goes away
        // only if the store rolls back.
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CentralOutbox BEGIN "
                                          "SELECT RAISE(ABORT, 'outbox refused'); END")));
        AlertStore alerts(db);
        std::vector<qint64> ids;
        QString error;
        EXPECT_FALSE(alerts.add({ { 1, QStringLiteral("night"), QStringLiteral("x") } }, at, ids, error));
        EXPECT_TRUE(error.contains(QStringLiteral("outbox refused"))) << error.toStdString();
        // The caller gets no ID for an alert that was not kept.
        EXPECT_TRUE(ids.empty());
        return true;
    });
    // The two alerts from the first part; the refused one has left no row.
    EXPECT_EQ(sqliteNumber(site.billPath(), QStringLiteral("SELECT COUNT(*) FROM Alert")), 2);
}

TEST(CentralOutbox, ATicketWhoseEntryCannotBeWrittenIsNotStored)
{
    SiteDir site(QStringLiteral("x"));
    // The trigger becomes part of the file's schema, so it also holds for the connection opened
    // next.
    withSqlite(site.billPath(), [](QSqlDatabase& db) {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CentralOutbox BEGIN "
                                     "SELECT RAISE(ABORT, 'outbox refused'); END"));
    });
    withSqlite(site.billPath(), [](QSqlDatabase& db) {
        TicketStore store(db);
        TicketRecord t;
        t.serial = QStringLiteral("07");
        t.Caller = QStringLiteral("8001");
        t.StartTime = QDateTime(QDate(2024, 3, 6), QTime(8, 0), Qt::UTC);
        const TicketStore::Result r = store.storeTicket(t);
        EXPECT_FALSE(r.ok) << "not stored, so not acknowledged: the exchange repeats it";
        EXPECT_TRUE(r.error.contains(QStringLiteral("outbox refused"))) << r.error.toStdString();
        return true;
    });
    // Both tables have to be empty: a row left in either would be a ticket stored by half, which a
    // repeat of the same ticket would then meet.
    EXPECT_EQ(sqliteNumber(site.billPath(), QStringLiteral("SELECT COUNT(*) FROM Bill")), 0);
    EXPECT_EQ(sqliteNumber(site.billPath(), QStringLiteral("SELECT COUNT(*) FROM TicketState")), 0);
}

TEST(CentralOutbox, AnOlderBillDbGetsTheOutboxAtStartWithEveryTicketKept)
{
    constexpr int kBeforeOutbox = 3;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString billPath = QDir(dir.path()).filePath(QStringLiteral("bill.db"));
    const QString switchPath = QDir(dir.path()).filePath(QStringLiteral("Switch.db"));
    // Switch.db is given the current version in its Variant row, so that only bill.db is behind
    // when the databases are opened.
    withSqlite(switchPath, [](QSqlDatabase& db) {
        EXPECT_TRUE(db::createSchema(db, db::DbFile::Switch));
        QSqlQuery q(db);
        return q.exec(
            QStringLiteral("INSERT INTO Variant (CsIndex, Value) VALUES (3, '%1')").arg(db::kSchemaVersion));
    });
    // A bill.db of the structure before the outbox (version 3), holding two
    // tickets.
    withSqlite(billPath, [](QSqlDatabase& db) {
        EXPECT_TRUE(db::createSchema(db, db::DbFile::Bill));
        QSqlQuery q(db);
        // createSchema() builds today's structure. Taking the table away and setting user_version
        // back to 3 is what makes the file count as an older one.
        EXPECT_TRUE(q.exec(QStringLiteral("DROP TABLE CentralOutbox")));
        EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kBeforeOutbox)));
        // Inserted by plain SQL, not through TicketStore, so no outbox entry is written for these
        // two.
        return q.exec(
            QStringLiteral("INSERT INTO Bill (Caller, StartTime) VALUES ('8001', '2024-03-06 08:00:00'), "
                           "('8002', '2024-03-06 08:01:00')"));
    });

    ScriptedUiServices ui;
    {
        db::DataBaseRelated dbs;
        // The upgrade runs inside open(), so the outbox has to be there by the time the next
        // ticket is stored.
        ASSERT_EQ(dbs.open(dir.path(), ui), db::DataBaseRelated::OpenResult::Ok)
            << ui.texts().join(' ').toStdString();
        // The databases are closed with this block, before the file is read again. The ticket
        // stored here follows the two old ones and gets ID 3, hence 1:3 in the outbox.
        TicketStore store(dbs.billDb());
        TicketRecord t;
        t.serial = QStringLiteral("08");
        t.Caller = QStringLiteral("8003");
        t.StartTime = QDateTime(QDate(2024, 3, 6), QTime(8, 2), Qt::UTC);
        ASSERT_TRUE(store.storeTicket(t).ok);
    }
    // The upgrade leaves a copy named after the version it came from, here bill.db.v3.bak.
    EXPECT_TRUE(QFileInfo::exists(billPath + QStringLiteral(".v%1.bak").arg(kBeforeOutbox)));
    EXPECT_EQ(sqliteNumber(billPath, QStringLiteral("PRAGMA user_version")), db::kSchemaVersion);
    EXPECT_EQ(sqliteNumber(billPath, QStringLiteral("SELECT COUNT(*) FROM Bill")), 3);
    // The tickets from before wait for quorvel-ship --resync; the new one is queued.
    EXPECT_EQ(outboxEntries(billPath), (QStringList { "1:3" }));
}

} // namespace
