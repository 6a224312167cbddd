// Ticket intake: decoding and classification into Bill, repeats, restarts,
// undecodable lines and a ticket database that cannot be written.
#include "TicketTestSupport.h"

#include "ManualClock.h"
#include "WaitFor.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "grid/FlexGrid.h"
#include "monitor/TrafficWatch.h"
#include "tickets/TicketIntake.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace quorvel;
using quorvel::test::TicketDatabases;
using quorvel::test::TicketFields;
using quorvel::test::ticketLine;

namespace {

// Gives each test fresh ticket databases, a hand-set clock and an intake wired to recorders. A
// line passed to handleTicketLine shows its effects in four places: rows in bill.db,
// acknowledgements in m_sent and m_kinds, forwarded lines in m_forwarded, and rows of m_grid.
class IntakeTest : public ::testing::Test {
protected:
    // The prefixes overlap on purpose: 9876 extends 987, 123 extends 12, one has eleven digits and
    // one begins with a key letter. The last argument is the class expected in TShCls. The rows
    // are added before the intake is made.
    void SetUp() override
    {
        m_dbs.addDest(QStringLiteral("987"), QStringLiteral("九八七"), 3);
        m_dbs.addDest(QStringLiteral("9876"), QStringLiteral("九八七六"), 4);
        m_dbs.addDest(QStringLiteral("12345678901"), QStringLiteral("十一位字头"), 1);
        m_dbs.addDest(QStringLiteral("123"), QStringLiteral("一二三"), 2);
        m_dbs.addDest(QStringLiteral("B12"), QStringLiteral("特服"), 6);
        m_dbs.addDest(QStringLiteral("12"), QStringLiteral("一二"), 7);
        makeIntake();
    }

    // Stands for a program start, and called again for a restart over the same files. The
    // recorders and the grid are not cleared, so a test that compares exact acknowledgements after
    // a restart clears m_sent itself.
    void makeIntake()
    {
        // The old intake has to be gone before the new one is built. Assignment alone would
        // construct the new one first, and it would read the files before the old one had written
        // what it writes at close.
        m_intake.reset();
        m_intake = std::make_unique<TicketIntake>(m_dbs.bill(), m_dbs.switchDb(), m_settings, m_panes,
            m_clock, [this](const QString& c, TicketIntake::AckKind kind) {
                // Text and kind are appended together, so m_kinds[i] belongs to m_sent[i] as long
                // as a test clears both or neither.
                m_sent << c;
                m_kinds.push_back(kind);
            });
        m_intake->setForwardHook([this](const QString& l) { m_forwarded << l; });
        m_intake->setLatestTicketsGrid(&m_grid);
    }

    // Returns the single Bill row and fails the test when there is none or more than one. EXPECT
    // is used because ASSERT cannot return from a function with a result.
    QSqlRecord onlyBillRow()
    {
        QSqlQuery q(m_dbs.bill());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM Bill")));
        EXPECT_TRUE(q.next());
        // The record is copied out before the second next(), which moves the query off the row.
        QSqlRecord r = q.record();
        EXPECT_FALSE(q.next()) << "more than one Bill row";
        return r;
    }

    // Declaration order matters here. m_settings takes its path from m_dbs, so the databases come
    // first, and m_intake comes last so that it is destroyed while the databases, settings, panes,
    // clock and grid it was given still exist.
    TicketDatabases m_dbs;
    Settings m_settings { m_dbs.path() };
    StatusPanes m_panes;
    ManualClock m_clock;
    QStringList m_sent;
    std::vector<TicketIntake::AckKind> m_kinds; // of each acknowledgement in m_sent
    QStringList m_forwarded;
    FlexGrid m_grid { 1, 10 }; // the header row, as the traffic watch sets it up
    std::unique_ptr<TicketIntake> m_intake;
};

// One ticket and the Bill row it should produce. Texts are UTF-8. Amounts are whole units of a
// ten-thousandth, so 1.50 is 15000 and 0.50 is 5000.
struct StoredCase {
    const char* name;
    TicketFields fields;
    const char* Recver;
    const char* Dest;
    int TShCls;
    QVariant Acc; // null: no account
    int TimeLen;
    const char* Inf;
    qint64 totalUnits;
    qint64 rateUnits;
};

// Starts from the default ticket and changes only what a case is about. The std::function
// parameter fixes the argument type, which lets callers write short lambdas with auto&.
TicketFields with(std::function<void(TicketFields&)> change)
{
    TicketFields f;
    change(f);
    return f;
}

// A null that still has the type QString: isNull() is true, which the comparison below reads as an
// Acc column that must be NULL.
const QVariant kNoAccount { QMetaType::fromType<QString>() };

TEST_F(IntakeTest, StoresEachTicketWithTheDescribedValues)
{
    // Hex pairs are decoded one by one: duration 011E05 is 1 h, 30 min and 5 s, so 3600 + 1800 + 5
    // = 5405; rate 0205 is 2 and 5 hundredths, so 20500 units. For 123456789012345 the first ten
    // characters cannot match the eleven-digit prefix, and 123 then wins over 12. A number without
    // a prefix gets the default name and class 5.
    const std::vector<StoredCase> cases = {
        { "longest prefix 9876 beats 987", with([](auto& f) { f.called = "98765432101"; }), "98765432101",
            "九八七六", 4, kNoAccount, 300, "00:05:00", 15000, 5000 },
        { "only ten characters are tried", with([](auto& f) { f.called = "123456789012345"; }),
            "123456789012345", "一二三", 2, kNoAccount, 300, "00:05:00", 15000, 5000 },
        { "no prefix matches", with([](auto& f) { f.called = "5551234"; }), "5551234", "市话默认", 5,
            kNoAccount, 300, "00:05:00", 15000, 5000 },
        { "account FFFF stays empty", with([](auto& f) { f.account = "FFFF"; }), "5551234", "市话默认", 5,
            kNoAccount, 300, "00:05:00", 15000, 5000 },
        { "account 0080 is 128", with([](auto& f) { f.account = "0080"; }), "5551234", "市话默认", 5,
            QVariant(QStringLiteral("128")), 300, "00:05:00", 15000, 5000 },
        { "B12C is stored as 12 and classified with B12C", with([](auto& f) { f.called = "B12C"; }), "12",
            "特服", 6, kNoAccount, 300, "00:05:00", 15000, 5000 },
        { "only keys left gives a blank", with([](auto& f) { f.called = "BC"; }), " ", "市话默认", 5,
            kNoAccount, 300, "00:05:00", 15000, 5000 },
        { "duration 01 1E 05", with([](auto& f) { f.duration = "011E05"; }), "5551234", "市话默认", 5,
            kNoAccount, 5405, "01:30:05", 15000, 5000 },
        { "charge 0132 is 1.50, rate 0205 is 2.05", with([](auto& f) { f.rate = "0205"; }), "5551234",
            "市话默认", 5, kNoAccount, 300, "00:05:00", 15000, 20500 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // onlyBillRow accepts exactly one row, so the previous case's row has to go.
        TicketDatabases::exec(m_dbs.bill(), "DELETE FROM Bill");
        m_sent.clear();
        TicketFields f = c.fields;
        // Alternates between 01 and 02, so no case carries the serial of the ticket stored just
        // before it and could be taken for its repeat.
        f.serial = m_intake->LastTicketSerial() == QStringLiteral("01") ? QStringLiteral("02")
                                                                        : QStringLiteral("01");
        m_intake->handleTicketLine(ticketLine(f));

        const QSqlRecord r = onlyBillRow();
        EXPECT_EQ(r.value("Caller").toString(), QStringLiteral("8001"));
        EXPECT_EQ(r.value("Recver").toString(), QString::fromUtf8(c.Recver));
        EXPECT_EQ(r.value("Dest").toString(), QString::fromUtf8(c.Dest));
        EXPECT_EQ(r.value("TShCls").toInt(), c.TShCls);
        // Whether the column is NULL is compared first, since toString() gives an empty string for
        // NULL and would hide the difference between no account and an empty one.
        EXPECT_EQ(r.value("Acc").isNull(), c.Acc.isNull());
        if (!c.Acc.isNull()) {
            EXPECT_EQ(r.value("Acc").toString(), c.Acc.toString());
        }
        EXPECT_EQ(r.value("StartTime").toString(), QStringLiteral("2024-03-06 12:00:05"));
        EXPECT_EQ(r.value("TimeLen").toInt(), c.TimeLen);
        EXPECT_EQ(r.value("Inf").toString(), QString::fromUtf8(c.Inf));
        EXPECT_EQ(r.value("Total").toLongLong(), c.totalUnits);
        EXPECT_EQ(r.value("Feeratio").toLongLong(), c.rateUnits);
        EXPECT_EQ(r.value("Paid").toInt(), 0);
        EXPECT_EQ(m_sent, QStringList { QStringLiteral("CC65") + f.serial })
            << "acknowledged once, after storing";
    }
}

// The third line reuses serial 3A with another called number after 3B has come between. Six lines
// must therefore give six acknowledgements and six forwards but only three rows: repeats skip
// storing, never the answer to the exchange.
TEST_F(IntakeTest, RepeatedSerialIsAcknowledgedAndForwardedEachTimeButStoredOnce)
{
    const QString first = ticketLine(with([](auto& f) {
        f.serial = "3A";
        f.called = "111";
    }));
    const QString second = ticketLine(with([](auto& f) {
        f.serial = "3B";
        f.called = "222";
    }));
    const QString third = ticketLine(with([](auto& f) {
        f.serial = "3A";
        f.called = "333";
    }));
    for (const QString& line : { first, first, second, second, second, third })
        m_intake->handleTicketLine(line);

    EXPECT_EQ(m_dbs.recvers(), (QStringList { "111", "222", "333" }))
        << "a serial only repeats the ticket before it";
    EXPECT_EQ(m_sent, (QStringList { "CC653A", "CC653A", "CC653B", "CC653B", "CC653B", "CC653A" }));
    EXPECT_EQ(m_forwarded, (QStringList { first, first, second, second, second, third }));
    EXPECT_EQ(m_settings.read(key::LastTicketSerial), QStringLiteral("3A"))
        << "String slot 2 got the first serial of a ticket database that had none";
}

// TicketState in bill.db tells repeats; String slot 2 is written for the
// programs that read it when the state changes kind (the first serial of a
// ticket database without one), and at close, not at every ticket.
TEST_F(IntakeTest, StringSlot2GetsTheFirstSerialNotEveryOne)
{
    // The slot is emptied beforehand, so the 01 read back further down can only have been written
    // by this run.
    ASSERT_TRUE(m_settings.write(key::LastTicketSerial, QString()));
    // Only the serial differs between these three tickets; that alone makes them separate tickets.
    // Afterwards the slot still says 01 while TicketState has moved on to 03.
    for (const char* serial : { "01", "02", "03" })
        m_intake->handleTicketLine(ticketLine(with([&](auto& f) { f.serial = serial; })));
    EXPECT_EQ(m_intake->LastTicketSerial(), QStringLiteral("03"));
    EXPECT_EQ(m_settings.read(key::LastTicketSerial), QStringLiteral("01"));
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM TicketState WHERE CsIndex = 1 AND Value = '03'"), 1);

    // A new run over the same files tells the repeat by TicketState alone.
    makeIntake();
    // Drops the three acknowledgements of the first run, which makeIntake leaves in place.
    m_sent.clear();
    m_intake->handleTicketLine(ticketLine(with([](auto& f) { f.serial = "03"; })));
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 3);
    EXPECT_EQ(m_sent, QStringList { QStringLiteral("CC6503") });
}

// The last serial must be known as soon as the intake is built, before it has handled a line,
// because the first line after a restart may be the repeat of a ticket whose acknowledgement was
// lost.
TEST_F(IntakeTest, RestartRecognisesTheLastStoredSerial)
{
    const QString line = ticketLine(with([](auto& f) { f.serial = "07"; }));
    m_intake->handleTicketLine(line);
    ASSERT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 1);

    makeIntake(); // a new run over the same files
    EXPECT_EQ(m_intake->LastTicketSerial(), QStringLiteral("07"));
    m_sent.clear();
    m_intake->handleTicketLine(line);
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 1);
    EXPECT_EQ(m_sent, QStringList { QStringLiteral("CC6507") });
}

// Only the serial stored in the same bill.db as the tickets tells a repeat.
// String slot 2 outlives a bill.db restored from a backup or replaced by a
// new one; a new ticket that happens to carry the serial it names must be
// stored, not acknowledged and dropped.
TEST_F(IntakeTest, SerialInStringSlot2AloneIsNoRepeat)
{
    struct Case {
        const char* name;
        bool billHoldsTickets; // restored copy with old tickets, or a new empty file
    };
    // Both cases leave TicketState and RecentTicket empty and the slot at C1. They differ in
    // whether Bill has rows, so old tickets without a stored serial must not make the intake fall
    // back on the slot.
    for (const Case c : { Case { "restored bill.db", true }, Case { "new bill.db", false } }) {
        SCOPED_TRACE(c.name);
        TicketDatabases::exec(m_dbs.bill(), "DELETE FROM Bill");
        if (c.billHoldsTickets)
            TicketDatabases::exec(m_dbs.bill(),
                "INSERT INTO Bill (Caller, Recver, StartTime) VALUES ('8001', 'old', '2024-01-01 08:00:00')");
        TicketDatabases::exec(m_dbs.bill(), "DELETE FROM TicketState");
        TicketDatabases::exec(m_dbs.bill(), "DELETE FROM RecentTicket");
        // Written before makeIntake, since the new intake takes up its last serial when it is
        // built; the empty LastTicketSerial below shows that it did not come from here.
        ASSERT_TRUE(m_settings.write(key::LastTicketSerial, QStringLiteral("C1")));
        makeIntake();
        EXPECT_EQ(m_intake->LastTicketSerial(), QString());

        m_sent.clear();
        const QString line = ticketLine(with([](auto& f) {
            f.serial = "C1";
            f.called = "4321";
        }));
        m_intake->handleTicketLine(line);
        // Counts only rows with the new number, because the restored case also has the row 'old'.
        EXPECT_EQ(m_dbs.recvers().filter(QStringLiteral("4321")).size(), 1) << "the new ticket is stored";
        EXPECT_EQ(m_sent, QStringList { QStringLiteral("CC65C1") });
        EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM TicketState WHERE CsIndex = 1 AND Value = 'C1'"), 1);
        EXPECT_EQ(m_settings.read(key::LastTicketSerial), QStringLiteral("C1"))
            << "the slot is still written";

        // Its repeat now is one.
        m_intake->handleTicketLine(line);
        EXPECT_EQ(m_dbs.recvers().filter(QStringLiteral("4321")).size(), 1);
    }
}

// --- repeats, whatever comes between ------------------------------------

// A line of the case table: a ticket line, or a restart of the program.
const QString kRestart = QStringLiteral("<restart>");

// Everything but serial and called number keeps its default, so equal arguments give an identical
// line. The repeat cases depend on that, as a repeat is told by content as well as serial.
QString ticketOf(const char* serial, const char* called)
{
    return ticketLine(with([&](auto& f) {
        f.serial = serial;
        f.called = called;
    }));
}

// The exchange's own ticket, its repeat, and what may come between.
const QString kTicket = ticketOf("3A", "111");
// A different, valid ticket: it is stored and becomes the last serial, so a later kTicket can no
// longer be recognised by the last serial alone.
const QString kOther = ticketOf("3B", "222");
const QString kReused = ticketOf("3A", "333"); // the serial of kTicket, 256 tickets later
// Has a readable serial but a date that cannot exist. It is acknowledged with 3C and kept as a bad
// line, and it must not push kTicket out of the repeat check.
const QString kImpossible = ticketLine(with([](auto& f) {
    f.serial = "3C";
    f.start = "241306120005"; // month 13
}));
// Overwrites the two serial characters after CC65 and leaves the rest of the ticket intact, so
// only the serial makes it noise. It is built from kTicket and must stay below it: constants at
// namespace scope are initialised in the order they are defined.
const QString kNoise = QString(kTicket).replace(4, 2, QStringLiteral("ZZ")); // "CC65ZZ…"
const QString kBare = QStringLiteral("CC65");

// A sequence of lines and the Bill rows it must leave. The number of acknowledgements is not
// listed, because it has to equal the number of lines without the restarts.
struct RepeatCase {
    const char* name;
    QStringList lines;     // kRestart: a new intake over the same files
    QStringList billed;    // Recver of every Bill row afterwards
    bool upgraded = false; // bill.db came from before the repeat window, last serial 3A
};

TEST_F(IntakeTest, ARepeatOfARecentTicketIsNeverStoredAgainWhateverCameBetween)
{
    // In the last upgraded case, 222 is stored first and ends the special treatment of serial 3A,
    // so kReused is stored as 333. After the restart the same line is found in the window with its
    // content and is not stored again.
    const std::vector<RepeatCase> cases = {
        { "straight after it", { kTicket, kTicket }, { "111" } },
        { "after a noise line", { kTicket, kNoise, kTicket }, { "111" } },
        { "after a bare CC65", { kTicket, kBare, kTicket }, { "111" } },
        { "after an impossible ticket", { kTicket, kImpossible, kTicket }, { "111" } },
        { "after a ticket with another serial", { kTicket, kOther, kTicket }, { "111", "222" } },
        { "after all of them, twice",
            { kTicket, kNoise, kImpossible, kOther, kBare, kTicket, kOther, kNoise, kTicket },
            { "111", "222" } },
        { "after a restart", { kTicket, kRestart, kTicket }, { "111" } },
        { "after a noise line and a restart", { kTicket, kNoise, kRestart, kTicket }, { "111" } },
        { "after an impossible ticket and a restart", { kTicket, kImpossible, kRestart, kNoise, kTicket },
            { "111" } },
        { "after another ticket and a restart", { kTicket, kOther, kRestart, kTicket, kOther },
            { "111", "222" } },
        { "a reused serial with other content is a new ticket", { kTicket, kOther, kReused, kTicket },
            { "111", "222", "333" } },
        { "a reused serial after a restart", { kTicket, kOther, kRestart, kReused },
            { "111", "222", "333" } },
        // A bill.db from before the window knows its last serial only: a line
        // of that serial is its repeat until the next ticket is stored.
        { "upgraded: the last serial repeats", { kReused, kNoise, kImpossible, kReused }, {}, true },
        { "upgraded: the last serial repeats after a restart", { kRestart, kReused }, {}, true },
        { "upgraded: after the next ticket the serial is new again", { kOther, kReused, kRestart, kReused },
            { "222", "333" }, true },
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the same few tickets, so an entry left in the window or a last serial
        // from the case before would turn a first arrival into a repeat.
        for (const char* table : { "Bill", "BadTicket", "RecentTicket", "TicketState" })
            TicketDatabases::exec(
                m_dbs.bill(), QStringLiteral("DELETE FROM %1").arg(table).toUtf8().constData());
        if (c.upgraded) {
            // An upgraded file is imitated by a last serial of 3A and a window entry whose Content
            // is NULL. The content is unknown, so any line with that serial counts as its repeat,
            // even kReused with number 333.
            TicketDatabases::exec(m_dbs.bill(), "INSERT INTO TicketState (CsIndex, Value) VALUES (1, '3A')");
            TicketDatabases::exec(
                m_dbs.bill(), "INSERT INTO RecentTicket (Serial, Content) VALUES ('3A', NULL)");
        }
        // Built after the tables are prepared, because the intake takes its last serial and window
        // from them at construction.
        makeIntake();
        m_sent.clear();
        m_kinds.clear();
        int lines = 0;
        for (const QString& line : c.lines) {
            if (line == kRestart) {
                makeIntake();
                continue;
            }
            // Restarts are skipped above, so this counts exactly the lines that need an
            // acknowledgement.
            ++lines;
            m_intake->handleTicketLine(line);
        }
        // Noise waits in memory until it is written. Flushing it first lets the BadTicket check
        // below see all lines of the case.
        m_intake->flushNoise();
        EXPECT_EQ(m_dbs.recvers(), c.billed);
        ASSERT_EQ(m_sent.size(), lines) << "every line acknowledged";
        // Acknowledgements of 3A and 3B must have the kind Ticket even when the line was a repeat
        // that stored nothing. Those for noise, the bare line and 3C are left out of this check.
        for (int i = 0; i < lines; ++i) {
            if (m_sent[i] == QStringLiteral("CC653A") || m_sent[i] == QStringLiteral("CC653B")) {
                EXPECT_EQ(m_kinds[size_t(i)], TicketIntake::AckKind::Ticket) << "ahead of every other line";
            }
        }
        EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM BadTicket WHERE Line LIKE 'CC653A%'"), 0)
            << "a ticket's repeat is no bad line";
    }
}

// Exercises the window at its limits: a full run of the 256 two-digit hex serials, their reuse
// with other content, and then enough tickets to push the oldest out.
TEST_F(IntakeTest, TheWindowHoldsTheLastTicketsAcrossARestartAndWraps)
{
    // The called number carries both index and round: ticket 7 is 90070 in round 0 and 90071 in
    // round 1. Both have serial 07, so only the content tells them apart.
    const auto ticket = [](int i, int round) {
        return ticketLine(with([&](auto& f) {
            f.serial = QString::asprintf("%02X", i);
            f.called = QString::asprintf("9%03d%d", i, round);
        }));
    };
    for (int i = 0; i < 256; ++i)
        m_intake->handleTicketLine(ticket(i, 0));
    ASSERT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 256);

    // The first and the last again, before and after a restart: repeats.
    m_intake->handleTicketLine(ticket(0, 0));
    // The restart falls between the two repeats, so the first is answered from memory and the
    // others from what was read back from RecentTicket.
    makeIntake();
    m_intake->handleTicketLine(ticket(255, 0));
    m_intake->handleTicketLine(ticket(0, 0));
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 256);

    // The exchange's serials wrap: the next tickets reuse them with other
    // content and are stored; the earlier ones stay repeats while they are in
    // the window.
    for (int i = 0; i < 256; ++i)
        m_intake->handleTicketLine(ticket(i, 1));
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 512);
    // Both tickets with serial 07 are in the window at once, and each has to be matched to its own
    // content.
    m_intake->handleTicketLine(ticket(7, 0));
    m_intake->handleTicketLine(ticket(7, 1));
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 512);
    // count() returns the first value of the query, here a Bill ID and not a number of rows. Round
    // 0 took IDs 1 to 256, and ticket 7 is the eighth of round 1, which gives 264. Repeats use up
    // no ID.
    EXPECT_EQ(m_dbs.count("SELECT BillID FROM RecentTicket WHERE Serial = '07' AND Content LIKE '%90071F%'"),
        256 + 8)
        << "the window names the Bill row of each ticket it holds";

    // It keeps the newest RepeatFilter::kWindow, in the file as in memory.
    const int rounds = RepeatFilter::kWindow / 256;
    // If kWindow is n times 256, rounds 0 to n are stored, which is n + 1 sets in Bill, while the
    // window keeps rounds 1 to n. That makes ticket(0, 1) the oldest entry, provided kWindow is a
    // multiple of 256.
    for (int round = 2; round <= rounds; ++round)
        for (int i = 0; i < 256; ++i)
            m_intake->handleTicketLine(ticket(i, round));
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM RecentTicket"), RepeatFilter::kWindow);
    // Reloads the window from the file, so that the repeats of its oldest and newest entry check
    // the table and not the copy in memory.
    makeIntake();
    m_intake->handleTicketLine(ticket(0, 1)); // the oldest in the window
    m_intake->handleTicketLine(ticket(255, rounds));
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 256 * (rounds + 1));
}

// The window is written with the ticket, in its transaction: a ticket that
// could not be stored leaves no entry, and so its next repeat is stored.
TEST_F(IntakeTest, ATicketNotStoredLeavesNoEntryInTheWindow)
{
    // The trigger aborts the insert into RecentTicket, so the ticket's other writes have to be
    // rolled back with it. Without an acknowledgement the exchange sends the ticket again.
    TicketDatabases::exec(m_dbs.bill(),
        "CREATE TRIGGER refuse BEFORE INSERT ON RecentTicket BEGIN SELECT RAISE(ABORT, 'window refused'); "
        "END");
    m_intake->handleTicketLine(kTicket);
    EXPECT_TRUE(m_sent.isEmpty());
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 0) << "no Bill row without its window entry";
    TicketDatabases::exec(m_dbs.bill(), "DROP TRIGGER refuse");
    // The first of these stores the ticket and the second is its repeat, which gives one row and
    // two acknowledgements. Had the refused attempt been remembered in memory, the first would
    // have been acknowledged without a row.
    m_intake->handleTicketLine(kTicket);
    m_intake->handleTicketLine(kTicket);
    EXPECT_EQ(m_dbs.recvers(), QStringList { "111" });
    EXPECT_EQ(m_sent, (QStringList { "CC653A", "CC653A" }));
}

// --- noise ---------------------------------------------------------------

TEST_F(IntakeTest, NoiseIsAcknowledgedAsItCameAndKeptOncePerDistinctLine)
{
    m_clock.setNow(QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0)));
    // One real ticket comes first, so that the end of the test can show that noise does not
    // replace the last serial 3A.
    m_intake->handleTicketLine(kTicket);
    // The escape \x01 ends before the x, which is no hex digit, so the serial position holds a
    // control character followed by x.
    const QString otherNoise = QStringLiteral("CC65\x01x garbage");
    m_sent.clear();
    m_kinds.clear();
    // kNoise comes 500 times and otherNoise at i = 0, 100, 200, 300 and 400, so 505 lines are
    // acknowledged but only two distinct ones wait.
    for (int i = 0; i < 500; ++i) {
        // Only the last round gets the later time, which separates the first arrival at 08:30:00
        // from the last one at 08:30:09.
        if (i == 499)
            m_clock.setNow(QDateTime(QDate(2024, 5, 1), QTime(8, 30, 9)));
        m_intake->handleTicketLine(kNoise);
        if (i % 100 == 0)
            m_intake->handleTicketLine(otherNoise);
    }
    EXPECT_EQ(m_intake->noiseWaiting(), 2);
    EXPECT_EQ(m_sent.size(), 505);
    EXPECT_EQ(m_sent.filter(QStringLiteral("CC65ZZ")).size(), 500) << "acknowledged as it came";
    EXPECT_EQ(m_sent.filter(QStringLiteral("CC65\x01x")).size(), 5);
    EXPECT_TRUE(std::all_of(
        m_kinds.begin(), m_kinds.end(), [](auto k) { return k == TicketIntake::AckKind::Noise; }));

    // Written in one go, and counted on the same row when it comes again,
    // also after a restart.
    QSignalSpy kept(m_intake.get(), &TicketIntake::badTicketKept);
    // badTicketKept is emitted once per distinct line written, not once per arrival: two signals
    // for 505 lines.
    m_intake->flushNoise();
    EXPECT_EQ(kept.count(), 2);
    EXPECT_EQ(m_intake->noiseWaiting(), 0);
    // This line is still waiting when makeIntake destroys the intake, so it must be written at
    // that point. The count of 502 is 500 flushed earlier, this one, and one more from the new
    // run.
    m_intake->handleTicketLine(kNoise);
    makeIntake();
    m_intake->handleTicketLine(kNoise);
    m_intake->flushNoise();
    QSqlQuery q(m_dbs.bill());
    ASSERT_TRUE(q.exec(
        QStringLiteral("SELECT Line, Count, ReceivedAt, LastReceivedAt, Reason FROM BadTicket ORDER BY ID")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), kNoise);
    EXPECT_EQ(q.value(1).toInt(), 502);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("2024-05-01 08:30:00"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("2024-05-01 08:30:09"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("serial \"ZZ\" is not two hex digits"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), otherNoise);
    EXPECT_EQ(q.value(1).toInt(), 5);
    EXPECT_FALSE(q.next());

    // Noise carries no serial of the exchange: the last serial stays.
    EXPECT_EQ(m_intake->LastTicketSerial(), QStringLiteral("3A"));
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM TicketState WHERE Value = '3A'"), 1);
}

TEST_F(IntakeTest, NoiseWaitsWhileTheDatabaseRefusesAndIsKeptOnceItTakesWritesAgain)
{
    // The intake works on this same connection, so query_only makes its own writes fail while
    // reads go on.
    TicketDatabases::exec(m_dbs.bill(), "PRAGMA query_only=1");
    for (int i = 0; i < 3; ++i)
        m_intake->handleTicketLine(kNoise);
    // The failed write must put nothing aside: the one distinct line stays waiting together with
    // its count of three.
    m_intake->flushNoise();
    EXPECT_EQ(m_intake->noiseWaiting(), 1);
    EXPECT_EQ(m_sent.size(), 3) << "noise is acknowledged whether it is written or not";
    EXPECT_FALSE(m_intake->storeFailing()) << "tickets are not what failed";

    TicketDatabases::exec(m_dbs.bill(), "PRAGMA query_only=0");
    // No flushNoise follows, as the waiting noise has to be written without being asked. The row
    // then counts 4: three arrivals during the refusal and this one.
    m_intake->handleTicketLine(kNoise);
    // Written by itself, a moment after.
    ASSERT_TRUE(quorvel::test::waitFor([&] { return m_intake->noiseWaiting() == 0; }));
    EXPECT_EQ(m_dbs.count("SELECT Count FROM BadTicket"), 4);
}

// Each line has a good serial but one field that does not decode. It is acknowledged with that
// serial, because repeating it could not make it readable, and the raw line is kept with a reason.
// No flush is needed here: unlike noise, such a line is in the table as soon as it is handled.
TEST_F(IntakeTest, UndecodableLineIsKeptRawAndAcknowledged)
{
    struct Case {
        const char* name;
        QString line;
        const char* serial;
    };
    const std::vector<Case> cases = {
        { "month 13", ticketLine(with([](auto& f) {
             f.serial = "11";
             f.start = "241306120005";
         })),
            "11" },
        { "31 February", ticketLine(with([](auto& f) {
             f.serial = "12";
             f.start = "240231120005";
         })),
            "12" },
        { "hour 24", ticketLine(with([](auto& f) {
             f.serial = "13";
             f.start = "240306240005";
         })),
            "13" },
        { "letters in the date", ticketLine(with([](auto& f) {
             f.serial = "14";
             f.start = "24A306120005";
         })),
            "14" },
        { "duration not hex", ticketLine(with([](auto& f) {
             f.serial = "15";
             f.duration = "000G05";
         })),
            "15" },
        { "charge not hex", ticketLine(with([](auto& f) {
             f.serial = "16";
             f.charge = "01X2";
         })),
            "16" },
        { "account not hex", ticketLine(with([](auto& f) {
             f.serial = "17";
             f.account = "00Z0";
         })),
            "17" },
        { "line cut short", ticketLine(with([](auto& f) { f.serial = "18"; })).left(60), "18" },
    };
    m_clock.setNow(QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // count() reads the first row only, so the row of the case before must not be there.
        TicketDatabases::exec(m_dbs.bill(), "DELETE FROM BadTicket");
        m_sent.clear();
        m_intake->handleTicketLine(c.line);
        m_intake->handleTicketLine(c.line); // the exchange repeats it when the acknowledgement is lost

        QSqlQuery q(m_dbs.bill());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT ReceivedAt, Line, Reason FROM BadTicket")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("2024-05-01 08:30:00"));
        EXPECT_EQ(q.value(1).toString(), c.line);
        EXPECT_FALSE(q.value(2).toString().isEmpty());
        EXPECT_FALSE(q.next()) << "kept once";
        EXPECT_EQ(m_dbs.count("SELECT Count FROM BadTicket"), 2) << "and counted twice";
        const QString ack = QStringLiteral("CC65") + QString::fromLatin1(c.serial);
        EXPECT_EQ(m_sent, (QStringList { ack, ack }));
        EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 0);
        EXPECT_FALSE(m_intake->storeFailing());
    }
    // The next good ticket is stored normally.
    m_intake->handleTicketLine(ticketLine(with([](auto& f) { f.serial = "19"; })));
    // Bill is not cleared in this test, so the single row also shows that none of the eight bad
    // lines got in.
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), 1);
}

// With no serial to echo, the acknowledgement is the bare CC65. Such a line counts as noise, hence
// the flush before the table is read.
TEST_F(IntakeTest, LineWithoutSerialIsKeptAndAcknowledgedAsItCame)
{
    m_intake->handleTicketLine(QStringLiteral("CC65"));
    EXPECT_EQ(m_sent, QStringList { QStringLiteral("CC65") });
    m_intake->flushNoise();
    EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM BadTicket"), 1);
}

TEST_F(IntakeTest, LatestTicketsGridShowsTheNewestHundred)
{
    // The spies are set up before the first ticket, so they cover the filling of the grid as well
    // as the removal of its oldest row.
    QSignalSpy resets(&m_grid, &FlexGrid::reset);
    QSignalSpy removed(&m_grid, &FlexGrid::rowsRemoved);
    // Serials run from 00 to 99 and then start again, so ticket 100 has serial 00 like ticket 0.
    // Its number 9876100 differs, which makes it a new ticket.
    const auto line = [](int i) {
        return ticketLine(with([&](auto& f) {
            f.serial = QString::asprintf("%02d", i % 100);
            f.called = QStringLiteral("9876") + QString::number(i);
            f.duration = QStringLiteral("011E05");
        }));
    };
    for (int i = 0; i < 101; ++i)
        m_intake->handleTicketLine(line(i));
    ASSERT_EQ(m_grid.rows(), 101) << "the header and at most 100 tickets";
    const QStringList newest = m_grid.rowTexts(1);
    const QStringList expected = { QStringLiteral("101"), "8001", "9876100", "九八七六",
        // Whatever the locale.
        QStringLiteral("2024-03-06 12:00:05"), "01:30:05", "1.50", "0.00", "1.50", "0.50" };
    EXPECT_EQ(newest, expected);
    // New tickets go in at row 1, so with 101 stored, row n shows ID 102 - n: row 2 shows 100, row
    // 100 shows 2, and ID 1 has left.
    EXPECT_EQ(m_grid.text(2, 0), QStringLiteral("100"));
    EXPECT_EQ(m_grid.text(100, 0), QStringLiteral("2")) << "the oldest ticket left the grid";
    // Row by row, never a reset: a view keeps the operator's place and selection.
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(removed.count(), 1);
    // 100 is the index of the last row when the header and 100 tickets are present, so the oldest
    // ticket is the one taken out.
    EXPECT_EQ(removed.first().at(0).toInt(), 100);

    // Repeats and tickets that are not stored are not shown.
    m_intake->handleTicketLine(line(100));
    m_intake->handleTicketLine(ticketLine(with([](auto& f) {
        f.serial = "01";
        f.start = "241306120005";
    })));
    EXPECT_EQ(m_grid.text(1, 0), QStringLiteral("101"));
}

// The newest-tickets grid as the traffic watch lays it out: tickets go in
// under its header, and its "清除话单显示" takes it back to the header alone.
TEST_F(IntakeTest, TheWatchsNewestTicketsGridClearsToItsHeaderAndFillsAgain)
{
    TrafficWatch watch;
    // From here the tickets go into the watch's own grid instead of m_grid; the test reads the
    // same object through a const reference.
    m_intake->setLatestTicketsGrid(&watch.latestTickets());
    const FlexGrid& grid = watch.latestTickets();
    for (int i = 0; i < 3; ++i)
        m_intake->handleTicketLine(
            ticketLine(with([&](auto& f) { f.serial = QString::asprintf("%02d", i); })));
    ASSERT_EQ(grid.rows(), 4);
    EXPECT_EQ(grid.text(1, 0), QStringLiteral("3"));

    watch.clearLatestTickets();
    EXPECT_EQ(grid.rows(), 1);
    EXPECT_EQ(grid.text(0, 0), QStringLiteral("流水号")) << "the header stays";
    // Clearing touches only the display, so the next ticket continues with Bill ID 4 although it
    // is the first row under the header.
    m_intake->handleTicketLine(ticketLine(with([](auto& f) { f.serial = "A1"; })));
    ASSERT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.text(1, 0), QStringLiteral("4"));
    EXPECT_EQ(grid.text(0, 0), QStringLiteral("流水号"));
}

// The called number 98765 first matches 9876. After a longer prefix is added it must match that
// one, so the running intake may not go on using destinations it read earlier.
TEST_F(IntakeTest, AChangeOfDestIsSeenByTheNextTicket)
{
    // Reads the Dest of the newest row by highest ID, and gives an empty string when the query
    // fails or finds nothing, which then fails the comparison.
    auto dest = [&] {
        QSqlQuery q(m_dbs.bill());
        return q.exec(QStringLiteral("SELECT Dest FROM Bill ORDER BY ID DESC LIMIT 1")) && q.next()
            ? q.value(0).toString()
            : QString();
    };
    m_intake->handleTicketLine(ticketLine(with([](auto& f) {
        f.serial = "10";
        f.called = "98765";
    })));
    EXPECT_EQ(dest(), QStringLiteral("九八七六"));
    {
        // The rate and destination tables are written through another connection.
        QSqlDatabase other
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("intake-dest"));
        other.setDatabaseName(m_dbs.path() + QStringLiteral("/Switch.db"));
        ASSERT_TRUE(other.open());
        TicketDatabases::exec(other, "INSERT INTO Dest VALUES ('98765', '新地名', 1)");
        other.close();
    }
    // Stands outside the block because the QSqlDatabase copy must be destroyed first; Qt warns
    // that a connection is still in use if one is left.
    QSqlDatabase::removeDatabase(QStringLiteral("intake-dest"));
    m_intake->handleTicketLine(ticketLine(with([](auto& f) {
        f.serial = "11";
        f.called = "98765";
    })));
    EXPECT_EQ(dest(), QStringLiteral("新地名"));
}

// Ways the ticket database (or the destination table) stops taking tickets,
// and how each cause goes away again.
struct FailureCause {
    const char* name;
    std::function<void(TicketDatabases&)> block;
    std::function<void(TicketDatabases&)> release;
};

TEST_F(IntakeTest, UnwritableDatabaseAcknowledgesNothingAndLosesNothing)
{
    // A second connection (another program, a backup copy) holding the write lock.
    auto locker = std::make_shared<std::unique_ptr<TicketDatabases>>();
    // Both lock lambdas are copied into std::function, so they share one slot through a
    // shared_ptr: block puts the second connection there and release finds it again. A unique_ptr
    // captured directly could not be copied.
    const std::vector<FailureCause> causes = {
        { "bill.db locked by another connection",
            [locker](TicketDatabases& dbs) {
                *locker = std::make_unique<TicketDatabases>(dbs.path());
                // EXCLUSIVE takes the lock at once, whereas a plain BEGIN would wait for the first
                // statement that needs it.
                TicketDatabases::exec((*locker)->bill(), "BEGIN EXCLUSIVE");
            },
            [locker](TicketDatabases&) {
                TicketDatabases::exec((*locker)->bill(), "ROLLBACK");
                locker->reset();
            } },
        { "bill.db read-only",
            [](TicketDatabases& dbs) { TicketDatabases::exec(dbs.bill(), "PRAGMA query_only=1"); },
            [](TicketDatabases& dbs) { TicketDatabases::exec(dbs.bill(), "PRAGMA query_only=0"); } },
        { "the serial cannot be written after the Bill row",
            [](TicketDatabases& dbs) {
                // With TicketState gone the serial cannot be saved, so the Bill row has to be
                // undone too. Otherwise the next repeat would add a second row.
                TicketDatabases::exec(dbs.bill(), "ALTER TABLE TicketState RENAME TO TicketStateAway");
            },
            [](TicketDatabases& dbs) {
                TicketDatabases::exec(dbs.bill(), "ALTER TABLE TicketStateAway RENAME TO TicketState");
            } },
        { "Dest table missing",
            [](TicketDatabases& dbs) {
                // A missing table must not be read as "no prefix matches": the ticket would be
                // stored with the default name and class, and its real destination would be lost.
                TicketDatabases::exec(dbs.switchDb(), "ALTER TABLE Dest RENAME TO DestAway");
            },
            [](TicketDatabases& dbs) {
                TicketDatabases::exec(dbs.switchDb(), "ALTER TABLE DestAway RENAME TO Dest");
            } },
    };
    int n = 0;
    for (const auto& cause : causes) {
        SCOPED_TRACE(cause.name);
        // Each cause gets three serials of its own: 03, 04 and 05 for the first, 06, 07 and 08 for
        // the second. n is raised only here, so this line must stay ahead of the two below.
        const QString before = QString::asprintf("%02d", ++n * 3);
        const QString blocked = QString::asprintf("%02d", n * 3 + 1);
        const QString after = QString::asprintf("%02d", n * 3 + 2);
        const auto line = [](const QString& serial) {
            return ticketLine(with([&](auto& f) {
                f.serial = serial;
                // The serial is part of the called number, so the blocked ticket can be found in
                // Bill by a number no other ticket has, such as 987604.
                f.called = "9876" + serial;
            }));
        };
        m_intake->handleTicketLine(line(before));
        const qint64 stored = m_dbs.count("SELECT COUNT(*) FROM Bill");
        m_sent.clear();

        cause.block(m_dbs);
        for (int repeat = 0; repeat < 3; ++repeat) // the exchange repeats every 2 s
            m_intake->handleTicketLine(line(blocked));
        EXPECT_TRUE(m_sent.isEmpty()) << "nothing acknowledged while the ticket is not stored";
        EXPECT_TRUE(m_intake->storeFailing());
        EXPECT_TRUE(m_panes.text(StatusPanes::Idle).startsWith(QStringLiteral("话单保存失败：")))
            << m_panes.text(StatusPanes::Idle).toStdString();
        // The last serial must not advance for a ticket that was refused, or its next repeat would
        // be acknowledged and never stored.
        EXPECT_EQ(m_intake->LastTicketSerial(), before);

        cause.release(m_dbs);
        m_intake->handleTicketLine(line(blocked)); // the next repeat
        m_intake->handleTicketLine(line(blocked)); // and one more, after the acknowledgement was lost
        m_intake->handleTicketLine(line(after));
        // The first line after the release stores the ticket, the second is recognised as its
        // repeat, and the third is new. Three acknowledgements therefore go with two new rows.
        EXPECT_EQ(m_sent, (QStringList { "CC65" + blocked, "CC65" + blocked, "CC65" + after }));
        EXPECT_EQ(m_dbs.count("SELECT COUNT(*) FROM Bill"), stored + 2);
        EXPECT_EQ(m_dbs.recvers().filter("9876" + blocked).size(), 1) << "the blocked ticket arrives once";
        EXPECT_FALSE(m_intake->storeFailing());
        // Storing again also clears the failure text from the pane, without a restart or any other
        // call.
        EXPECT_EQ(m_panes.text(StatusPanes::Idle), QStringLiteral("就绪"));
    }
}

} // namespace
