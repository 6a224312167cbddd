#include "DbTestSupport.h"
#include "ScriptedUiServices.h"

#include "db/DataBaseRelated.h"
#include "db/DriverWarmUp.h"
#include "db/Schema.h"
#include "db/SqlAccess.h"
#include "db/SqlValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::test::DataDirFixture;
using quorvel::test::ScriptedUiServices;

namespace {

const QString kVersionMessage = QStringLiteral("数据库版本太低，请重新完整安装程序，现在将退出程序运行！");

QVariant scalar(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}

void execOn(const QString& path, const QString& sql)
{
    const QString name = QStringLiteral("edit-") + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

// The path and the command that creates the data directory follow the text.
const QString kNoSwitchDb
    = QStringLiteral("Switch.db文件未找到！\n{switch}\n请先用 quorvel-initdb {dir} 创建数据目录。");

struct OpenFailureCase {
    const char* name;
    std::function<void(DataDirFixture&)> prepare;
    MsgIcon icon;
    QString text;
};

class OpenFailure : public ::testing::TestWithParam<OpenFailureCase> { };

TEST_P(OpenFailure, ShowsItsMessageEndsAndCreatesNothing)
{
    const OpenFailureCase& c = GetParam();
    for (const test::OpenWay way : { test::OpenWay::Together, test::OpenWay::SwitchThenBill }) {
        SCOPED_TRACE(test::openWayName(way));
        DataDirFixture fx;
        ASSERT_TRUE(fx.tmp.isValid());
        c.prepare(fx);
        const bool hadSwitch = QFileInfo::exists(fx.switchPath());
        const bool hadBill = QFileInfo::exists(fx.billPath());

        ScriptedUiServices ui;
        {
            db::DataBaseRelated dbs;
            test::expectRefused(dbs, fx.dir(), ui, way);
        }
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].icon, c.icon);
        // {switch} and {dir} stand for the full path of Switch.db and its folder.
        QString expected = c.text;
        expected
            .replace(QStringLiteral("{switch}"),
                QDir::toNativeSeparators(QFileInfo(fx.switchPath()).absoluteFilePath()))
            .replace(
                QStringLiteral("{dir}"), QDir::toNativeSeparators(QFileInfo(fx.switchPath()).absolutePath()));
        EXPECT_EQ(ui.messages[0].text, expected);
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);

        // Neither file is ever created, and no connection is left behind.
        EXPECT_EQ(QFileInfo::exists(fx.switchPath()), hadSwitch);
        EXPECT_EQ(QFileInfo::exists(fx.billPath()), hadBill);
        EXPECT_FALSE(QSqlDatabase::contains(QString::fromLatin1(db::kSwitchConnection)));
        EXPECT_FALSE(QSqlDatabase::contains(QString::fromLatin1(db::kBillConnection)));
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, OpenFailure,
    ::testing::Values(OpenFailureCase { "NoSwitchDb",
                          [](DataDirFixture& fx) { test::writeSchemaFile(fx.billPath(), db::DbFile::Bill); },
                          MsgIcon::None, kNoSwitchDb },
        OpenFailureCase { "EmptyDirectory", [](DataDirFixture&) {}, MsgIcon::None, kNoSwitchDb },
        // The engine's error number, a line feed and its description.
        OpenFailureCase { "NoBillDb",
            [](DataDirFixture& fx) { test::writeSchemaFile(fx.switchPath(), db::DbFile::Switch); },
            MsgIcon::Critical, QStringLiteral("14\nunable to open database file") },
        OpenFailureCase { "BillDbNotADatabase",
            [](DataDirFixture& fx) {
                test::writeSchemaFile(fx.switchPath(), db::DbFile::Switch);
                QFile f(fx.billPath());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(4096, 'x'));
            },
            MsgIcon::Critical, QStringLiteral("26\nfile is not a database") },
        OpenFailureCase { "SwitchDbNotADatabase",
            [](DataDirFixture& fx) {
                QFile f(fx.switchPath());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(4096, 'x'));
                f.close();
                test::writeSchemaFile(fx.billPath(), db::DbFile::Bill);
            },
            MsgIcon::Critical, QStringLiteral("26\nfile is not a database") },
        OpenFailureCase { "VersionZero",
            [](DataDirFixture& fx) {
                test::writeSchemaFile(fx.switchPath(), db::DbFile::Switch, QStringLiteral("0"));
                test::writeSchemaFile(fx.billPath(), db::DbFile::Bill);
            },
            MsgIcon::Critical, kVersionMessage },
        OpenFailureCase { "VersionNegative",
            [](DataDirFixture& fx) {
                test::writeSchemaFile(fx.switchPath(), db::DbFile::Switch, QStringLiteral("-2"));
                test::writeSchemaFile(fx.billPath(), db::DbFile::Bill);
            },
            MsgIcon::Critical, kVersionMessage },
        OpenFailureCase { "VersionNotANumber",
            [](DataDirFixture& fx) {
                test::writeSchemaFile(fx.switchPath(), db::DbFile::Switch, QStringLiteral("abc"));
                test::writeSchemaFile(fx.billPath(), db::DbFile::Bill);
            },
            MsgIcon::Critical, kVersionMessage },
        OpenFailureCase { "VariantWithoutRow3",
            [](DataDirFixture& fx) {
                test::writeSchemaFile(fx.switchPath(), db::DbFile::Switch, std::nullopt);
                execOn(
                    fx.switchPath(), QStringLiteral("INSERT INTO Variant (CsIndex, Value) VALUES (1, '5')"));
                test::writeSchemaFile(fx.billPath(), db::DbFile::Bill);
            },
            MsgIcon::Critical, kVersionMessage },
        OpenFailureCase { "NoVariantTable",
            [](DataDirFixture& fx) {
                test::writeSchemaFile(fx.switchPath(), db::DbFile::Switch);
                execOn(fx.switchPath(), QStringLiteral("DROP TABLE Variant"));
                test::writeSchemaFile(fx.billPath(), db::DbFile::Bill);
            },
            MsgIcon::Critical, kVersionMessage }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Databases, OpenFromADirectoryWhoseNameNeedsQuoting)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = QDir(tmp.path()).filePath(QStringLiteral("数据 #1?%20&x"));
    ASSERT_TRUE(QDir().mkpath(dir));
    test::writeSchemaFile(QDir(dir).filePath(QStringLiteral("Switch.db")), db::DbFile::Switch);
    test::writeSchemaFile(QDir(dir).filePath(QStringLiteral("bill.db")), db::DbFile::Bill);

    ScriptedUiServices ui;
    db::DataBaseRelated dbs;
    ASSERT_EQ(dbs.open(dir, ui), db::DataBaseRelated::OpenResult::Ok) << ui.texts().join(' ').toStdString();
    ASSERT_TRUE(db::insertRow(dbs.billDb(), QStringLiteral("Bill"), { { "Caller", "8001" } }));
    dbs.close();
    // The row went into that very file, and no stray file appeared beside it.
    {
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        plain.setDatabaseName(QDir(dir).filePath(QStringLiteral("bill.db")));
        ASSERT_TRUE(plain.open());
        EXPECT_EQ(scalar(plain, QStringLiteral("SELECT COUNT(*) FROM Bill")).toInt(), 1);
        plain.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

class OpenDatabases : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_fx.tmp.isValid());
        m_fx.writeBoth();
        ASSERT_EQ(m_dbs.open(m_fx.dir(), m_ui), db::DataBaseRelated::OpenResult::Ok);
        ASSERT_TRUE(m_ui.messages.isEmpty());
    }

    DataDirFixture m_fx;
    ScriptedUiServices m_ui;
    db::DataBaseRelated m_dbs;
};

TEST_F(OpenDatabases, BillDbRunsInWalWithFullSyncAndWaitsForLocks)
{
    EXPECT_EQ(
        scalar(m_dbs.billDb(), QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_EQ(scalar(m_dbs.billDb(), QStringLiteral("PRAGMA synchronous")).toInt(), 2); // FULL
    EXPECT_EQ(scalar(m_dbs.switchDb(), QStringLiteral("PRAGMA synchronous")).toInt(), 2);
    EXPECT_GT(scalar(m_dbs.billDb(), QStringLiteral("PRAGMA busy_timeout")).toInt(), 0);
    EXPECT_GT(scalar(m_dbs.switchDb(), QStringLiteral("PRAGMA busy_timeout")).toInt(), 0);
}

TEST_F(OpenDatabases, ConnectionsAreTheNamedOnesAndASecondSessionGetsItsOwn)
{
    EXPECT_EQ(m_dbs.switchConnectionName(), QString::fromLatin1(db::kSwitchConnection));
    EXPECT_EQ(m_dbs.billConnectionName(), QString::fromLatin1(db::kBillConnection));
    EXPECT_TRUE(QSqlDatabase::database(QString::fromLatin1(db::kSwitchConnection)).isOpen());

    DataDirFixture other;
    other.writeBoth();
    ScriptedUiServices ui;
    {
        db::DataBaseRelated second;
        ASSERT_EQ(second.open(other.dir(), ui), db::DataBaseRelated::OpenResult::Ok);
        EXPECT_NE(second.switchConnectionName(), m_dbs.switchConnectionName());
        EXPECT_NE(second.billConnectionName(), m_dbs.billConnectionName());
        ASSERT_TRUE(db::insertRow(second.billDb(), QStringLiteral("Bill"), { { "Caller", "8001" } }));
        EXPECT_EQ(scalar(second.billDb(), QStringLiteral("SELECT COUNT(*) FROM Bill")).toInt(), 1);
        EXPECT_EQ(scalar(m_dbs.billDb(), QStringLiteral("SELECT COUNT(*) FROM Bill")).toInt(), 0);
    }
    // The first session is untouched by the second one's end.
    EXPECT_TRUE(m_dbs.billDb().isOpen());
    EXPECT_EQ(scalar(m_dbs.billDb(), QStringLiteral("SELECT COUNT(*) FROM Bill")).toInt(), 0);
}

TEST_F(OpenDatabases, NewTicketRowIsUnpaidWithTheNextId)
{
    QSqlDatabase bill = m_dbs.billDb();
    ASSERT_TRUE(db::insertRow(bill, QStringLiteral("Bill"), { { "ID", 41 }, { "Caller", "8001" } }));
    ASSERT_TRUE(db::insertRow(bill, QStringLiteral("Bill"), { { "ID", 7 }, { "Caller", "8002" } }));

    const QDateTime start(QDate(2024, 2, 29), QTime(23, 59, 58));
    const auto id = db::insertRow(bill, QStringLiteral("Bill"),
        { { "Caller", "8003" }, { "Recver", "013912345678" }, { "Dest", QStringLiteral("市话默认") },
            { "TShCls", 5 }, { "StartTime", db::dateTimeValue(start) }, { "TimeLen", 61 },
            { "Inf", "00:01:01" }, { "Feeratio", db::moneyValue(Money::fromFen(30)) },
            { "Total", db::moneyValue(Money::fromYuanFen(1, 5)) } });
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, 42);

    const auto row = db::readRow(bill, QStringLiteral("Bill"), QStringLiteral("ID"), *id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("Paid").toInt(), 0);
    EXPECT_FALSE(db::toBool(row->value("Paid")));
    EXPECT_TRUE(row->value("Acc").isNull()); // a ticket without account keeps Acc empty
    EXPECT_EQ(db::toDateTime(row->value("StartTime")), start);
    EXPECT_EQ(db::toMoney(row->value("Total")), Money::fromYuanFen(1, 5));

    // The ticket filter's columns are indexed.
    for (const char* column : { "StartTime", "Caller", "Recver" }) {
        QSqlQuery q(bill);
        ASSERT_TRUE(q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT ID FROM Bill WHERE %1 = 'x'")
                               .arg(QString::fromLatin1(column))));
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(q.value(3).toString().contains(QStringLiteral("INDEX idxBill"))) << column;
    }
}

TEST_F(OpenDatabases, ReopeningAfterCloseWorksAndCloseRemovesConnections)
{
    m_dbs.close();
    EXPECT_FALSE(QSqlDatabase::contains(QString::fromLatin1(db::kSwitchConnection)));
    EXPECT_FALSE(m_dbs.switchDb().isValid());
    ASSERT_EQ(m_dbs.open(m_fx.dir(), m_ui), db::DataBaseRelated::OpenResult::Ok);
    EXPECT_TRUE(m_dbs.switchDb().isOpen());
}

} // namespace

// The driver loaded on a thread of its own while the databases open on this
// one: both open, and the warm-up leaves no connection of its own behind.
TEST(Databases, OpenWhileTheDriverWarmsUpAndNoWarmUpConnectionStays)
{
    DataDirFixture fx;
    ASSERT_TRUE(fx.tmp.isValid());
    fx.writeBoth();
    const QStringList before = QSqlDatabase::connectionNames();
    ScriptedUiServices ui;
    db::DataBaseRelated dbs;
    {
        const db::DriverWarmUp warmUp;
        ASSERT_EQ(dbs.open(fx.dir(), ui), db::DataBaseRelated::OpenResult::Ok)
            << ui.texts().join(' ').toStdString();
    }
    ASSERT_TRUE(db::insertRow(dbs.billDb(), QStringLiteral("Bill"), { { "Caller", "8001" } }));
    EXPECT_EQ(scalar(dbs.billDb(), QStringLiteral("SELECT COUNT(*) FROM Bill")).toInt(), 1);
    dbs.close();
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}
