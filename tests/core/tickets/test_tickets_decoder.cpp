// Ticket decoding through the intake: the exchange's wall-clock start time in
// a time zone with summer time (this test runs with TZ=Europe/Berlin), fields
// no real call can have, lines of other lengths, and a line without a serial.
#include "TicketTestSupport.h"

#include "ManualClock.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "grid/FlexGrid.h"
#include "tickets/TicketDecoder.h"
#include "tickets/TicketIntake.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <functional>
#include <memory>
#include <vector>

using namespace quorvel;
using quorvel::test::TicketDatabases;
using quorvel::test::TicketFields;
using quorvel::test::ticketLine;

namespace {

// Every call starts from default fields, so a case states only what it changes and cannot pick up
// a change from another.
TicketFields with(std::function<void(TicketFields&)> change)
{
    TicketFields f;
    change(f);
    return f;
}

// Feeds raw lines to a real intake over temporary databases and collects what it would send to the
// exchange in m_sent. handle() is the usual way in, as it renews the serial; tests about the
// serial itself call the intake directly.
class DecoderIntakeTest : public ::testing::Test {
protected:
    void SetUp() override { makeIntake(); }

    void makeIntake()
    {
        // The old intake is destroyed before the new one is built. Assigning alone would build the
        // second over the same databases while the first was still alive.
        m_intake.reset();
        m_intake = std::make_unique<TicketIntake>(m_dbs.bill(), m_dbs.switchDb(), m_settings, m_panes,
            m_clock, [this](const QString& c, TicketIntake::AckKind) { m_sent << c; });
        m_intake->setLatestTicketsGrid(&m_grid);
    }

    // Handles the line under a serial the intake has not seen last.
    void handle(QString line)
    {
        // Alternates between two serials, so that two equal lines in a row count as two tickets
        // and not as a repeat. After "01" comes "02", and after anything else "01".
        const QString serial = m_intake->LastTicketSerial() == QStringLiteral("01") ? QStringLiteral("02")
                                                                                    : QStringLiteral("01");
        // The serial is the two characters after "CC65". A line too short to hold one is passed on
        // as it is.
        if (line.size() >= 6)
            line.replace(4, 2, serial);
        // Leaves in m_sent only what this one line causes to be sent.
        m_sent.clear();
        m_intake->handleTicketLine(line);
    }

    // Compares the stored text as a date filter would. Year-first text sorts in the order of time,
    // so a range from one midnight to the next covers one day, with the end excluded; ID settles
    // the order of equal times.
    QStringList startTimes(const QString& from, const QString& to) const
    {
        QSqlQuery q(m_dbs.bill());
        q.prepare(QStringLiteral(
            "SELECT StartTime FROM Bill WHERE StartTime >= ? AND StartTime < ? ORDER BY StartTime, ID"));
        q.addBindValue(from);
        q.addBindValue(to);
        EXPECT_TRUE(q.exec());
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    // A ticket database as new, and an intake over it.
    void clearTables()
    {
        // The tables are emptied before the intake is rebuilt, so that neither stored rows nor the
        // last serial of the old intake reach the next case.
        TicketDatabases::exec(m_dbs.bill(), "DELETE FROM Bill");
        TicketDatabases::exec(m_dbs.bill(), "DELETE FROM BadTicket");
        TicketDatabases::exec(m_dbs.bill(), "DELETE FROM RecentTicket");
        makeIntake();
    }

    // The order of the members matters: m_settings is built from the path of m_dbs, and m_intake
    // comes last so that it is destroyed before the grid whose address it was given.
    TicketDatabases m_dbs;
    Settings m_settings { m_dbs.path() };
    StatusPanes m_panes;
    ManualClock m_clock;
    QStringList m_sent;
    FlexGrid m_grid { 1, 10 };
    std::unique_ptr<TicketIntake> m_intake;
};

// The zone must really be one with summer time, or these tests prove nothing.
void expectBerlinSummerTime()
{
    // On this day Berlin's clocks jump from 02:00 to 03:00, so 02:30 does not exist. Either an
    // invalid value or a shifted time proves the zone is in effect.
    const QDateTime gap(QDate(2024, 3, 31), QTime(2, 30));
    ASSERT_TRUE(!gap.isValid() || gap.time() != QTime(2, 30))
        << "TZ=Europe/Berlin is not in effect: 02:30 on 2024-03-31 exists locally";
}

// The start is written yyMMddHHmmss. Taken as local time, 02:30:15 could not be held and would
// come out invalid or moved, so the answer, the stored text and the grid are each checked for the
// time as sent.
TEST_F(DecoderIntakeTest, ATicketFromTheHourSummerTimeSkipsKeepsItsWallClockTime)
{
    expectBerlinSummerTime();
    handle(ticketLine(with([](auto& f) { f.start = "240331023015"; })));

    EXPECT_EQ(m_sent, QStringList { QStringLiteral("CC6501") });
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM BadTicket"), 0);
    EXPECT_EQ(startTimes("2024-03-31 00:00:00", "2024-04-01 00:00:00"),
        QStringList { QStringLiteral("2024-03-31 02:30:15") })
        << "found by a date filter on the day it was made";
    EXPECT_TRUE(m_grid.text(1, 4).endsWith(QStringLiteral(" 02:30:15"))) << m_grid.text(1, 4).toStdString();
}

// On this night the clocks go back from 03:00 to 02:00, so 02:30 occurs twice and the two lines
// differ in nothing but the serial handle() gives them. The ticket of 01:59:59 arrives last yet is
// listed first, as the query orders by time.
TEST_F(DecoderIntakeTest, TwoTicketsFromTheRepeatedAutumnHourAreBothKept)
{
    expectBerlinSummerTime();
    handle(ticketLine(with([](auto& f) { f.start = "241027023000"; }))); // summer time
    handle(ticketLine(with([](auto& f) { f.start = "241027023000"; }))); // an hour later, winter time
    handle(ticketLine(with([](auto& f) { f.start = "241027015959"; })));
    EXPECT_EQ(startTimes("2024-10-27 00:00:00", "2024-10-28 00:00:00"),
        (QStringList { "2024-10-27 01:59:59", "2024-10-27 02:30:00", "2024-10-27 02:30:00" }));
}

// Calls the decoder directly, with times from the skipped hour, the repeated hour, an ordinary day
// and the end of a year. The comparison uses a two-digit year, so it says nothing about the
// century.
TEST(TicketDecoder, TheStartTimeDoesNotDependOnTheTimeZone)
{
    expectBerlinSummerTime();
    for (const char* start : { "240331023015", "241027023000", "240306120005", "991231235959" }) {
        SCOPED_TRACE(start);
        const TicketRecord t = DecodeTicket(ticketLine(with([&](auto& f) { f.start = start; })));
        const QString s = QString::fromLatin1(start);
        EXPECT_EQ(t.StartTime.toString(QStringLiteral("yyMMddHHmmss")), s);
    }
}

// A field no call can carry: the ticket is kept raw in BadTicket and
// acknowledged, and never reaches Bill with made-up values.
TEST_F(DecoderIntakeTest, ImpossibleFieldsGoToBadTicket)
{
    struct Case {
        const char* name;
        TicketFields fields;
    };
    // The fields are pairs of hex digits: hours, minutes and seconds for the duration, whole units
    // and fen for the money. 3C is 60 and 64 is 100, each one more than the last possible value,
    // which the next test shows being stored.
    const std::vector<Case> cases = {
        { "all F: duration, charge and rate", with([](auto& f) {
             f.duration = "FFFFFF";
             f.charge = "FFFF";
             f.rate = "FFFF";
         }) },
        { "duration minutes 60", with([](auto& f) { f.duration = "003C00"; }) },
        { "duration seconds 60", with([](auto& f) { f.duration = "00003C"; }) },
        { "duration minutes FF", with([](auto& f) { f.duration = "00FF00"; }) },
        { "charge fen 100", with([](auto& f) { f.charge = "0064"; }) },
        { "charge FFFF", with([](auto& f) { f.charge = "FFFF"; }) },
        { "rate fen 100", with([](auto& f) { f.rate = "0064"; }) },
        { "rate FFFF", with([](auto& f) { f.rate = "FFFF"; }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearTables();
        QSignalSpy kept(m_intake.get(), &TicketIntake::badTicketKept);
        handle(ticketLine(c.fields));
        EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 0);
        EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM BadTicket"), 1);
        // A ticket that cannot be decoded is still answered under its serial, and that serial
        // becomes the last one the intake knows.
        EXPECT_EQ(m_sent, QStringList { QStringLiteral("CC65") + m_intake->LastTicketSerial() });
        ASSERT_EQ(kept.count(), 1);
        EXPECT_FALSE(kept.first().at(1).toString().isEmpty()) << "a reason";
        // A bad ticket is the line's fault, not the database's, so it must not raise the sign of a
        // failing store.
        EXPECT_FALSE(m_intake->storeFailing());
    }
}

// The other side of the limits above: values just inside them must arrive in Bill unchanged.
TEST_F(DecoderIntakeTest, TheLastPossibleValuesAreStored)
{
    struct Case {
        const char* name;
        TicketFields fields;
        int TimeLen;
        const char* Inf;
        // Money is stored in ten-thousandths: "0063" is 0 whole and 99 fen, thus 9900, and "FF63"
        // is 255.99, thus 2559900. Fields a case leaves alone give 300 seconds, 15000 and 5000.
        qint64 totalUnits;
        qint64 rateUnits;
    };
    // Hours may use the whole byte, minutes and seconds only up to 3B. "FF3B3B" is 255 hours, 59
    // minutes and 59 seconds, which makes 918000 + 3599 = 921599 seconds.
    const std::vector<Case> cases = {
        { "59 seconds", with([](auto& f) { f.duration = "00003B"; }), 59, "00:00:59", 15000, 5000 },
        { "59 minutes 59 seconds", with([](auto& f) { f.duration = "003B3B"; }), 3599, "00:59:59", 15000,
            5000 },
        { "255 hours", with([](auto& f) { f.duration = "FF3B3B"; }), 255 * 3600 + 3599, "255:59:59", 15000,
            5000 },
        { "charge 99 fen", with([](auto& f) { f.charge = "0063"; }), 300, "00:05:00", 9900, 5000 },
        { "charge 255.99", with([](auto& f) { f.charge = "FF63"; }), 300, "00:05:00", 2559900, 5000 },
        { "rate 99 fen", with([](auto& f) { f.rate = "0063"; }), 300, "00:05:00", 15000, 9900 },
        { "rate 255.99", with([](auto& f) { f.rate = "FF63"; }), 300, "00:05:00", 15000, 2559900 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearTables();
        handle(ticketLine(c.fields));
        EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM BadTicket"), 0);
        QSqlQuery q(m_dbs.bill());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT TimeLen, Inf, Total, Feeratio FROM Bill")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), c.TimeLen);
        EXPECT_EQ(q.value(1).toString(), QString::fromLatin1(c.Inf));
        EXPECT_EQ(q.value(2).toLongLong(), c.totalUnits);
        EXPECT_EQ(q.value(3).toLongLong(), c.rateUnits);
        // No second row: one line makes one ticket.
        EXPECT_FALSE(q.next());
    }
}

// The last field read ends at character 80: a line that holds it decodes
// whatever its length, a shorter one is kept as undecodable.
TEST_F(DecoderIntakeTest, EveryLineThatHoldsTheFieldsDecodes)
{
    // A rate of 02 and 05 means 2.05, stored as 20500. Its last digit is not zero, so a field read
    // at the wrong place shows in Feeratio.
    const QString full = ticketLine(with([](auto& f) { f.rate = "0205"; }));
    ASSERT_EQ(full.size(), kTicketLineLength);
    // The range runs past both limits: 78 and 79 are too short for the fields, 80 is the first
    // that holds them, and 89 and 90 are longer than a regular line.
    for (int length = 78; length <= 90; ++length) {
        SCOPED_TRACE(length);
        clearTables();
        // Shorter lines are cut from the right, longer ones padded with zeros, so the fields keep
        // their places in either case.
        const QString line = length <= full.size() ? full.left(length)
                                                   : full + QString(length - full.size(), QLatin1Char('0'));
        handle(line);
        const bool holdsTheFields = length >= 80;
        EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), holdsTheFields ? 1 : 0);
        EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM BadTicket"), holdsTheFields ? 0 : 1);
        EXPECT_EQ(m_sent.size(), 1) << "acknowledged either way";
        if (holdsTheFields) {
            EXPECT_EQ(m_dbs.count("SELECT Feeratio FROM Bill"), 20500);
            EXPECT_EQ(m_dbs.count("SELECT Total FROM Bill"), 15000);
        }
    }
}

// "CC65" alone: kept in BadTicket and acknowledged as it came, so the
// exchange stops repeating it; the serial of the last ticket is unchanged.
TEST_F(DecoderIntakeTest, ABareTicketHeaderIsKeptAndAcknowledged)
{
    const QString ticket = ticketLine(with([](auto& f) { f.serial = "3A"; }));
    // Passed in directly, since handle() would overwrite the serial 3A that the end of the test
    // relies on.
    m_intake->handleTicketLine(ticket);
    m_sent.clear();

    m_intake->handleTicketLine(QStringLiteral("CC65"));
    EXPECT_EQ(m_sent, QStringList { QStringLiteral("CC65") });
    m_intake->flushNoise();
    QSqlQuery q(m_dbs.bill());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT Line FROM BadTicket")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("CC65"));
    EXPECT_EQ(m_intake->LastTicketSerial(), QStringLiteral("3A"));

    m_sent.clear();
    // The bare header in between must not make the intake forget the ticket before it: the repeat
    // is acknowledged again under 3A, but Bill still holds one row.
    m_intake->handleTicketLine(ticket); // a repeat of the stored ticket
    EXPECT_EQ(m_sent, QStringList { QStringLiteral("CC653A") });
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 1);
}

} // namespace
