// Wake-up reports, the record grid, one port's wake-up answer and the two
// quick inputs, planned and run as jobs against an exchange in memory.
#include "JobRig.h"
#include "app/ConversionError.h"
#include "app/PortCounts.h"
#include "db/Schema.h"
#include "db/SqlAccess.h"
#include "grid/FlexGrid.h"
#include "services/WakeReports.h"
#include "services/WakeSettings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Checks how wake-up answers and reports travel between the operator, the exchange's command lines
// and the Switch database. Planning cases hand text to static WakeSettings functions and compare
// command lines and refusals. Report cases feed received lines to WakeReports, then read back
// WakeRecord and InsideExt. Job cases queue scripted answers, start a quick input and let the rig
// run the link until the commands are echoed or given up. Each database built here is a new
// in-memory one under a unique connection name, so cases share no rows.
QSqlDatabase switchDatabase(const QList<std::pair<int, QString>>& extensions)
{
    // Qt replaces a connection when another is added under the same name, so the UUID lets several
    // databases exist side by side.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
        QStringLiteral("wake-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    db::createSchema(db, db::DbFile::Switch);
    // The seeded row holds 7:30 (07 and 1E in hex) and type 03. No report below ends in 03, so an
    // untouched row can be told from an updated one.
    for (const auto& [port, code] : extensions)
        db::insertRow(db, QStringLiteral("InsideExt"),
            { { "CsIndex", port }, { "CsCode", code }, { "CsWakeTime", QStringLiteral("071E") },
                { "CsWakeType", QStringLiteral("03") } });
    return db;
}

// A port without a row gives an empty string, because the missing value becomes an invalid
// QVariant. The report case for port 30 relies on this.
QString extValue(const QSqlDatabase& db, int port, const char* column)
{
    return db::readValue(
        db, QStringLiteral("InsideExt"), QStringLiteral("CsIndex"), port, QString::fromLatin1(column))
        .value_or(QVariant())
        .toString();
}

// Ports of a few extensions: 8001-8004 and 8008 (code length 4), 5 (length 1).
WakeSettings::PortOf portsOf(const QMap<QString, int>& ports)
{
    // The map is captured by value, so the lookup outlives the argument. A number outside the map
    // has no port, and the plan lists it as unknown.
    return [ports](const QString& code) -> std::optional<int> {
        if (ports.contains(code))
            return ports.value(code);
        return std::nullopt;
    };
}

const QMap<QString, int> kFourDigit { { "8001", 1 }, { "8002", 2 }, { "8003", 3 }, { "8004", 4 },
    { "8008", 8 } };
const QMap<QString, int> kOneDigit { { "5", 5 } };

// Keeps the plan's order, so comparing the result also checks the order of the commands.
QStringList lines(const WakeSettings::Plan& plan)
{
    QStringList out;
    for (const auto& c : plan.commands)
        out << c.line;
    return out;
}

} // namespace

// The command is CC2218, the port as four hex digits, then hour, minute and count as one byte
// each. The answer is decimal: 112354 splits into 11, 23 and 54, which become 0B, 17 and 36.
TEST(WakeCommand, AnswersBecomeTheWakeUpCommandOrAreRefused)
{
    struct Case {
        const char* answer;
        const char* line; // empty: refused
    };
    // The count is what follows the four time digits, up to three characters: 255 gives FF, while
    // 256 is refused. Hour and minute have no such check, so 2599001 gives 19 and 63.
    const Case cases[] = {
        { "112354", "CC221800050B1736" }, { "0730255", "CC22180005071EFF" },
        { "", "CC22180005FFFF00" },         // empty or cancelled: the service is cancelled
        { "07301", "CC22180005071E01" },    // five characters: a one-digit count
        { "07301239", "CC22180005071E7B" }, // an eighth character is ignored
        { "2599001", "CC22180005196301" },  // an hour above 23 is sent as typed
        { "0730", "" },                     // too short
        { "073012345", "" },                // too long
        { "0730256", "" },                  // a count that does not fit its byte
        { "ab3012", "" },                   // not a number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        QString refusal;
        const std::optional<QString> line
            = WakeSettings::wakeCommand(5, QString::fromLatin1(c.answer), &refusal);
        if (*c.line) {
            ASSERT_TRUE(line.has_value()) << refusal.toStdString();
            EXPECT_EQ(*line, QString::fromLatin1(c.line));
        } else {
            EXPECT_FALSE(line.has_value());
            EXPECT_FALSE(refusal.isEmpty());
        }
    }
    // The loop checks just that some text is set; the wording for a wrong length is pinned here.
    QString refusal;
    WakeSettings::wakeCommand(5, QStringLiteral("0730"), &refusal);
    EXPECT_EQ(refusal, QStringLiteral("该字符个数只能在5到8之间"));
}

// A report line is CC81, the outcome byte, the port in two bytes, hour, minute and the calls left.
// CC8102000A071E02 reads outcome 2, port 10, 7:30 and two calls left. The calls left become
// CsWakeType, and zero also turns CsWakeTime into FFFF.
TEST(WakeReport, EachReportIsRecordedAndUpdatesItsExtension)
{
    struct Case {
        const char* line;
        int port;
        int outcome;
        const char* code;     // the record's extension number
        const char* shown;    // the record's wake-up time
        const char* wakeTime; // InsideExt.CsWakeTime afterwards ("" no row)
        const char* wakeType; // InsideExt.CsWakeType afterwards
    };
    // Port 11 is the telling case for the stored time: its report says 12:05, yet InsideExt keeps
    // the seeded 071E. The record shows the reported time, with FFFF as a dash.
    const Case cases[] = {
        // No calls left: the service is off.
        { "CC8101000A071E00", 10, 1, "8010", "7:30", "FFFF", "00" },
        // Calls still to come: the time stays.
        { "CC8102000A071E02", 10, 2, "8010", "7:30", "071E", "02" },
        { "CC8100000B0C0501", 11, 0, "8011", "12:05", "071E", "01" },
        // A port without a row is logged with an empty number.
        { "CC8101001E0800FF", 30, 1, "", "8:00", "", "" },
        { "CC8101000AFFFF00", 10, 1, "8010", "-", "FFFF", "00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QSqlDatabase db = switchDatabase({ { 10, "8010" }, { 11, "8011" } });
        ManualClock clock;
        // The record's time comes from this clock, so it is set before the report is handled.
        clock.setNow(QDateTime(QDate(2026, 3, 6), QTime(7, 30, 5)));
        WakeReports reports(db, clock);
        reports.HandleWakeReport(QString::fromLatin1(c.line));
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.exec(QStringLiteral("SELECT CsWakeType, CsTime, CsIndex, CsCode, CsWakeTime FROM WakeRecord")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), c.outcome);
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("2026-03-06 07:30:05"));
        EXPECT_EQ(q.value(2).toInt(), c.port);
        EXPECT_EQ(q.value(3).toString(), QString::fromUtf8(c.code));
        EXPECT_EQ(q.value(4).toString(), QString::fromUtf8(c.shown));
        // The database is new for each case, so a second row would mean that one report was
        // recorded twice.
        EXPECT_FALSE(q.next());
        EXPECT_EQ(extValue(db, c.port, "CsWakeTime"), QString::fromLatin1(c.wakeTime));
        EXPECT_EQ(extValue(db, c.port, "CsWakeType"), QString::fromLatin1(c.wakeType));
    }
}

TEST(WakeReport, AMalformedReportIsRefusedAndStoresNothing)
{
    // In order: one byte short, an outcome that is not hex, a bad digit in the port, a bad digit
    // in the minute.
    for (const char* line :
        { "CC8101000A071E", "CC81XX000A071E00", "CC8101000G071E00", "CC8101000A07ZE00" }) {
        SCOPED_TRACE(line);
        QSqlDatabase db = switchDatabase({ { 10, "8010" } });
        ManualClock clock;
        WakeReports reports(db, clock);
        // Parsing has to finish before the first write: the bad minute follows a usable outcome
        // and port, and still neither table may change.
        EXPECT_THROW(reports.HandleWakeReport(QString::fromLatin1(line)), ConversionError);
        EXPECT_EQ(reports.recordCount(), 0);
        EXPECT_EQ(extValue(db, 10, "CsWakeTime"), QStringLiteral("071E"));
        EXPECT_EQ(extValue(db, 10, "CsWakeType"), QStringLiteral("03"));
    }
}

// The clock stands still, so the three records carry the same time and their order cannot come
// from it. Outcomes 1, 2 and 0 fill rows 1 to 3 below the heading.
TEST(WakeRecordGrid, ShowsEveryRecordInOrderWithFailedCallsHighlighted)
{
    QSqlDatabase db = switchDatabase({ { 10, "8010" } });
    ManualClock clock;
    clock.setNow(QDateTime(QDate(2026, 3, 6), QTime(7, 30, 0)));
    WakeReports reports(db, clock);
    reports.HandleWakeReport(QStringLiteral("CC8101000A071E02"));
    reports.HandleWakeReport(QStringLiteral("CC8102000A071E01"));
    reports.HandleWakeReport(QStringLiteral("CC8100000A071E00"));

    FlexGrid grid;
    reports.fillRecordGrid(grid);
    ASSERT_EQ(grid.rows(), 4);
    ASSERT_EQ(grid.cols(), 5);
    EXPECT_EQ(grid.rowTexts(0), (QStringList { "状态", "记录时间", "物理地址", "分机号码", "叫醒时间" }));
    EXPECT_EQ(grid.rowTexts(1), (QStringList { "叫醒成功", "2026-03-06 07:30:00", "10", "8010", "7:30" }));
    EXPECT_EQ(grid.text(2, 0), QStringLiteral("叫醒失败"));
    EXPECT_EQ(grid.text(3, 0), QStringLiteral("叫醒失败"));
    const FlexColor pink = FlexColor::rgb(255, 200, 200);
    for (int c = 0; c < 5; ++c) {
        EXPECT_NE(grid.backColor(1, c), pink);
        EXPECT_EQ(grid.backColor(2, c), pink) << c;
        EXPECT_NE(grid.backColor(3, c), pink); // outcome 0 reads failed, not highlighted
    }
    EXPECT_EQ(grid.colWidth(1), 2000);
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_EQ(grid.currentCol(), 1);

    ASSERT_TRUE(reports.clearRecords());
    // With no records left the heading row remains, hence one row and not zero.
    reports.fillRecordGrid(grid);
    EXPECT_EQ(grid.rows(), 1);
    EXPECT_EQ(reports.recordCount(), 0);
}

// An answer is read from its end: the last four characters are the time, or the last one is the
// grade, and the rest is cut into numbers of codeLength. 800180020730 with length 4 gives 8001,
// 8002 and 07:30; a quick wake-up is planned with count 01.
TEST(QuickInputs, AnswersArePlannedIntoOneCommandPerExtension)
{
    struct Case {
        const char* name;
        bool grade;
        const char* answer;
        int codeLength;
        QStringList lines;
        QStringList unknown;
        const char* refusal;
    };
    // With length 3, 80080730 leaves 8008 before the time, one character more than a whole number.
    // An unknown number does not refuse the answer: the known ones are still planned.
    const Case cases[] = {
        { "wake: one extension, sent once", false, "80080730", 4, { "CC22180008071E01" }, {}, "" },
        { "wake: two extensions", false, "800180020730", 4, { "CC22180001071E01", "CC22180002071E01" }, {},
            "" },
        { "wake: a number twice goes once", false, "800180010730", 4, { "CC22180001071E01" }, {}, "" },
        { "wake: unknown number", false, "800180090730", 4, { "CC22180001071E01" }, { "8009" }, "" },
        { "wake: code length 1", false, "50730", 1, { "CC22180005071E01" }, {}, "" },
        { "wake: a remainder is refused", false,
            "80080730"
            "",
            3, {}, {}, "输入错误，请检查！应为分机号+叫醒时间，分机号码为3位" },
        { "wake: no number before the time", false, "0730", 4, {}, {},
            "输入错误，请检查！应为分机号+叫醒时间，分机号码为4位" },
        { "wake: not a time", false, "80082460", 4, {}, {},
            "输入错误，请检查！叫醒时间应为4位数字：小时00-23，分钟00-59" },
        { "grade: one extension", true, "80083", 4, { "CC2203000803" }, {}, "" },
        { "grade: four extensions", true, "80018002800380041", 4,
            { "CC2203000101", "CC2203000201", "CC2203000301", "CC2203000401" }, {}, "" },
        { "grade: blanks around are taken off", true, "  80083 ", 4, { "CC2203000803" }, {}, "" },
        { "grade: code length 1", true, "53", 1, { "CC2203000503" }, {}, "" },
        { "grade: no grade", true, "8008", 4, {}, {}, "输入错误，请检查！应为分机号+等级" },
        { "grade: out of 1-8", true, "80089", 4, {}, {}, "输入错误，请检查！等级应为1到8" },
        { "grade: zero", true, "80080", 4, {}, {}, "输入错误，请检查！等级应为1到8" },
        { "grade: unknown", true, "80098", 4, {}, { "8009" }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& ports = c.codeLength == 1 ? kOneDigit : kFourDigit;
        const WakeSettings::Plan plan = c.grade
            ? WakeSettings::planQuickGrade(QString::fromLatin1(c.answer), c.codeLength, portsOf(ports))
            : WakeSettings::planQuickWake(QString::fromLatin1(c.answer), c.codeLength, portsOf(ports));
        EXPECT_EQ(lines(plan), c.lines);
        EXPECT_EQ(plan.unknown, c.unknown);
        EXPECT_EQ(plan.refusal, QString::fromUtf8(c.refusal));
    }
}

namespace {

// Runs the quick inputs as jobs on the rig. wake is built from db and counts, so they are declared
// ahead of it.
class QuickInputJobs : public JobsTest {
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        // Length 4 matches the seeded numbers, so 8001800280093 splits into 8001, 8002, 8009 and
        // grade 3.
        counts.ExtCodeLength = 4;
    }
    QSqlDatabase db = switchDatabase({ { 1, "8001" }, { 2, "8002" }, { 8, "8008" } });
    PortCounts counts;
    WakeSettings wake { db, counts, ui, link };
};

} // namespace

TEST_F(QuickInputJobs, EachCommandIsConfirmedAndTheOperatorHearsWhatWasNot)
{
    // The exchange echoes everything but the command of port 2.
    exchangeAnswers([](const QString& line) {
        // An empty list leaves the line unanswered; otherwise it comes back with a carriage return
        // added.
        std::vector<Arrival> out;
        if (line != QLatin1String("CC0909") && !line.startsWith(QLatin1String("CC22030002")))
            out.push_back({ 60, line.toLatin1() + '\r' });
        return out;
    });
    ui.inputs.enqueue(QStringLiteral("8001800280093"));
    wake.QuickGradeInput();
    // The input returns while its job is still running, so nothing can be counted before runToEnd.
    ASSERT_TRUE(link.jobs().busy());
    runToEnd();
    EXPECT_EQ(written(QStringLiteral("CC2203000103")), 1);
    EXPECT_EQ(written(QStringLiteral("CC2203000203")), 4); // four attempts, none echoed
    // One notice gathers both kinds of failure: 8009 has no port and got no command, 8002 got its
    // command without an echo. 8001 is confirmed and not named.
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(
        ui.notices[0].text, QStringLiteral("以下分机号码不存在，未设置：8009\n以下分机交换机未确认：8002"));
}

TEST_F(QuickInputJobs, ARefusedAnswerSendsNothing)
{
    // The last character is taken as the grade, which leaves 800, too short for a number.
    ui.inputs.enqueue(QStringLiteral("8008"));
    wake.QuickGradeInput();
    // Cancelling here does nothing, unlike an empty answer to wakeCommand, which yields the
    // cancelling command. The single message below is the grade input's.
    ui.inputs.enqueue(std::nullopt); // cancelled
    wake.QuickWakeInput();
    EXPECT_FALSE(link.jobs().busy());
    EXPECT_TRUE(link.sendQueue().isEmpty());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("输入错误，请检查！应为分机号+等级"));
}

TEST_F(QuickInputJobs, AQuickWakeUpThatEveryoneConfirmsSaysNothing)
{
    exchangeAnswers(echoing(60));
    ui.inputs.enqueue(QStringLiteral("800180080730"));
    wake.QuickWakeInput();
    runToEnd();
    EXPECT_EQ(written(QStringLiteral("CC22180001071E01")), 1);
    EXPECT_EQ(written(QStringLiteral("CC22180008071E01")), 1);
    EXPECT_TRUE(ui.notices.isEmpty());
    // The job's own report counts both commands, so the missing notice means success and not a job
    // that did not run.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].confirmed, 2);
}
