#pragma once

#include "db/DataBaseRelated.h"
#include "db/Schema.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace quorvel::test {

// Writes a database file with the schema of one of the two files, outside
// any session (its own short-lived connection).
inline void writeSchemaFile(const QString& path, db::DbFile file,
    std::optional<QString> versionValue = QString::number(db::kSchemaVersion))
{
    const QString name = QStringLiteral("fixture-") + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db::createSchema(db, file));
        if (file == db::DbFile::Switch && versionValue) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO Variant (CsIndex, Value) VALUES (3, ?)")));
            q.addBindValue(*versionValue);
            ASSERT_TRUE(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Runs statements on a database file outside any session.
inline void execOnFile(const QString& path, const QStringList& statements)
{
    const QString name = QStringLiteral("edit-") + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A temporary data directory holding Switch.db and bill.db of the current
// structure.
struct DataDirFixture {
    QTemporaryDir tmp;
    QString dir() const { return tmp.path(); }
    QString switchPath() const { return QDir(tmp.path()).filePath(QStringLiteral("Switch.db")); }
    QString billPath() const { return QDir(tmp.path()).filePath(QStringLiteral("bill.db")); }

    void writeBoth()
    {
        writeSchemaFile(switchPath(), db::DbFile::Switch);
        writeSchemaFile(billPath(), db::DbFile::Bill);
    }
};

// The two ways the databases are opened: both at once (a restore's check,
// the tools), or Switch.db before the window and bill.db after it (the
// program's start). Both must judge every pair of files alike.
enum class OpenWay { Together, SwitchThenBill };

inline const char* openWayName(OpenWay way)
{
    return way == OpenWay::Together ? "together" : "Switch.db, then bill.db";
}

inline db::DataBaseRelated::OpenResult openBoth(
    db::DataBaseRelated& dbs, const QString& dir, UiServices& ui, OpenWay way)
{
    if (way == OpenWay::Together)
        return dbs.open(dir, ui);
    const db::DataBaseRelated::OpenResult first = dbs.openSwitch(dir, ui);
    return first == db::DataBaseRelated::OpenResult::Ok ? dbs.openBill(dir, ui) : first;
}

// Opens the way given and expects a refusal: bill.db closed, and Switch.db
// too when both were opened together (a bill.db refused after the window
// leaves Switch.db to close()).
inline void expectRefused(db::DataBaseRelated& dbs, const QString& dir, UiServices& ui, OpenWay way)
{
    EXPECT_EQ(openBoth(dbs, dir, ui, way), db::DataBaseRelated::OpenResult::Failed);
    if (way == OpenWay::Together) {
        EXPECT_FALSE(dbs.isOpen());
    }
    EXPECT_FALSE(dbs.isBillOpen());
    EXPECT_FALSE(dbs.billDb().isValid());
}

} // namespace quorvel::test
