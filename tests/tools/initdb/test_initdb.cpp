/*
 * Runs the quorvel-initdb program as a child process and checks from outside what it leaves
 * behind: tables, default rows, password hashes, file permissions, exit codes and printed text.
 * Tests on the FreshDataDir fixture share one data directory, made once per suite, and query its
 * two SQLite files through read-only connections. The other tests make their own temporary
 * directory and run the program themselves, since they need a special starting state or special
 * arguments. Expected columns, rights and default rows are written out as literals, so a change to
 * the schema or the default data needs a matching edit here.
 */
#include "Programs.h"
#include "ScriptedUiServices.h"

#include "db/DataBaseRelated.h"
#include "db/PasswordHash.h"
#include "db/Schema.h"
#include "params/SysParaCounts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace quorvel;
using quorvel::test::ScriptedUiServices;

namespace {

// The -1 default differs from the codes the tests expect (0, 1, 2 and 3), so a run that never
// started or never ended cannot pass for a real result.
struct InitdbRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends, with up to 60 seconds to start and 120 to finish. On a timeout
// the result keeps its defaults, with both texts empty, and the destructor of QProcess kills a
// child that is still running.
InitdbRun runInitdb(const QStringList& args)
{
    QProcess p;
    p.start(test::binPath(QStringLiteral("quorvel-initdb")), args);
    InitdbRun r;
    if (!p.waitForStarted(60000) || !p.waitForFinished(120000))
        return r;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // After a crash exitCode() has no meaning, so a crash is reported as -1 as well.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// An unreadable file and an empty one both give an empty array, which is why the password test
// asserts that it got bytes before searching them.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sorted by name, so listings taken before and after a run compare directly as lists. Hidden files
// are included so that a stray dot file shows up; subfolders are not listed.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

#ifdef Q_OS_UNIX
// The group and other permission bits of a path (-1 when it cannot be read).
int groupAndOtherBits(const QString& path)
{
    // lstat describes the path itself, so a symbolic link would be judged by its own bits and not
    // by those of its target.
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The octal mask 077 keeps the six group and other bits: mode 0755 gives 055, while 0700 and
    // 0600 give 0.
    return int(st.st_mode & 077);
}

// The folder and every file in it: another account can neither list, read nor write them.
void expectOwnerOnly(const QString& dir)
{
    EXPECT_EQ(groupAndOtherBits(dir), 0) << dir.toStdString();
    const QStringList files = entries(dir);
    // Without this, a folder with no files would pass the loop below with nothing checked.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& f : files)
        EXPECT_EQ(groupAndOtherBits(QDir(dir).filePath(f)), 0) << f.toStdString();
}
#endif

// The columns every owning table names, as the rest of the program uses them.
const std::map<QString, QStringList>& expectedSwitchColumns()
{
    // The order within each list matters: it is compared with the columns in the order the table
    // declares them, so a moved column fails just like a missing one. The map is built on the
    // first call and handed out by reference.
    static const std::map<QString, QStringList> tables = {
        { "SysPara", { "CsIndex", "CsInfo", "CsValue", "CsDefine" } },
        { "InsideExt",
            { "CsIndex", "CsCode", "CsInfo", "CsCallRob", "CsABGradeIn", "CsGradeA", "CsGradeB", "CsType",
                "CsDept", "CsShowCall", "CsGradeLand", "CsGradeCommOnly", "CsGradeDDD", "CsGradeSever",
                "CsCallInTrans", "CsCallOut", "CsCallLimit", "CsCalln", "CsPassGrade", "CsPass", "CsWakeTime",
                "CsWakeType", "CsTransBack", "CsLine", "CsLineInfo", "CsHotType", "CsBusyCall", "CsLeaveCall",
                "CsLongCall", "CsGetTrans", "CsInCallHint", "CsNoFaze", "CsZoomOut", "CsStrongInto",
                "CsLookInCall", "CsTrkGroup", "CsUniChief", "CsBillReport", "CsAgentAll", "CsRent",
                "CsShowIdFee", "CsCreType", "CsIniFore", "CsFore", "CsFee", "CsListen", "CsListenIn",
                "CsCallProtect", "CsHighWayExt", "CsFlashTime", "CsTransNumber1", "CsTransNumber2",
                "CsSingleNumber", "CsHotTime", "CsNightGrade" } },
        { "Account",
            { "CsIndex", "CsOnOff", "CsInfo", "CsLevelA", "CsRoam", "CsKeep", "CsPass", "CsForeMode",
                "CsIniFore", "CsFore" } },
        { "TrkPara",
            { "CsIndex", "CsTrkGroup", "CsOnOff", "CsTrkInfo", "CsOutNumber", "CsTrkOutType", "CsTrkType",
                "CsTrkFee", "CsSendType", "CsFeeSwitch", "CsTrkGroupCall", "CsTrkBusyCall",
                "CsTrkConnectBusyCall", "CsTrkDayConnect", "CsTrkNightConnect", "CsTrkInside1",
                "CsTrkInside2", "CsTrkShowCall", "CsShowType", "CsCallKeep", "CsTrkInCall", "CsAddIP",
                "CsAddType", "CsEqptCall", "CsTrkAutoWay", "CsTrkOutLinkNumber", "CsLxCheck",
                "CsLxGroupShowId", "CsTrkInNoDialToSwitchBoard", "CsTrkInRingTime", "CsSendOutNo" } },
        { "HeadNumber", { "CsHeadType", "CsNumber" } },
        { "HeadDisplace", { "CsIndex", "CsDisplaceNumber" } },
        { "Dest", { "csPre", "csDest", "csType" } },
        { "PabxFee",
            { "HeadStr", "HeadName", "HeadType", "FirstTimes", "FirstRation", "TimeLen", "TimeRation",
                "HandFee", "AddFee", "AddPercent", "State" } },
        { "PabxTimes",
            { "CsIndex", "DayTime", "TimeBegin", "TimeEnd", "InnerPercent1", "NationPercent1", "LanPercent1",
                "CityPercent1", "MobilPercent1", "InnerPercent2", "NationPercent2", "LanPercent2",
                "CityPercent2", "MobilPercent2", "CsInfo" } },
        { "AutoTimes", { "CsIndex", "TimeBegin", "TimeEnd", "CsInfo" } },
        { "WakeRecord", { "CsWakeType", "CsTime", "CsIndex", "CsCode", "CsWakeTime" } },
        { "UserRight",
            { "CsIndex", "RightName", "U0", "U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8", "U9" } },
        { "Variant", { "CsIndex", "Value" } },
    };
    return tables;
}

// The counterpart for bill.db. FillsThePortAndPeriodTables also walks these keys and expects each
// table to be empty, so a table that starts with default rows cannot simply be added here.
const std::map<QString, QStringList>& expectedBillColumns()
{
    static const std::map<QString, QStringList> tables = {
        { "Bill",
            { "ID", "Caller", "Acc", "Recver", "Dest", "TShCls", "StartTime", "TimeLen", "Inf", "Feeratio",
                "Total", "Paid" } },
        { "BadTicket", { "ID", "ReceivedAt", "Line", "Reason", "Count", "LastReceivedAt" } },
        { "TicketState", { "CsIndex", "Value" } },
        { "CentralOutbox", { "Seq", "Op", "BillID" } },
        { "RecentTicket", { "Seq", "Serial", "Content", "BillID" } },
        { "Alert",
            { "ID", "BillID", "Rule", "RaisedAt", "Text", "Acknowledged", "AcknowledgedAt",
                "AcknowledgedBy" } },
        { "BillTotals", { "TShCls", "Paid", "Month", "Count", "Seconds", "Total" } },
    };
    return tables;
}

// Compared as a list with the RightName values sorted by CsIndex, so the order here must follow
// the row order in UserRight, not just hold the same 18 names.
const QStringList kRights = { "话单管理", "快速等级", "快速叫醒", "叫醒记录", "综合参数", "分机参数",
    "帐号参数", "中继参数", "字头参数", "夜服时段", "折价时段", "主机费率", "话单字头", "通讯设置",
    "语音下传", "在线升级", "备份恢复", "权限设置" };

// One fresh data directory for the whole suite (creating it hashes three
// passwords, which is deliberately slow).
class FreshDataDir : public ::testing::Test {
protected:
    // googletest calls this once, before the first test of the suite. The exit code is not checked
    // here but in SetUp, so each test that depends on the run fails with the program's own error
    // text.
    static void SetUpTestSuite()
    {
        s_tmp = new QTemporaryDir;
        ASSERT_TRUE(s_tmp->isValid());
        // Neither folder exists yet inside the temporary directory, so the run also proves that
        // the program creates missing parent folders.
        s_dir = QDir(s_tmp->path()).filePath(QStringLiteral("nested/data"));
        s_run = new InitdbRun(runInitdb({ s_dir, QStringLiteral("--admin-password"), kAdminPassword }));
    }
    // Deleting the QTemporaryDir also removes the directory from disk, so this has to wait until
    // the last test has closed its connections.
    static void TearDownTestSuite()
    {
        delete s_run;
        delete s_tmp;
    }
    // A fatal failure here makes googletest skip the test body, so the tests do not go on to query
    // files from a failed run.
    void SetUp() override
    {
        ASSERT_EQ(s_run->exitCode, 0) << s_run->err.toStdString();
        m_switch = open(QStringLiteral("Switch.db"), QStringLiteral("initdb-switch"));
        m_bill = open(QStringLiteral("bill.db"), QStringLiteral("initdb-bill"));
    }
    void TearDown() override
    {
        // Qt requires that no QSqlDatabase handle refers to a connection when it is removed. The
        // name is therefore saved first, then the member is overwritten with an empty handle, and
        // only then is the connection dropped. The next test registers the same two names again.
        for (QSqlDatabase* db : { &m_switch, &m_bill }) {
            const QString name = db->connectionName();
            db->close();
            *db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        }
    }
    // Read-only access keeps these queries from altering the directory that the tests share, and
    // makes a missing file fail to open, where SQLite would otherwise create an empty one. The
    // option only takes effect if it is set before open().
    static QSqlDatabase open(const QString& file, const QString& name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(s_dir).filePath(file));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open());
        return db;
    }
    // Returns the whole result as lists of values in column order. A query that fails is recorded
    // as a test failure here, so a caller that expects an empty list cannot pass because of an SQL
    // error. The database is passed by value because QSqlDatabase is only a handle to a shared
    // connection.
    static QList<QVariantList> rows(QSqlDatabase db, const QString& sql)
    {
        QList<QVariantList> out;
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) {
            QVariantList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i);
            out << r;
        }
        return out;
    }
    static QStringList columns(QSqlDatabase db, const QString& table)
    {
        QStringList out;
        for (const auto& r : rows(db, QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            out << r[1].toString();
        return out;
    }

    // Kept in one place because the password test must search the output and both files for
    // exactly the text that was passed on the command line.
    static inline const QString kAdminPassword = QStringLiteral("Adm1n-Pa55!");
    static inline QTemporaryDir* s_tmp = nullptr;
    static inline QString s_dir;
    static inline InitdbRun* s_run = nullptr;
    QSqlDatabase m_switch;
    QSqlDatabase m_bill;
};

TEST_F(FreshDataDir, HoldsEveryTableWithEveryColumnAndNothingElse)
{
    for (const auto& [db, expected] :
        { std::pair { m_switch, expectedSwitchColumns() }, std::pair { m_bill, expectedBillColumns() } }) {
        // SQLite's own tables are left out by their name prefix. The loop over the expected tables
        // finds missing tables and wrong columns; comparing the two name sets afterwards finds
        // extra tables.
        QSet<QString> tables;
        for (const auto& r : rows(db,
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                "NOT LIKE 'sqlite_%'")))
            tables << r[0].toString();
        QSet<QString> expectedNames;
        for (const auto& [table, cols] : expected) {
            expectedNames << table;
            EXPECT_EQ(columns(db, table), cols) << table.toStdString();
        }
        EXPECT_EQ(tables, expectedNames);
    }
    // The report scratch table is the program's to create.
    EXPECT_TRUE(columns(m_bill, QStringLiteral("Print")).isEmpty());
    // The kept ticket totals change with Bill through its triggers.
    QSet<QString> triggers;
    for (const auto& r : rows(m_bill,
             QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'Bill'")))
        triggers << r[0].toString();
    EXPECT_EQ(triggers,
        (QSet<QString> { QStringLiteral("trgBillTotalsInsert"), QStringLiteral("trgBillTotalsDelete"),
            QStringLiteral("trgBillTotalsUpdate") }));
    // The ticket pane's indexes on Bill, each with its columns (every entry
    // ends with the ticket's ID).
    QMap<QString, QString> indexes;
    // The join yields one row per indexed column, and group_concat folds them into one text per
    // index, such as "Caller, StartTime". Comparing the whole map means that an additional index
    // on Bill fails the test too, not just a missing or changed one.
    for (const auto& r : rows(m_bill,
             QStringLiteral("SELECT m.name, group_concat(i.name, ', ') FROM sqlite_master AS m, "
                            "pragma_index_info(m.name) AS i WHERE m.type = 'index' AND m.tbl_name = 'Bill' "
                            "GROUP BY m.name")))
        indexes.insert(r[0].toString(), r[1].toString());
    EXPECT_EQ(indexes,
        (QMap<QString, QString> { { QStringLiteral("idxBillStartTime"), QStringLiteral("StartTime") },
            { QStringLiteral("idxBillCaller"), QStringLiteral("Caller") },
            { QStringLiteral("idxBillRecver"), QStringLiteral("Recver") },
            { QStringLiteral("idxBillCallerStart"), QStringLiteral("Caller, StartTime") },
            { QStringLiteral("idxBillRecverStart"), QStringLiteral("Recver, StartTime") },
            { QStringLiteral("idxBillTypePaid"), QStringLiteral("TShCls, Paid, StartTime, Total, TimeLen") },
            { QStringLiteral("idxBillPaid"), QStringLiteral("Paid") },
            { QStringLiteral("idxBillCallerPaid"), QStringLiteral("Caller, Paid") } }));
}

TEST_F(FreshDataDir, SysParaRunsWithoutGapsWithCaptionsAndTheSmallExchangesCounts)
{
    const auto all = rows(
        m_switch, QStringLiteral("SELECT CsIndex, CsInfo, CsValue, CsDefine FROM SysPara ORDER BY CsIndex"));
    ASSERT_EQ(all.size(), 88);
    QSet<QString> captions;
    // With 88 rows sorted by CsIndex, requiring each index to equal its position proves that they
    // run from 0 to 87 with no gap and no duplicate.
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i][0].toInt(), i);
        EXPECT_FALSE(all[i][1].toString().trimmed().isEmpty()) << i;
        EXPECT_FALSE(all[i][2].isNull()) << i;
        EXPECT_FALSE(all[i][3].toString().trimmed().isEmpty()) << i;
        captions << all[i][1].toString();
    }
    EXPECT_EQ(captions.size(), 88); // every caption tells its row apart
    EXPECT_EQ(all[8][2].toString(), QStringLiteral("智能"));
    EXPECT_EQ(all[42][2].toString(), QStringLiteral("-"));

    // The counts are read back through LoadSysParaCounts, not by SQL, so the stored values must
    // also be in a form that function accepts. The code length of 4 agrees with the extension
    // codes from 8000 upwards that the next test checks.
    PortCounts counts;
    EXPECT_TRUE(LoadSysParaCounts(m_switch, counts));
    EXPECT_EQ(counts.ExtPortCount, 64);
    EXPECT_EQ(counts.AccountCount, 16);
    EXPECT_EQ(counts.TrunkCount, 8);
    EXPECT_EQ(counts.ExtCodeLength, 4);
}

TEST_F(FreshDataDir, FillsThePortAndPeriodTables)
{
    struct Range {
        const char* table;
        int first;
        int last;
    };
    // Both ends are inclusive, and HeadDisplace starts at 1 where the others start at 0.
    // InsideExt, TrkPara and Account hold more rows than the default counts of 64, 8 and 16 ask
    // for.
    const std::vector<Range> ranges = { { "InsideExt", 0, 255 }, { "TrkPara", 0, 31 }, { "Account", 0, 255 },
        { "AutoTimes", 0, 11 }, { "PabxTimes", 0, 11 }, { "HeadDisplace", 1, 256 } };
    for (const Range& r : ranges) {
        const auto got = rows(
            m_switch, QStringLiteral("SELECT MIN(CsIndex), MAX(CsIndex), COUNT(*) FROM %1").arg(r.table));
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0][0].toInt(), r.first) << r.table;
        EXPECT_EQ(got[0][1].toInt(), r.last) << r.table;
        // The smallest and largest index alone would not show a hole in the middle. For TrkPara
        // the count must be 31 - 0 + 1 = 32.
        EXPECT_EQ(got[0][2].toInt(), r.last - r.first + 1) << r.table;
    }
    // Selects the rows that break the rule, so an empty result is the pass. Index 0 must have the
    // code 8000 and index 255 the code 8255.
    EXPECT_TRUE(
        rows(m_switch, QStringLiteral("SELECT 1 FROM InsideExt WHERE CsCode <> CAST(8000 + CsIndex AS TEXT)"))
            .isEmpty());
    EXPECT_TRUE(rows(m_switch, QStringLiteral("SELECT * FROM HeadNumber")).isEmpty());
    EXPECT_TRUE(rows(m_switch, QStringLiteral("SELECT * FROM WakeRecord")).isEmpty());
    // Both files carry the structure's version: Switch.db in Variant row 3,
    // bill.db in its header.
    EXPECT_EQ(rows(m_switch, QStringLiteral("SELECT Value FROM Variant WHERE CsIndex = 3"))[0][0].toInt(),
        db::kSchemaVersion);
    // user_version is an integer SQLite keeps in the file header for the application's use, so
    // bill.db needs no table row for it.
    EXPECT_EQ(rows(m_bill, QStringLiteral("PRAGMA user_version"))[0][0].toInt(), db::kSchemaVersion);
    for (const auto& t : expectedBillColumns())
        EXPECT_TRUE(rows(m_bill, QStringLiteral("SELECT * FROM %1").arg(t.first)).isEmpty())
            << t.first.toStdString();
}

TEST_F(FreshDataDir, FillsTheDefaultRatesAndDestinationsInTableOrder)
{
    const auto rates = rows(m_switch,
        QStringLiteral("SELECT HeadStr, HeadName, HeadType, FirstTimes, TimeLen, State "
                       "FROM PabxFee ORDER BY rowid"));
    ASSERT_EQ(rates.size(), 5);
    // Collected as a set so that a repeated prefix makes it smaller than the five rows.
    QSet<QString> prefixes;
    for (const auto& r : rates) {
        prefixes << r[0].toString();
        EXPECT_FALSE(r[1].toString().isEmpty());
        // The type must lie between 0 and 11 inclusive. The first period and the following time
        // unit must be above zero, and the state must be 0.
        EXPECT_GE(r[2].toInt(), 0);
        EXPECT_LE(r[2].toInt(), 11);
        EXPECT_GT(r[3].toInt(), 0);
        EXPECT_GT(r[4].toInt(), 0);
        EXPECT_EQ(r[5].toInt(), 0);
    }
    EXPECT_EQ(prefixes.size(), 5);

    const auto dests
        = rows(m_switch, QStringLiteral("SELECT csPre, csDest, csType FROM Dest ORDER BY rowid"));
    QStringList destPrefixes;
    for (const auto& d : dests) {
        destPrefixes << d[0].toString();
        EXPECT_FALSE(d[1].toString().isEmpty());
        EXPECT_GE(d[2].toInt(), 0);
        EXPECT_LE(d[2].toInt(), 9);
    }
    // Comparing the full list checks the number, the values and the stored order of the
    // destination prefixes in one step; sorting by rowid is what makes that order visible.
    EXPECT_EQ(destPrefixes, (QStringList { "0", "00", "B", "C", "D" }));
}

TEST_F(FreshDataDir, OperatorsAreTheReservedAccountsWithTheirRights)
{
    // UserRight is laid out sideways: each operator is a column, U0 to U9, and CsIndex selects
    // what the row holds. Row 1 has the names, 2 the password hashes, 3 the in-use flags, 4 the
    // default login, and each row above 4 is one right. A row that does not exist gives an empty
    // list, which the size check on the names catches.
    auto userRow = [&](int csIndex) {
        const auto r = rows(m_switch,
            QStringLiteral("SELECT U0, U1, U2, U3, U4, U5, U6, U7, U8, U9 FROM UserRight "
                           "WHERE CsIndex = %1")
                .arg(csIndex));
        return r.isEmpty() ? QVariantList() : r[0];
    };
    const QVariantList names = userRow(1);
    ASSERT_EQ(names.size(), 10);
    EXPECT_EQ(names[0].toString(), QStringLiteral("超级用户"));
    EXPECT_EQ(names[1].toString(), QStringLiteral("管理员"));
    EXPECT_EQ(names[2].toString(), QStringLiteral("操作员"));
    const QVariantList used = userRow(3);
    const QVariantList defaults = userRow(4);
    // Slots 0 to 2 are the three reserved operators and must be marked in use; slots 3 to 9 must
    // be "0", not empty.
    for (int slot = 0; slot < 10; ++slot) {
        EXPECT_EQ(used[slot].toString(), QString::fromLatin1(slot < 3 ? "1" : "0")) << slot;
        // The default login is 操作员, and only it.
        EXPECT_EQ(defaults[slot].toString(), QString::fromLatin1(slot == 2 ? "1" : "0")) << slot;
    }

    const auto rights = rows(m_switch,
        QStringLiteral("SELECT CsIndex, RightName, U0, U2 FROM UserRight WHERE "
                       "CsIndex > 4 ORDER BY CsIndex"));
    QStringList rightNames;
    QStringList operatorRights;
    for (const auto& r : rights) {
        rightNames << r[1].toString();
        EXPECT_EQ(r[2].toString(), QStringLiteral("1"))
            << r[1].toString().toStdString(); // 超级用户 holds all
        // Collects the names of the rights that U2, the operator, holds. Comparing the list below
        // then shows both a missing right and one granted too many.
        if (r[3].toString() == QStringLiteral("1"))
            operatorRights << r[1].toString();
    }
    EXPECT_EQ(rightNames, kRights);
    EXPECT_EQ(operatorRights, (QStringList { "话单管理", "快速叫醒", "叫醒记录" }));
}

TEST_F(FreshDataDir, PasswordsAreStoredOnlyAsSaltedHashes)
{
    const QVariantList stored
        = rows(m_switch, QStringLiteral("SELECT U0, U1, U2 FROM UserRight WHERE CsIndex = 2"))[0];
    for (const QVariant& v : stored)
        EXPECT_TRUE(db::isHashedPassword(v.toString())) << v.toString().toStdString();
    EXPECT_TRUE(db::checkPassword(stored[0].toString(), kAdminPassword));
    // An empty password must not match the hash of a real one.
    EXPECT_FALSE(db::checkPassword(stored[0].toString(), QString()));

    // A given password is not echoed; the generated ones are printed once and
    // check against their hashes.
    EXPECT_FALSE(s_run->out.contains(kAdminPassword));
    QStringList printed;
    for (const QString& name : { QStringLiteral("管理员"), QStringLiteral("操作员") }) {
        // Captures the 12 non-blank characters after the account name and a colon, so this test
        // depends on the wording of the program's output and on the length of generated passwords.
        const QRegularExpression re(name + QStringLiteral(": (\\S{12})"));
        const auto m = re.match(s_run->out);
        ASSERT_TRUE(m.hasMatch()) << s_run->out.toStdString();
        printed << m.captured(1);
    }
    // The printed list starts with the second account, so its entry 0 belongs to U1 and its entry
    // 1 to U2.
    EXPECT_TRUE(db::checkPassword(stored[1].toString(), printed[0]));
    EXPECT_TRUE(db::checkPassword(stored[2].toString(), printed[1]));

    // No password appears anywhere in either file.
    for (const QString& file : { QStringLiteral("Switch.db"), QStringLiteral("bill.db") }) {
        // The raw bytes are searched, not query results, so text left in parts of the file that no
        // query returns would be found as well.
        const QByteArray bytes = fileBytes(QDir(s_dir).filePath(file));
        ASSERT_FALSE(bytes.isEmpty());
        for (const QString& pw : QStringList { kAdminPassword, printed[0], printed[1] }) {
            EXPECT_FALSE(bytes.contains(pw.toUtf8())) << file.toStdString();
            // SQLite can store text as UTF-8 or UTF-16, so the second search uses the UTF-16 form.
            // Each code unit takes two bytes, which makes the 11 characters of the given password
            // 22 bytes. fromRawData does not copy, and pw outlives the call.
            EXPECT_FALSE(bytes.contains(
                QByteArray::fromRawData(reinterpret_cast<const char*>(pw.utf16()), pw.size() * 2)));
        }
    }
}

TEST_F(FreshDataDir, OpensAsADataDirectoryWithoutAnyMessage)
{
    ScriptedUiServices ui;
    // Opens the directory through the program's own DataBaseRelated, with a scripted user
    // interface that records messages. A fresh directory must open without a single one.
    db::DataBaseRelated dbs;
    EXPECT_EQ(dbs.open(s_dir, ui), db::DataBaseRelated::OpenResult::Ok);
    EXPECT_TRUE(ui.messages.isEmpty());
    // Nothing but the two files (and the ticket database's WAL companions).
    dbs.close();
    // Matching by prefix lets companion files such as bill.db-wal through, while a file with an
    // unrelated name fails.
    for (const QString& f : entries(s_dir))
        EXPECT_TRUE(f.startsWith(QStringLiteral("Switch.db")) || f.startsWith(QStringLiteral("bill.db")))
            << f.toStdString();
}

#ifdef Q_OS_UNIX
TEST_F(FreshDataDir, IsForItsOwnerAlone)
{
    expectOwnerOnly(s_dir);
}

TEST(Initdb, ClosesAFolderThatWasMadeOpenBefore)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.filePath(QStringLiteral("by-hand"));
    ASSERT_TRUE(QDir().mkdir(dir));
    // The mode mkdir gives depends on the umask of the account running the test, so it is set
    // explicitly. This guarantees that the folder starts with group and other bits for the program
    // to clear.
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    const InitdbRun r = runInitdb({ dir, QStringLiteral("--admin-password"), QStringLiteral("pw") });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    expectOwnerOnly(dir);
}
#endif

TEST(Initdb, GeneratesTheSuperUsersPasswordWhenNoneIsGiven)
{
    QTemporaryDir tmp;
    // The directory already exists but is empty, and the program must accept that. No password
    // option is passed, so it has to make one up and print it.
    const InitdbRun r = runInitdb({ tmp.path() });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto m = QRegularExpression(QStringLiteral("超级用户: (\\S{12})")).match(r.out);
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    const QString name = QStringLiteral("initdb-generated");
    {
        // The inner scope destroys the query and the handle before removeDatabase below, as Qt
        // requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(tmp.path()).filePath(QStringLiteral("Switch.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT U0 FROM UserRight WHERE CsIndex = 2")) && q.next());
        EXPECT_TRUE(db::checkPassword(q.value(0).toString(), m.captured(1)));
    }
    QSqlDatabase::removeDatabase(name);
}

// The name ends up in the googletest name of the case, so it must be unique and made of letters,
// digits or underscores. The two flags say which file is left in place for the second run.
struct RefusalCase {
    const char* name;
    bool withSwitch;
    bool withBill;
};

class InitdbRefuses : public ::testing::TestWithParam<RefusalCase> { };

TEST_P(InitdbRefuses, ADirectoryThatHoldsADatabaseAndChangesNothing)
{
    const RefusalCase& c = GetParam();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    // A complete first run, then keep only what this case needs.
    ASSERT_EQ(
        runInitdb({ dir, QStringLiteral("--admin-password"), QStringLiteral("first-run") }).exitCode, 0);
    // Deleting one file after a full run leaves a half-filled directory. Either file alone must be
    // enough to make the program refuse.
    if (!c.withSwitch) {
        ASSERT_TRUE(QFile::remove(QDir(dir).filePath(QStringLiteral("Switch.db"))));
    }
    if (!c.withBill) {
        ASSERT_TRUE(QFile::remove(QDir(dir).filePath(QStringLiteral("bill.db"))));
    }
    // Names and contents are recorded before the second run, so a new, missing or rewritten file
    // is noticed afterwards.
    const QStringList before = entries(dir);
    std::map<QString, QByteArray> bytes;
    for (const QString& f : before)
        bytes[f] = fileBytes(QDir(dir).filePath(f));

    // Run without a password option on purpose: had the program gone ahead, it would have
    // generated a password and printed it under the account name checked for below.
    const InitdbRun r = runInitdb({ dir });
    // Code 3 stands for an existing database, apart from 1 for an unusable directory and 2 for a
    // bad command line, as the last test expects them.
    EXPECT_EQ(r.exitCode, 3) << "refused";
    EXPECT_TRUE(r.err.contains(QStringLiteral("already exists"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("超级用户"))); // no password printed for nothing
    EXPECT_EQ(entries(dir), before);
    for (const QString& f : before)
        EXPECT_EQ(fileBytes(QDir(dir).filePath(f)), bytes[f]) << f.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Initdb, InitdbRefuses,
    ::testing::Values(RefusalCase { "BothFiles", true, true }, RefusalCase { "OnlySwitchDb", true, false },
        RefusalCase { "OnlyBillDb", false, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Initdb, TheSuperUsersPasswordCanComeFromAFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString pwFile = QDir(tmp.path()).filePath(QStringLiteral("pw.txt"));
    {
        QFile f(pwFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first line ends with a carriage return and a line feed and contains a space and
        // non-ASCII characters. The stored password must be that line as UTF-8, without the line
        // ending but with the space kept.
        f.write("from-a-file 密码\r\nsecond line ignored\n");
    }
    const QString dir = QDir(tmp.path()).filePath(QStringLiteral("data"));
    const InitdbRun r = runInitdb({ dir, QStringLiteral("--admin-password-file"), pwFile });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("超级用户"))) << "a given password is not printed";
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pw-file"));
    db.setDatabaseName(QDir(dir).filePath(QStringLiteral("Switch.db")));
    ASSERT_TRUE(db.open());
    {
        // The query must be gone before the connection is closed and removed, hence the inner
        // scope and then the same order as in TearDown: close, drop the handle, remove by name.
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT U0 FROM UserRight WHERE CsIndex = 2")) && q.next());
        EXPECT_TRUE(db::checkPassword(q.value(0).toString(), QStringLiteral("from-a-file 密码")));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("pw-file"));
}

TEST(Initdb, BadCommandLinesAndUnusableDirectoriesFailCleanly)
{
    QTemporaryDir tmp;
    // Serves two purposes: a path that exists but is not a directory, and a readable password file
    // for the case that gives both password options, so that the combination is the only thing
    // wrong there.
    const QString notADir = QDir(tmp.path()).filePath(QStringLiteral("plain-file"));
    {
        QFile f(notADir);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    struct Case {
        QStringList args;
        int exitCode;
    };
    // Code 2 covers the command line: no directory, two directories, an empty password, a password
    // file that does not exist, and both password options at once. Code 1 covers a directory that
    // is really a file or lies below one.
    const std::vector<Case> cases = {
        { {}, 2 },
        { { tmp.path(), tmp.path() }, 2 },
        { { tmp.path(), QStringLiteral("--admin-password"), QString() }, 2 },
        { { tmp.path(), QStringLiteral("--admin-password-file"),
              QDir(tmp.path()).filePath(QStringLiteral("none")) },
            2 },
        { { tmp.path(), QStringLiteral("--admin-password"), QStringLiteral("a"),
              QStringLiteral("--admin-password-file"), notADir },
            2 },
        { { notADir }, 1 },
        { { QDir(notADir).filePath(QStringLiteral("below")) }, 1 },
    };
    for (const Case& c : cases) {
        const InitdbRun r = runInitdb(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_FALSE(r.err.trimmed().isEmpty());
    }
    // Several of the failing runs named this directory, so finding the plain file alone shows that
    // they stopped before creating a database file in it.
    EXPECT_EQ(entries(tmp.path()), QStringList { QStringLiteral("plain-file") });
}

} // namespace
