#pragma once

#include "app/Clock.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "db/Schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>
#include <gtest/gtest.h>
#include <ostream>

// Readable failures for QString comparisons.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace quorvel::test {

// The fields of a ticket line that the system reads; everything else is
// filled as the exchange does. Defaults give a plain local call.
struct TicketFields {
    QString serial = QStringLiteral("01");
    QString start = QStringLiteral("240306120005"); // yymmddhhmmss
    QString caller = QStringLiteral("8001");        // right-filled with F to 8
    QString account = QStringLiteral("FFFF");
    QString called = QStringLiteral("5551234");  // right-filled with F to 24
    QString duration = QStringLiteral("000500"); // hh mm ss in hex: 5 minutes
    QString charge = QStringLiteral("0132");
    QString rate = QStringLiteral("0032"); // 0.50
};

inline QString padF(const QString& s, int width)
{
    return s + QString(qMax(0, width - int(s.size())), QLatin1Char('F'));
}

// An 88-character ticket line of type 65.
inline QString ticketLine(const TicketFields& f)
{
    QString line = QStringLiteral("CC65") + f.serial + f.start + QStringLiteral("000000") + padF(f.caller, 8)
        + QStringLiteral("00") + f.account + padF(f.called, 24) + f.duration + f.charge
        + QStringLiteral("0000") + f.rate + QStringLiteral("00000000");
    return line;
}

// A data directory with a bill.db and a Switch.db holding the tables the
// ticket module touches, opened under connection names unique to this object.
class TicketDatabases {
public:
    TicketDatabases()
        : TicketDatabases(QString())
    { }
    // Opens the files in dir (creating them there when missing).
    explicit TicketDatabases(const QString& dir)
    {
        m_path = dir.isEmpty() ? m_tmp.path() : dir;
        const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_billName = QStringLiteral("test-bill-") + tag;
        m_switchName = QStringLiteral("test-switch-") + tag;
        {
            QSqlDatabase b = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_billName);
            b.setDatabaseName(m_path + QStringLiteral("/bill.db"));
            b.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
            EXPECT_TRUE(b.open()) << b.lastError().text().toStdString();
            QSqlDatabase s = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_switchName);
            s.setDatabaseName(m_path + QStringLiteral("/Switch.db"));
            EXPECT_TRUE(s.open()) << s.lastError().text().toStdString();
        }
        exec(bill(), "PRAGMA journal_mode=WAL");
        exec(bill(), "PRAGMA synchronous=FULL");
        if (!bill().tables().contains(QStringLiteral("Bill"))) {
            EXPECT_TRUE(db::createSchema(bill(), db::DbFile::Bill));
        }
        if (!switchDb().tables().contains(QStringLiteral("Dest"))) {
            EXPECT_TRUE(db::createSchema(switchDb(), db::DbFile::Switch));
        }
    }
    ~TicketDatabases()
    {
        QSqlDatabase::removeDatabase(m_billName);
        QSqlDatabase::removeDatabase(m_switchName);
    }
    TicketDatabases(const TicketDatabases&) = delete;
    TicketDatabases& operator=(const TicketDatabases&) = delete;

    QSqlDatabase bill() const { return QSqlDatabase::database(m_billName); }
    QSqlDatabase switchDb() const { return QSqlDatabase::database(m_switchName); }
    const QString& path() const { return m_path; }

    void addDest(const QString& pre, const QString& name, int type) const
    {
        QSqlQuery q(switchDb());
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO Dest (csPre, csDest, csType) VALUES (?, ?, ?)")));
        q.addBindValue(pre);
        q.addBindValue(name);
        q.addBindValue(type);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    qint64 count(const char* sql) const
    {
        QSqlQuery q(bill());
        if (!q.exec(QString::fromUtf8(sql)) || !q.next())
            return -1;
        return q.value(0).toLongLong();
    }

    // Recver of every Bill row, in ID order.
    QStringList recvers() const
    {
        QStringList out;
        QSqlQuery q(bill());
        q.exec(QStringLiteral("SELECT Recver FROM Bill ORDER BY ID"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    static void exec(QSqlDatabase db, const char* sql)
    {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QString::fromUtf8(sql))) << sql << ": " << q.lastError().text().toStdString();
    }

private:
    QTemporaryDir m_tmp;
    QString m_path;
    QString m_billName;
    QString m_switchName;
};

} // namespace quorvel::test
