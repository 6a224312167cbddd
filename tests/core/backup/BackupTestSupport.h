/*
 * Builds small SQLite databases in a temporary directory for the backup tests and reads them back.
 * TestConnection owns a Qt connection under a name of its own; writeDatabase fills a file through
 * one, lowerToVersion1 then takes that file back to the first structure, and valueIn and
 * ticketCount query a file through a short-lived connection. BackupDirs supplies the paths, and
 * its writeBoth creates the two live databases. The helpers close their connection before they
 * return, so no test has to release a file they touched. A failed ASSERT inside a void helper ends
 * that helper while the calling test goes on.
 */
#pragma once

#include "db/Schema.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <optional>

namespace quorvel::test {

// A connection of the test's own, removed when it goes.
class TestConnection {
public:
    // Qt registers connections by name and replaces one whose name is used again, so the UUID lets
    // several objects be open at once, even on the same file.
    explicit TestConnection(const QString& path)
        : m_name(QStringLiteral("backup-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Success here does not prove the file is a database: SQLite reads the content at the
        // first statement, so a damaged file shows up there.
        m_ok = db.open();
    }
    ~TestConnection()
    {
        {
            // This handle must be gone before removeDatabase runs, or Qt warns that the connection
            // is still in use; hence the inner block.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;

    bool ok() const { return m_ok; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    bool exec(const QString& sql)
    {
        QSqlQuery q(db());
        // A failure is recorded as non-fatal, with SQLite's text, and also returned, so the caller
        // chooses between ASSERT_TRUE and EXPECT_TRUE.
        if (q.exec(sql))
            return true;
        ADD_FAILURE() << qPrintable(sql) << ": " << qPrintable(q.lastError().text());
        return false;
    }
    // The first column of the first row, or nothing when the statement fails.
    std::optional<QString> value(const QString& sql)
    {
        QSqlQuery q(db());
        // A statement that succeeds without a row gives nothing too; a NULL in the first column
        // comes back as an empty string.
        if (!q.exec(sql) || !q.next())
            return std::nullopt;
        return q.value(0).toString();
    }
    // Tickets with callers prefix + 0 .. prefix + (count - 1), one transaction.
    bool addTickets(const QString& callerPrefix, int count)
    {
        if (!db().transaction())
            return false;
        QSqlQuery q(db());
        if (!q.prepare(QStringLiteral("INSERT INTO Bill (Caller, Recver, StartTime, TimeLen, Total) "
                                      "VALUES (?, '9876543', '2024-03-05 10:00:00', 60, 15000)")))
            return false;
        for (int i = 0; i < count; ++i) {
            // Bound values start again at the first placeholder after each exec, so one prepared
            // statement serves the loop. Prefix "5" with count 10 gives callers 50 to 59.
            q.addBindValue(QString(callerPrefix + QString::number(i)));
            if (!q.exec())
                return false;
        }
        return db().commit();
    }

private:
    QString m_name;
    bool m_ok = false;
};

inline std::optional<QString> valueIn(const QString& path, const QString& sql)
{
    TestConnection c(path);
    return c.ok() ? c.value(sql) : std::nullopt;
}

// A missing or unreadable file gives the same empty array as an empty one, so a comparison means
// something only if the file was there before.
inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file with the schema of one of the two databases; bill.db in WAL mode as
// Quorvel keeps it.
inline void writeDatabase(const QString& path, db::DbFile file, int tickets = 0)
{
    TestConnection c(path);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(db::createSchema(c.db(), file));
    if (file == db::DbFile::Switch) {
        ASSERT_TRUE(c.exec(QStringLiteral("INSERT INTO Variant (CsIndex, Value) VALUES (3, '1')")));
        // Tests look for this code 8001 after a restore or a compaction to see that the rows came
        // through.
        ASSERT_TRUE(c.exec(QStringLiteral("INSERT INTO InsideExt (CsIndex, CsCode) VALUES (1, '8001')")));
        return;
    }
    // WAL mode is stored in the file, so later connections use it as well. Closing the last
    // connection folds the log into the main file, which then holds the tickets by itself.
    ASSERT_TRUE(c.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
    if (tickets > 0) {
        ASSERT_TRUE(c.addTickets(QStringLiteral("8"), tickets));
    }
}

// Turns a file of the current structure into one of version 1, the first
// structure, rows kept: the version mark lowered and what later versions
// brought taken away again.
inline void lowerToVersion1(const QString& path, db::DbFile file)
{
    TestConnection c(path);
    ASSERT_TRUE(c.ok());
    // A statement that fails stops the loop, so this list has to match what the schema creates; an
    // index left standing would hide whether an upgrade brings it.
    const QStringList statements = file == db::DbFile::Switch
        ? QStringList { QStringLiteral("UPDATE Variant SET Value = '1' WHERE CsIndex = 3"),
              QStringLiteral("DROP INDEX idxInsideExtCode"), QStringLiteral("DROP INDEX idxWakeRecordPort") }
        : QStringList { QStringLiteral("PRAGMA user_version = 0"),
              QStringLiteral("DROP INDEX idxBillStartTime"), QStringLiteral("DROP INDEX idxBillCaller"),
              QStringLiteral("DROP INDEX idxBillRecver"), QStringLiteral("DROP INDEX idxBillCallerStart"),
              QStringLiteral("DROP INDEX idxBillRecverStart"), QStringLiteral("DROP INDEX idxBillTypePaid"),
              QStringLiteral("DROP TABLE CentralOutbox") };
    for (const QString& s : statements)
        ASSERT_TRUE(c.exec(s));
}

// A data directory with Switch.db and bill.db, and a folder beside it for
// backup files.
struct BackupDirs {
    // Deletes the whole tree when it goes, so a test declares its BackupDirs before the
    // connections that use the files.
    QTemporaryDir root;
    QString data;
    QString files;

    BackupDirs()
    {
        data = QDir(root.path()).filePath(QStringLiteral("data"));
        files = QDir(root.path()).filePath(QStringLiteral("files"));
        QDir().mkpath(data);
        QDir().mkpath(files);
    }
    QString switchPath() const { return QDir(data).filePath(QStringLiteral("Switch.db")); }
    QString billPath() const { return QDir(data).filePath(QStringLiteral("bill.db")); }
    QString inData(const QString& name) const { return QDir(data).filePath(name); }
    QString file(const QString& name) const { return QDir(files).filePath(name); }

    void writeBoth(int tickets = 3)
    {
        writeDatabase(switchPath(), db::DbFile::Switch);
        writeDatabase(billPath(), db::DbFile::Bill, tickets);
    }
};

// Gives -1 when the file or its Bill table cannot be read, which keeps that apart from an empty
// table's 0.
inline int ticketCount(const QString& path)
{
    return valueIn(path, QStringLiteral("SELECT count(*) FROM Bill")).value_or(QStringLiteral("-1")).toInt();
}

} // namespace quorvel::test
