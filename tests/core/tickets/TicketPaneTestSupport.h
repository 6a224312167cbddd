/*
 * Fills the Bill table for pane tests, reads it back through the ticket queries, and imitates an
 * output that runs out of space. Rows go in over the caller's connection, either singly with
 * chosen values or in bulk from a formula. A Scan opens bill.db by path on its own connection, so
 * rows must be committed before it can see them.
 */
#pragma once

#include "TicketTestSupport.h"
#include "db/SqlValues.h"
#include "tickets/TicketQueries.h"
#include "tickets/TicketScan.h"

#include <QIODevice>
#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>
#include <vector>

namespace quorvel::test {

// One Bill row of a pane fixture; a null Caller stays NULL.
struct BillRow {
    QString caller;
    QString recver;
    int type = 5;
    QString start; // "YYYY-MM-DD HH:MM:SS"
    qint64 seconds = 60;
    qint64 totalUnits = 10000; // ten-thousandths
    bool paid = false;
    QString dest = QStringLiteral("市话默认");
    QString acc = QString();
};

inline qint64 addBill(QSqlDatabase db, const BillRow& r)
{
    QSqlQuery q(db);
    // EXPECT is used because ASSERT macros only compile in functions returning void, and this one
    // returns the new ID.
    EXPECT_TRUE(
        q.prepare(QStringLiteral("INSERT INTO Bill (Caller, Acc, Recver, Dest, TShCls, StartTime, TimeLen, "
                                 "Inf, Feeratio, Total, Paid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")));
    // A null QVariant binds as SQL NULL. An empty but non-null caller is stored as empty text,
    // while acc becomes NULL in both cases.
    q.addBindValue(r.caller.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(r.caller));
    q.addBindValue(r.acc.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(r.acc));
    q.addBindValue(r.recver);
    q.addBindValue(r.dest);
    q.addBindValue(r.type);
    q.addBindValue(r.start);
    q.addBindValue(r.seconds);
    q.addBindValue(QStringLiteral("00:01:00"));
    q.addBindValue(5000);
    q.addBindValue(r.totalUnits);
    q.addBindValue(r.paid ? 1 : 0);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    return q.lastInsertId().toLongLong();
}

// n generated tickets in one transaction: callers 8000-8049, one a minute
// from 2024-01-01, types cycling, every third settled.
inline void addManyBills(QSqlDatabase db, int n)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
    // The recursion yields i = 0 to n - 1, and n must be at least 1 because the seed row is always
    // produced. Row i = 61 gets caller 8011, type 1, start 01:01:00, 61 seconds, total 5000 and is
    // unpaid. arg() replaces only the lowest marker, %1, so the %04d reaches SQLite intact.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < %1 - 1) "
        "INSERT INTO Bill (Caller, Acc, Recver, Dest, TShCls, StartTime, TimeLen, Inf, Feeratio, Total, "
        "Paid) "
        "SELECT printf('%d', 8000 + i % 50), NULL, printf('555%04d', i % 10000), '市话默认', i % 10, "
        "datetime(1704067200 + i * 60, 'unixepoch'), i % 300, '00:00:00', 5000, (i % 7) * 1000, i % 3 = 0 "
        "FROM c")
                           .arg(n)))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
}

// A scan of bill.db in dir, as the worker runs it.
struct Scan {
    explicit Scan(const QString& dir, int threads = 1)
        : conn(dir + QStringLiteral("/bill.db"))
    {
        EXPECT_TRUE(conn.isOpen()) << conn.error().toStdString();
        ctx.source = TicketSource(dir + QStringLiteral("/bill.db"));
        ctx.db = conn.db();
        ctx.threads = threads;
    }
    // Declared before ctx, so the database handle copied into ctx is released before conn is
    // destroyed.
    ReadConnection conn;
    ScanContext ctx;
};

inline std::vector<qint64> idsOf(const Scan& s, const TicketCondition& c)
{
    std::vector<TicketRow> rows;
    QString error;
    EXPECT_TRUE(fetchTicketRows(s.ctx.db, c, std::numeric_limits<qint64>::min(),
        std::numeric_limits<qint64>::max(), 100000, rows, error))
        << error.toStdString();
    std::vector<qint64> ids;
    for (const TicketRow& r : rows)
        ids.push_back(r.ID);
    return ids;
}

// A device that takes `room` bytes and then fails every write, as a full
// disk does.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 room)
        : m_room(room)
    {
        open(QIODevice::WriteOnly);
    }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        // A write is taken whole or refused whole, and a refusal leaves m_room unchanged. With
        // room 10, writing 6 leaves 4, then writing 5 fails and stores nothing.
        if (len > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_room -= len;
        written.append(data, len);
        return len;
    }

private:
    qint64 m_room;
};

} // namespace quorvel::test
