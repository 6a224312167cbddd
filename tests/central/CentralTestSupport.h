#pragma once

// What the central ticket store's tests share: a site's data directory
// (bill.db of today's structure, central.ini, central.pass), tickets stored
// the way Quorvel stores them, quorvel-ship as a process, and looks into
// the central database.
#include "PgCluster.h"
#include "PgSuite.h"
#include "Programs.h"
#include "WaitFor.h"

#include "app/Money.h"
#include "central/CentralSettings.h"
#include "central/CentralStore.h"
#include "db/Schema.h"
#include "tickets/TicketStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace quorvel::test {

// Runs fn on a fresh connection to a SQLite file, closed again afterwards.
template <typename Fn> auto withSqlite(const QString& path, Fn fn)
{
    const QString name = QUuid::createUuid().toString();
    using Result = decltype(fn(std::declval<QSqlDatabase&>()));
    Result result {};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open())
            result = fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// The central store's settings for a site on the cluster (no TLS on loopback).
inline central::CentralSettings clusterSettings(const PgCluster& pg, const QString& site)
{
    central::CentralSettings s;
    s.enabled = true;
    s.host = pg.host();
    s.port = pg.port();
    s.user = pg.user();
    s.database = pg.database();
    s.sslMode = QStringLiteral("disable");
    s.site = site;
    return s;
}

inline qint64 sqliteNumber(const QString& path, const QString& sql)
{
    return withSqlite(path, [&](QSqlDatabase& db) -> qint64 {
        QSqlQuery q(db);
        return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
    });
}

// A site: a data directory with an empty bill.db of today's structure (in
// WAL mode, as Quorvel leaves it) and, once pointed somewhere, central.ini
// and central.pass.
class SiteDir {
public:
    explicit SiteDir(QString site)
        : m_site(std::move(site))
    {
        EXPECT_TRUE(m_tmp.isValid());
        withSqlite(billPath(), [](QSqlDatabase& db) {
            EXPECT_TRUE(db::createSchema(db, db::DbFile::Bill));
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
            return true;
        });
    }
    QString dir() const { return m_tmp.path(); }
    QString site() const { return m_site; }
    QString billPath() const { return QDir(dir()).filePath(QStringLiteral("bill.db")); }

    // central.ini for host:port, and the password in central.pass (0600).
    void pointAt(
        const QString& host, int port, const QString& user, const QString& database, const QString& password)
    {
        central::CentralSettings s;
        s.enabled = true;
        s.host = host;
        s.port = port;
        s.user = user;
        s.database = database;
        s.sslMode = QStringLiteral("disable");
        s.site = m_site;
        ASSERT_TRUE(s.save(dir()));
        QFile f(QDir(dir()).filePath(QStringLiteral("central.pass")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(password.toUtf8() + '\n');
        f.close();
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    void pointAt(const PgCluster& pg)
    {
        pointAt(pg.host(), pg.port(), pg.user(), pg.database(), pg.password());
    }

    // Stores n tickets as Quorvel does (each in its own transaction, with its
    // outbox entry); ticket i gets caller 8000 + i % 200 and a charge from i.
    void storeTickets(int n, int first = 0)
    {
        withSqlite(billPath(), [&](QSqlDatabase& db) {
            QSqlQuery pragma(db);
            pragma.exec(QStringLiteral("PRAGMA synchronous=OFF")); // a test file: speed over safety
            TicketStore store(db);
            for (int i = first; i < first + n; ++i) {
                TicketRecord t;
                t.serial = QString::number(i % 100).rightJustified(2, QLatin1Char('0'));
                t.Caller = QString::number(8000 + i % 200);
                t.Acc = i % 3 == 0 ? QString() : QString::number(i % 50);
                t.Recver = QStringLiteral("0571%1").arg(1000000 + i);
                t.Dest = i % 2 ? QStringLiteral("杭州") : QStringLiteral("市话默认");
                t.TShCls = i % 2 ? 3 : 5;
                t.StartTime = QDateTime(QDate(2024, 3, 6), QTime(8, 0), Qt::UTC).addSecs(i * 7);
                t.TimeLen = 10 + i % 600;
                t.Inf = QStringLiteral("00:00:10");
                t.Feeratio = Money::fromFen(30);
                t.Total = Money::fromUnits(i * 100 + 1);
                const TicketStore::Result r = store.storeTicket(t);
                EXPECT_TRUE(r.ok) << r.error.toStdString();
            }
            return true;
        });
    }

    qint64 outbox() const
    {
        return sqliteNumber(billPath(), QStringLiteral("SELECT COUNT(*) FROM CentralOutbox"));
    }

    // The site's tickets as the central table should hold them, one text a
    // row, ordered by ID.
    QStringList localRows() const
    {
        return withSqlite(billPath(), [](QSqlDatabase& db) {
            QStringList out;
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT ID, Caller, IFNULL(Acc, '-'), Recver, Dest, TShCls, StartTime, "
                                  "TimeLen, Inf, Feeratio, Total, Paid FROM Bill ORDER BY ID"));
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < 12; ++i)
                    cells << q.value(i).toString();
                out << cells.join(QLatin1Char('|'));
            }
            return out;
        });
    }

private:
    QTemporaryDir m_tmp;
    QString m_site;
};

// quorvel-ship as a process; its standard output collected line by line.
class ShipProcess {
public:
    ~ShipProcess() { kill(); }
    bool start(const QString& dir, const QStringList& options = {})
    {
        m_proc = std::make_unique<QProcess>();
        m_proc->setProcessChannelMode(QProcess::MergedChannels);
        m_proc->start(binPath(QStringLiteral("quorvel-ship")), QStringList { dir } + options);
        return m_proc->waitForStarted(20000);
    }
    QString output()
    {
        if (m_proc)
            m_out += QString::fromUtf8(m_proc->readAll());
        return m_out;
    }
    // The backlog of the last "shipped N, backlog M" line (-1: none yet).
    qint64 lastBacklog()
    {
        static const QRegularExpression re(QStringLiteral("shipped \\d+, backlog (\\d+)"));
        qint64 last = -1;
        for (auto it = re.globalMatch(output()); it.hasNext();)
            last = it.next().captured(1).toLongLong();
        return last;
    }
    bool running() const { return m_proc && m_proc->state() == QProcess::Running; }
    void kill()
    {
        if (!running())
            return;
        m_proc->kill();
        m_proc->waitForFinished(20000);
    }
    bool terminate()
    {
        if (!running())
            return true;
        m_proc->terminate();
        return m_proc->waitForFinished(30000);
    }
    bool waitForEnd(int boundMs = 60000) { return m_proc && m_proc->waitForFinished(boundMs); }
    int exitCode() const { return m_proc ? m_proc->exitCode() : -1; }

private:
    std::unique_ptr<QProcess> m_proc;
    QString m_out;
};

// quorvel-ship DIR --once ...: its exit code and output.
inline int shipOnce(const QString& dir, QString* out = nullptr, const QStringList& options = {})
{
    return runProgram(QStringLiteral("quorvel-ship"),
        QStringList {
            dir, QStringLiteral("--once"), QStringLiteral("--connect-timeout"), QStringLiteral("5") }
            + options,
        out, 120000);
}

// A connection to the test cluster from the test itself, closed again after fn.
template <typename Fn> auto withCentral(const PgCluster& pg, Fn fn)
{
    const QString name = QUuid::createUuid().toString();
    using Result = decltype(fn(std::declval<QSqlDatabase&>()));
    Result result {};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(pg.host());
        db.setPort(pg.port());
        db.setUserName(pg.user());
        db.setPassword(pg.password());
        db.setDatabaseName(pg.database());
        if (db.open())
            result = fn(db);
        else
            ADD_FAILURE() << "cannot reach the test cluster: " << db.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

inline qint64 centralNumber(const PgCluster& pg, const QString& sql, const QVariantList& values = {})
{
    return withCentral(pg, [&](QSqlDatabase& db) -> qint64 {
        QSqlQuery q(db);
        if (!q.prepare(sql))
            return -1;
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return -1;
        }
        return q.value(0).toLongLong();
    });
}

// A site's tickets as the central table holds them, in the form of
// SiteDir::localRows().
inline QStringList centralRows(const PgCluster& pg, const QString& site)
{
    return withCentral(pg, [&](QSqlDatabase& db) {
        QStringList out;
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "SELECT id, caller, coalesce(acc, '-'), recver, dest, tshcls, "
            "to_char(starttime, 'YYYY-MM-DD HH24:MI:SS'), timelen, inf, (feeratio * 10000)::bigint, "
            "(total * 10000)::bigint, CASE WHEN paid THEN 1 ELSE 0 END FROM bill WHERE site = ? ORDER BY "
            "id"));
        q.addBindValue(site);
        if (!q.exec())
            ADD_FAILURE() << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 12; ++i)
                cells << q.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    });
}

} // namespace quorvel::test
