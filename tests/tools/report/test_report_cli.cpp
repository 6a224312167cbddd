// quorvel-report against a bill.db of 100,000 tickets: every grouping's CSV
// bytes against a reference the test adds up from the tickets it stored,
// the ticket list with its totals line, formula leaders neutralised, the
// same figures as the ticket pane's queries (run as the pane runs them,
// split over several connections), and refused arguments.
#include "Programs.h"
#include "app/TextCodec.h"
#include "tickets/ScheduledReport.h"
#include "tickets/TicketQueries.h"
#include "tickets/TicketScan.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Runs the built report program as a separate process and compares its output with figures worked
// out here. SetUpTestSuite lets quorvel-initdb make the data folder, draws the tickets into
// s_tickets, stores the same tickets in bill.db and then sets group numbers in Switch.db. The CSV
// tests start the program through run() and build the expected text from s_tickets with matches(),
// expectedCsv(), guarded() and money(), so the reference does not pass through the database. The
// pane test instead sets the program's rows against the query functions called in this process.
// The tests share one folder and only read its databases.
constexpr int kTickets = 100000;
// The position is the type code stored in TShCls, so the order must not change: code 0 is 国际长途 and
// code 8 is 港澳台. The filters { 0, 8 } and controls.types[1], [3] and [5] further down count on it.
const QStringList kTypeNames = { QStringLiteral("国际长途"), QStringLiteral("国内长途"),
    QStringLiteral("异地手机"), QStringLiteral("本地手机"), QStringLiteral("本地网电话"),
    QStringLiteral("市话"), QStringLiteral("特服电话"), QStringLiteral("呼入电话"), QStringLiteral("港澳台"),
    QStringLiteral("本局电话") };

// One stored row as the reference sees it. A missing caller is kept apart from an empty one
// because it is stored as NULL and forms a group of its own.
struct Ticket {
    std::optional<QString> caller;
    QString recver;
    int type = 0;
    QDateTime start;
    qint64 seconds = 0;
    qint64 units = 0; // ten-thousandths
    bool paid = false;
};

// Two decimals, halves away from zero, written independently of the program.
QString money(qint64 units)
{
    const bool negative = units < 0;
    qint64 u = negative ? -units : units;
    // A hundred units make one cent. 12345 units give 123 cents, since the rest of 45 is dropped,
    // and print as 1.23; 12350 give 124 and print as 1.24.
    qint64 cents = u / 100 + (u % 100 >= 50 ? 1 : 0);
    // The sign depends on the rounded cents, so no "-0.00" can appear: -49 units print as 0.00 and
    // -50 as -0.01.
    return (negative && cents > 0 ? QStringLiteral("-") : QString()) + QString::number(cents / 100)
        + QLatin1Char('.') + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// A text field as a spreadsheet must not take for a formula.
QString guarded(const QString& s)
{
    static const QString leads = QStringLiteral("=+-@\t\r");
    // The apostrophe goes in front and the text itself stays whole: "-7" becomes "'-7". Amounts do
    // not pass through here, so a negative total keeps its bare minus.
    return !s.isEmpty() && leads.contains(s.front()) ? QLatin1Char('\'') + s : s;
}

// The units need 64 bits: 100,000 tickets of up to 199,999 units can reach nearly 20,000,000,000.
struct Sum {
    qint64 count = 0;
    qint64 seconds = 0;
    qint64 units = 0;
};

// The shared data directory: made once for the whole suite.
class ReportCli : public ::testing::Test {
protected:
    // The order matters: quorvel-initdb has to run first, because the statements below write to
    // the tables Bill and InsideExt and create neither.
    static void SetUpTestSuite()
    {
        s_root = new QTemporaryDir;
        s_dir = s_root->filePath(QStringLiteral("data"));
        QString out;
        ASSERT_EQ(runProgram(QStringLiteral("quorvel-initdb"),
                      { s_dir, QStringLiteral("--admin-password"), QStringLiteral("abc") }, &out),
            0)
            << out.toStdString();
        s_tickets = new std::vector<Ticket>;
        // A constant seed makes a repeated run draw the same tickets, so a failure can be
        // reproduced. Adding, dropping or moving a call of next() changes the tickets drawn after
        // it.
        quint64 seed = 12345;
        auto next = [&seed](quint64 n) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // The upper bits are used because the low bits of a generator modulo a power of two
            // repeat after short periods.
            return (seed >> 33) % n;
        };
        // UTC has no clock changes, so adding seconds never skips or repeats an hour. The times
        // are stored as plain text without a zone.
        const QDateTime first(QDate(2024, 1, 1), QTime(0, 0, 0), Qt::UTC);
        // Callers: 40 extensions, a few outside numbers, formula leaders, NULL.
        QStringList callers;
        for (int i = 0; i < 40; ++i)
            callers << QString::number(8000 + i);
        callers << QStringLiteral("13900001111") << QStringLiteral("=1+2") << QStringLiteral("-7")
                << QStringLiteral("@x");
        for (int i = 0; i < kTickets; ++i) {
            Ticket t;
            // There are 44 callers and the draw runs from 0 to 44. The extra value 44 leaves the
            // caller unset, which makes about one ticket in 45 a NULL caller.
            const quint64 c = next(callers.size() + 1);
            if (c < quint64(callers.size()))
                t.caller = callers.at(qsizetype(c));
            const quint64 r = next(300);
            // Draws 0 to 4 give numbers with a leading plus, such as +861393, so the recver
            // grouping has formula leaders too. Others are padded to four digits: 57 gives
            // 05710057.
            t.recver = r < 5 ? QStringLiteral("+86139%1").arg(r)
                             : QStringLiteral("0571%1").arg(r, 4, 10, QLatin1Char('0'));
            t.type = int(next(10));
            // About 3.5 months, seconds apart at random.
            t.start = first.addSecs(qint64(i) * 90 + qint64(next(60)));
            t.seconds = qint64(next(3600));
            // The amounts run from -100000 to 199999 units, that is -10.00 to 20.00. Subtracting
            // 100000 makes a refund only if the first draw was below that.
            t.units = qint64(next(200000)) - (next(50) == 0 ? 100000 : 0); // a few refunds
            t.paid = next(3) == 0;
            s_tickets->push_back(t);
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(QDir(s_dir).filePath(QStringLiteral("bill.db")));
        ASSERT_TRUE(db.open());
        {
            QSqlQuery q(db);
            // One transaction around the whole fill; otherwise SQLite would commit each of the
            // 100,000 inserts separately, which is far slower.
            ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
            // The seven placeholders are bound by position, so the addBindValue calls below must
            // keep this column order. The fixed Feeratio of 5000 ten-thousandths is what the
            // ticket list shows as 0.50.
            ASSERT_TRUE(q.prepare(QStringLiteral(
                "INSERT INTO Bill (Caller, Acc, Recver, Dest, TShCls, StartTime, TimeLen, Inf, Feeratio, "
                "Total, Paid) VALUES (?, NULL, ?, '杭州', ?, ?, ?, '', 5000, ?, ?)")));
            // Storing in vector order matters: the ticket list test expects the ticket at index i
            // to carry the number i + 1.
            for (const Ticket& t : *s_tickets) {
                // A null QVariant is bound as SQL NULL. An empty string would be a different value
                // in the database.
                q.addBindValue(t.caller ? QVariant(*t.caller) : QVariant(QMetaType::fromType<QString>()));
                q.addBindValue(t.recver);
                q.addBindValue(t.type);
                q.addBindValue(t.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                q.addBindValue(t.seconds);
                q.addBindValue(t.units);
                q.addBindValue(t.paid ? 1 : 0);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
            ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
        }
        db.close();
        // Qt wants no query or handle left on a connection when it is removed. The inner block has
        // already destroyed the query, and this assignment lets go of the handle.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
        // Group numbers: extension 80xx is in group xx % 7; 8035.. in none set.
        QSqlDatabase sw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("switch"));
        sw.setDatabaseName(QDir(s_dir).filePath(QStringLiteral("Switch.db")));
        ASSERT_TRUE(sw.open());
        {
            QSqlQuery q(sw);
            // For example 8010 gets group 3, as 10 % 7 is 3. Extensions 8036 to 8039 are not
            // touched and keep the group they were created with, which deptOf() expects to be 0.
            ASSERT_TRUE(
                q.exec(QStringLiteral("UPDATE InsideExt SET CsDept = CAST((CAST(CsCode AS INTEGER) - 8000) "
                                      "% 7 AS TEXT) WHERE CAST(CsCode AS INTEGER) BETWEEN 8000 AND 8034")));
            // A two-digit group shows whether groups are sorted by number: as text, 12 would come
            // before 2.
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE InsideExt SET CsDept = '12' WHERE CsCode = '8035'")));
        }
        sw.close();
        sw = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("switch"));
    }

    // Deleting the QTemporaryDir also removes the folder from disk, with the databases and any
    // report file written into it.
    static void TearDownTestSuite()
    {
        delete s_tickets;
        delete s_root;
    }

    // Must mirror the two UPDATE statements in SetUpTestSuite; a change to the groups there has to
    // be made here as well.
    static QString deptOf(const std::optional<QString>& caller)
    {
        if (!caller)
            return QStringLiteral("未分组");
        bool ok = false;
        // 13900001111 does not fit an int, so ok turns false as it does for "=1+2" and "@x". "-7"
        // does parse and is ruled out by the range check.
        const int n = caller->toInt(&ok);
        if (!ok || n < 8000 || n > 8039)
            return QStringLiteral("未分组");
        if (n <= 8034)
            return QString::number((n - 8000) % 7);
        if (n == 8035)
            return QStringLiteral("12");
        return QStringLiteral("0"); // the factory's group of every extension
    }

    // The selection as the reference applies it. Both time bounds are inclusive, and an empty
    // caller means no limit by caller.
    struct Filter {
        Filter(QDateTime from, QDateTime to, std::vector<int> types = {}, int paid = -1, QString caller = {})
            : from(std::move(from))
            , to(std::move(to))
            , types(std::move(types))
            , paid(paid)
            , caller(std::move(caller))
        { }
        QDateTime from;
        QDateTime to;
        std::vector<int> types; // empty: every type
        // -1 takes both kinds, 0 the unpaid tickets and 1 the paid ones; matches() compares the
        // value directly with the bool.
        int paid = -1;
        QString caller;
    };

    static bool matches(const Ticket& t, const Filter& f)
    {
        if (t.start < f.from || t.start > f.to)
            return false;
        if (!f.types.empty() && std::find(f.types.begin(), f.types.end(), t.type) == f.types.end())
            return false;
        if (f.paid >= 0 && int(t.paid) != f.paid)
            return false;
        // Once a caller is asked for, a ticket with a NULL caller can't match.
        return f.caller.isEmpty() || (t.caller && *t.caller == f.caller);
    }

    // The expected CSV of a grouping, in the program's order of groups.
    static QString expectedCsv(const QString& by, const Filter& f)
    {
        // Keys sort as the groups are listed: NULL first, then by text; types
        // by code; group numbers by number with 未分组 last.
        std::map<std::pair<qint64, QString>, Sum> sums;
        Sum whole;
        for (const Ticket& t : *s_tickets) {
            if (!matches(t, f))
                continue;
            std::pair<qint64, QString> key;
            if (by == QLatin1String("caller"))
                key = t.caller ? std::pair<qint64, QString> { 1, *t.caller }
                               : std::pair<qint64, QString> { 0, {} };
            else if (by == QLatin1String("recver"))
                key = { 1, t.recver };
            else if (by == QLatin1String("type"))
                key = { t.type, kTypeNames.at(t.type) };
            else if (by == QLatin1String("day"))
                key = { 1, t.start.toString(QStringLiteral("yyyy-MM-dd")) };
            else if (by == QLatin1String("month"))
                key = { 1, t.start.toString(QStringLiteral("yyyy-MM")) };
            else {
                const QString d = deptOf(t.caller);
                // 1000 lies above the group numbers in use, 0 to 6 and 12, and so puts 未分组 at the
                // end.
                key = { d == QStringLiteral("未分组") ? 1000 : d.toInt(), d };
            }
            Sum& s = sums[key];
            // The total is added up from exact units, not from the rounded group lines. Two groups
            // of 50 units print 0.01 each, while their total of 100 units also prints 0.01.
            for (Sum* x : { &s, &whole }) {
                ++x->count;
                x->seconds += t.seconds;
                x->units += t.units;
            }
        }
        const std::map<QString, QString> captions { { QStringLiteral("caller"), QStringLiteral("主叫") },
            { QStringLiteral("recver"), QStringLiteral("被叫") },
            { QStringLiteral("type"), QStringLiteral("类型") },
            { QStringLiteral("dept"), QStringLiteral("组号") },
            { QStringLiteral("day"), QStringLiteral("日期") },
            { QStringLiteral("month"), QStringLiteral("月份") } };
        QString csv = captions.at(by) + QStringLiteral(",话单条数,合计时长(秒),合计金额,\r\n");
        auto line = [](const QString& group, const Sum& s) -> QString {
            // Every line, like the heading, ends with a comma before the line break, so splitting
            // it at commas yields an empty fifth field.
            return guarded(group) + QLatin1Char(',') + QString::number(s.count) + QLatin1Char(',')
                + QString::number(s.seconds) + QLatin1Char(',') + money(s.units) + QStringLiteral(",\r\n");
        };
        for (const auto& [key, s] : sums)
            csv += line(key.second, s);
        csv += line(QStringLiteral("合计"), whole);
        return csv;
    }

    // Puts the shared data folder in front of the arguments and returns the raw bytes of standard
    // output, leaving any decoding to the caller. Runs with another folder, or with none, need
    // their own QProcess.
    static QByteArray run(const QStringList& args, int* code = nullptr, QString* err = nullptr)
    {
        QProcess p;
        p.start(binPath(QStringLiteral("quorvel-report")), QStringList { s_dir } + args);
        // EXPECT is used because googletest's ASSERT macros can only return from functions without
        // a result.
        EXPECT_TRUE(p.waitForStarted(30000));
        EXPECT_TRUE(p.waitForFinished(180000));
        // A crash is reported as -1, so it can't pass for one of the exit codes the tests expect.
        if (code)
            *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.readAllStandardOutput();
    }

    static inline QTemporaryDir* s_root = nullptr;
    static inline QString s_dir;
    static inline std::vector<Ticket>* s_tickets = nullptr;
};

const QDateTime kFrom(QDate(2024, 1, 15), QTime(0, 0, 0), Qt::UTC);
// The tests pass --to as a bare date, and the reference takes that day in up to its last second.
const QDateTime kToEndOfDay(QDate(2024, 3, 10), QTime(23, 59, 59), Qt::UTC);

TEST_F(ReportCli, EveryGroupingGivesTheReferenceCsvBytesInGbkAndUtf8)
{
    // extra and filter state the same selection twice, once as program arguments and once for the
    // reference. They have to be changed together.
    struct Case {
        const char* by;
        QStringList extra;
        Filter filter;
    };
    const std::vector<Case> cases {
        { "caller", {}, { kFrom, kToEndOfDay } },
        { "recver", {}, { kFrom, kToEndOfDay } },
        { "type", {}, { kFrom, kToEndOfDay } },
        { "dept", {}, { kFrom, kToEndOfDay } },
        { "day", {}, { kFrom, kToEndOfDay } },
        { "month", {}, { kFrom, kToEndOfDay } },
        // Types and settlement: whole types are added up from their index.
        { "caller",
            { QStringLiteral("--type"), QStringLiteral("国际长途"), QStringLiteral("港澳台"),
                QStringLiteral("--unpaid") },
            { kFrom, kToEndOfDay, { 0, 8 }, 0 } },
        { "month", { QStringLiteral("--paid") }, { kFrom, kToEndOfDay, {}, 1 } },
        // One caller: its index finds the rows.
        { "day", { QStringLiteral("--caller"), QStringLiteral("8007") },
            { kFrom, kToEndOfDay, {}, -1, "8007" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.by) + " " + c.extra.join(' ').toStdString());
        const QString expected = expectedCsv(QString::fromLatin1(c.by), c.filter);
        int code = -1;
        QString err;
        const QStringList args
            = QStringList { QStringLiteral("--from"), QStringLiteral("2024-01-15"), QStringLiteral("--to"),
                  QStringLiteral("2024-03-10"), QStringLiteral("--by"), QString::fromLatin1(c.by) }
            + c.extra;
        const QByteArray gbk = run(args, &code, &err);
        ASSERT_EQ(code, 0) << err.toStdString();
        // The raw bytes are compared here, so the encoding and the line ends count as well as the
        // text.
        EXPECT_EQ(gbk, toAnsi(expected));
        const QByteArray utf8 = run(args + QStringList { QStringLiteral("--utf8") }, &code, &err);
        ASSERT_EQ(code, 0) << err.toStdString();
        EXPECT_EQ(QString::fromUtf8(utf8), expected)
            << QString::fromUtf8(utf8).left(2000).toStdString() << "\n--- expected:\n"
            << expected.left(2000).toStdString();
    }
}

TEST_F(ReportCli, TheTicketListEndsWithThePaneTotalsLineAndNeutralisesFormulaLeaders)
{
    // The window begins exactly at slot 30080, because 2,707,200 seconds divided by 90 is 30080,
    // so the first line carries the number 30081. Twelve hours hold 480 slots.
    const QDateTime from(QDate(2024, 2, 1), QTime(8, 0, 0), Qt::UTC);
    const QDateTime to(QDate(2024, 2, 1), QTime(20, 0, 0), Qt::UTC);
    QString expected = QStringLiteral("流水号,主叫,帐号,'被叫,被叫地址,类型,通话时间,时长,费率,话费,\r\n");
    qint64 count = 0;
    qint64 units = 0;
    for (size_t i = 0; i < s_tickets->size(); ++i) {
        const Ticket& t = (*s_tickets)[i];
        if (t.start < from || t.start > to)
            continue;
        ++count;
        units += t.units;
        // The called number has a fixed apostrophe before it, as in the column's heading, and so
        // needs no guarded(). The account was stored as NULL and leaves an empty field.
        expected += QString::number(i + 1) + QLatin1Char(',') + guarded(t.caller.value_or(QString()))
            + QStringLiteral(",,'") + t.recver + QStringLiteral(",杭州,") + kTypeNames.at(t.type)
            + QLatin1Char(',') + t.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(',')
            + QTime(0, 0).addSecs(int(t.seconds)).toString(QStringLiteral("HH:mm:ss"))
            + QStringLiteral(",0.50,") + money(t.units) + QStringLiteral(",\r\n");
    }
    // Guards against a window without tickets, for which the comparison would prove next to
    // nothing.
    ASSERT_GT(count, 100);
    expected += QStringLiteral("话单合计：%1条    话费合计：%2元,\r\n").arg(count).arg(money(units));
    for (bool utf8 : { false, true }) {
        SCOPED_TRACE(utf8 ? "utf8" : "gbk");
        int code = -1;
        QString err;
        QStringList args { QStringLiteral("--from"), QStringLiteral("2024-02-01 08:00:00"),
            QStringLiteral("--to"), QStringLiteral("2024-02-01 20:00:00") };
        if (utf8)
            args << QStringLiteral("--utf8");
        const QByteArray out = run(args, &code, &err);
        ASSERT_EQ(code, 0) << err.toStdString();
        EXPECT_EQ(out, utf8 ? expected.toUtf8() : toAnsi(expected));
    }
    // The text form ends with the same totals line.
    int code = -1;
    const QString text = QString::fromUtf8(
        run({ QStringLiteral("--from"), QStringLiteral("2024-02-01 08:00:00"), QStringLiteral("--to"),
                QStringLiteral("2024-02-01 20:00:00"), QStringLiteral("--format"), QStringLiteral("text") },
            &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(
        text.endsWith(QStringLiteral("话单合计：%1条    话费合计：%2元\n").arg(count).arg(money(units))));
    // One line for each ticket, plus the heading and the totals line.
    EXPECT_EQ(text.count(QLatin1Char('\n')), count + 2);
}

// The pane reads the same tickets with its own controls, split over four
// connections; the report's groups must add up to exactly its figures.
TEST_F(ReportCli, FiguresEqualThePaneQueriesForTheSameFilter)
{
    ReadConnection conn(QDir(s_dir).filePath(QStringLiteral("bill.db")));
    ASSERT_TRUE(conn.isOpen());
    ScanContext pane;
    pane.source = TicketSource(QDir(s_dir).filePath(QStringLiteral("bill.db")));
    pane.db = conn.db();
    pane.threads = 4;

    TicketFilterControls controls;
    controls.target = TicketFilterControls::Target::NoLimit;
    controls.queryValue.clear();
    controls.timeLimit = true;
    controls.startDate = QDate(2024, 1, 15);
    controls.endDate = QDate(2024, 3, 10);
    controls.settlement = TicketFilterControls::Settlement::NotSettled;
    controls.types.fill(false);
    // Codes 1, 3 and 5 are 国内长途, 本地手机 and 市话, the names given to --type below. Both lists must
    // select the same types.
    controls.types[1] = controls.types[3] = controls.types[5] = true;
    const TicketCondition c = BuildTicketFilter(controls, pane.source);
    TicketTotals totals;
    SummaryRows callers;
    SummaryRows types;
    QString error;
    ASSERT_TRUE(queryTotals(pane, c, totals, error)) << error.toStdString();
    ASSERT_TRUE(callerSummary(pane, c, callers, error)) << error.toStdString();
    ASSERT_TRUE(typeSummary(pane, c, nullptr, types, error)) << error.toStdString();
    // The 56 days hold 960 tickets each, 53,760 in all. Three types of ten and two thirds unpaid
    // leave roughly 10,750, so the bound only catches a filter that selects far too little.
    ASSERT_GT(totals.count, 1000);

    const QStringList common { QStringLiteral("--from"), QStringLiteral("2024-01-15"), QStringLiteral("--to"),
        QStringLiteral("2024-03-10"), QStringLiteral("--unpaid"), QStringLiteral("--type"),
        QStringLiteral("国内长途"), QStringLiteral("本地手机"), QStringLiteral("市话"),
        QStringLiteral("--utf8") };
    // The request the program parses gives the pane's own controls.
    const auto request = parseReportArguments(QStringList { s_dir } + common, error);
    ASSERT_TRUE(request) << error.toStdString();
    EXPECT_EQ(reportControls(*request), controls);

    // Returns the CSV lines as fields, without the heading but with the totals line as the last
    // row. Splitting at plain commas works because no caller or type name in the test data
    // contains one.
    auto rowsOf = [&](const char* by) {
        int code = -1;
        const QStringList lines = QString::fromUtf8(
            run(common + QStringList { QStringLiteral("--by"), QString::fromLatin1(by) }, &code))
                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        EXPECT_EQ(code, 0);
        std::vector<QStringList> rows;
        for (qsizetype i = 1; i < lines.size(); ++i)
            rows.push_back(lines.at(i).split(QLatin1Char(',')));
        return rows;
    };
    auto same = [](const QStringList& row, const SummaryRow& s) {
        EXPECT_EQ(row.at(1).toLongLong(), s.count);
        EXPECT_EQ(row.at(2).toLongLong(), s.seconds);
        EXPECT_EQ(row.at(3), money(s.money.units));
    };
    const auto byCaller = rowsOf("caller");
    // The extra row is the totals line. The sizes are asserted before the loop, since it reads
    // both lists by the same index and pairs rows purely by position.
    ASSERT_EQ(byCaller.size(), callers.size() + 1);
    for (size_t i = 0; i < callers.size(); ++i)
        same(byCaller[i], callers[i]);
    const auto byType = rowsOf("type");
    ASSERT_EQ(byType.size(), types.size() + 1);
    for (size_t i = 0; i < types.size(); ++i) {
        // The summary's key is the type code, while the CSV prints the name, so the code is looked
        // up first.
        EXPECT_EQ(byType[i].at(0), kTypeNames.at(types[i].key.toInt()));
        same(byType[i], types[i]);
    }
    for (const auto* rows : { &byCaller, &byType }) {
        EXPECT_EQ(rows->back().at(0), QStringLiteral("合计"));
        EXPECT_EQ(rows->back().at(1).toLongLong(), totals.count);
        EXPECT_EQ(rows->back().at(3), money(totals.total.units));
    }
}

TEST_F(ReportCli, RefusesWhatItCannotDoAndLeavesNoFileBehind)
{
    // The cases share this one path, so a file left by one of them would fail the checks after it
    // too.
    const QString out = s_root->filePath(QStringLiteral("refused.csv"));
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    // Refused arguments are expected to end with code 2, while the missing database below ends
    // with 1. "长途" is only part of two type names, so this case also shows that partial names are
    // not accepted.
    const std::vector<Case> cases {
        { { "--from", "2024-13-01", "--to", "2024-03-10" }, 2, "not a date" },
        { { "--from", "2024-01-01", "--to", "2024-03-10", "--type", "长途" }, 2, "unknown ticket type" },
        { { "--from", "2024-03-01", "--to", "2024-02-01" }, 2, "after --to" },
        { { "--from", "2024-01-01" }, 2, "--from and --to" },
        { { "--from", "2024-01-01", "--to", "2024-03-10", "--by", "week" }, 2, "--by takes" },
        { { "--from", "2024-01-01", "--to", "2024-03-10", "--paid", "--unpaid" }, 2, "exclude" },
        { { "--from", "2024-01-01", "--to", "2024-03-10", "--site", "x" }, 2, "--site needs --central" },
        { { "--from", "2024-01-01", "--to", "2024-03-10", "--bogus" }, 2, "unknown option" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        int code = -1;
        QString err;
        run(c.args + QStringList { QStringLiteral("--out"), out }, &code, &err);
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // --help: the usage on standard output, nothing else done.
    {
        // Started directly, because run() would put the data folder in front and --help has to
        // work without one.
        QProcess help;
        help.start(binPath(QStringLiteral("quorvel-report")), { QStringLiteral("--help") });
        ASSERT_TRUE(help.waitForFinished(60000));
        EXPECT_EQ(help.exitCode(), 0);
        EXPECT_TRUE(help.readAllStandardOutput().startsWith("usage: quorvel-report DIR"));
    }
    // A folder without bill.db: a failure, said, nothing written.
    QProcess p;
    p.start(binPath(QStringLiteral("quorvel-report")),
        { s_root->filePath(QStringLiteral("nothing")), QStringLiteral("--from"), QStringLiteral("2024-01-01"),
            QStringLiteral("--to"), QStringLiteral("2024-01-02"), QStringLiteral("--out"), out });
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("no bill.db")));
    EXPECT_FALSE(QFile::exists(out));
}

#if defined(QUORVEL_REPORT_PDF)
// Built only when QUORVEL_REPORT_PDF is defined. The content of the pages is not compared: the
// test checks the exit code, the signature that starts a PDF file and a minimum size.
TEST_F(ReportCli, APdfOfTheSummaryLayoutIsWritten)
{
    const QString out = s_root->filePath(QStringLiteral("month.pdf"));
    int code = -1;
    QString err;
    run({ QStringLiteral("--from"), QStringLiteral("2024-01-01"), QStringLiteral("--to"),
            QStringLiteral("2024-03-31"), QStringLiteral("--by"), QStringLiteral("dept"),
            QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("--out"), out },
        &code, &err);
    ASSERT_EQ(code, 0) << err.toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_GT(bytes.size(), 2000);
}
#endif

} // namespace
