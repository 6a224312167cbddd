// The simulator's pieces on their own: the ticket line, line framing, the
// status lines and how set commands land in the exchange's tables.
#include "LineFramer.h"
#include "SimTestExchange.h"
#include "StatusLines.h"
#include "TicketFactory.h"

#include <gtest/gtest.h>

using namespace quorvel::sim;

namespace {

// Checks the simulator's building blocks without a link: plans turned into 88-character ticket
// lines, bytes cut into lines, status lines built from numbers, and set commands changing an
// exchange's tables. Three of the ticket tests start from the one plan built here, so a change to
// its values must be carried into the line written out by hand below. Framer and handler cases
// each get a fresh object, because both keep state between calls. The last test then sends several
// lines to one exchange, where the order matters.
TicketPlan sampleTicket()
{
    TicketPlan s;
    s.caller = QStringLiteral("8001");
    s.account = QStringLiteral("0080");
    // Holds both keys that are not digits, so line() has to translate them: * travels as B and #
    // as C.
    s.called = QStringLiteral("*12#");
    s.start = QDateTime(QDate(2024, 3, 6), QTime(14, 5, 9));
    s.durationSecs = 5405; // 01:30:05
    s.chargeFen = 150;
    s.rateFen = 30;
    s.callerPort = 1;
    s.trunk = 2;
    s.kind = TicketPlan::Outgoing;
    return s;
}

} // namespace

TEST(SimTicketLine, MatchesTheHandComputedLine)
{
    // Amounts and durations travel as two hex digits per byte, while date and time stay decimal:
    // 5405 seconds is 1 h 30 min 5 s, hence 01 1E 05, and 150 fen splits into 1 and 50, hence 01
    // 32. Short numbers are filled with F on the right: 8001 to eight characters, B12C to 24.
    const QString expected = QStringLiteral("CC65"
                                            "3C"
                                            "240306140509"
                                            "01"
                                            "02"
                                            "01"
                                            "8001FFFF"
                                            "00"
                                            "0080"
                                            "B12CFFFFFFFFFFFFFFFFFFFF"
                                            "01"
                                            "1E"
                                            "05"
                                            "0132"
                                            "0000"
                                            "001E"
                                            "005B"
                                            "0000");
    // Guards the literal itself: a miscounted filler would otherwise look like a wrong result from
    // line().
    ASSERT_EQ(expected.size(), 88);
    EXPECT_EQ(TicketFactory::line(sampleTicket(), QStringLiteral("3C")), expected);
}

TEST(SimTicketLine, FieldsSitWhereTheProgramReadsThem)
{
    TicketPlan s = sampleTicket();
    // A plan may have no account; the field then goes out as four fillers, FFFF.
    s.account.clear();
    s.called = QStringLiteral("98765432101");
    s.start = QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58));
    // The longest duration the three bytes can hold, FF 3B 3B; one second more would make 256
    // hours.
    s.durationSecs = 255 * 3600 + 59 * 60 + 59;
    // 25599 fen is 255 and 99, so FF 63, the top of the charge field. The rate of 5 fen shows the
    // low end, 00 05.
    s.chargeFen = 25599;
    s.rateFen = 5;
    const QString line = TicketFactory::line(s, QStringLiteral("FF"));
    ASSERT_EQ(line.size(), 88);
    struct Field {
        int pos; // 1-based
        int width;
        const char* text;
    };
    const std::vector<Field> fields = {
        { 1, 4, "CC65" },
        { 5, 2, "FF" },
        { 7, 2, "31" },
        { 9, 2, "12" },
        { 11, 2, "31" },
        { 13, 2, "23" },
        { 15, 2, "59" },
        { 17, 2, "58" },
        { 25, 8, "8001FFFF" },
        { 35, 4, "FFFF" },
        { 39, 24, "98765432101FFFFFFFFFFFFF" },
        { 63, 2, "FF" },
        { 65, 2, "3B" },
        { 67, 2, "3B" },
        { 69, 4, "FF63" },
        { 77, 4, "0005" },
    };
    // mid() counts from 0, so the 1-based position drops by one: position 69 with width 4 is
    // mid(68, 4).
    for (const Field& f : fields)
        EXPECT_EQ(line.mid(f.pos - 1, f.width), QLatin1String(f.text)) << "position " << f.pos;
}

TEST(SimTicketLine, RefusesWhatCannotTravel)
{
    struct Case {
        const char* what;
        std::function<void(TicketPlan&)> change;
    };
    // Several cases go just one step past a field's limit: nine digits for a caller of eight, 25
    // keys for 24, five account digits for four, and 256 hours or 256.00 for a byte that ends at
    // 255. An F inside the called number could not be told from filler.
    const std::vector<Case> cases = {
        { "caller with a letter", [](TicketPlan& s) { s.caller = QStringLiteral("80A1"); } },
        { "caller of nine digits", [](TicketPlan& s) { s.caller = QStringLiteral("123456789"); } },
        { "called of 25 keys", [](TicketPlan& s) { s.called = QString(25, QLatin1Char('1')); } },
        { "called with a letter", [](TicketPlan& s) { s.called = QStringLiteral("12F4"); } },
        { "account of five digits", [](TicketPlan& s) { s.account = QStringLiteral("12345"); } },
        { "year 1999", [](TicketPlan& s) { s.start = QDateTime(QDate(1999, 1, 1), QTime(0, 0)); } },
        { "256 hours", [](TicketPlan& s) { s.durationSecs = 256 * 3600; } },
        { "charge 256.00", [](TicketPlan& s) { s.chargeFen = 25600; } },
        { "negative rate", [](TicketPlan& s) { s.rateFen = -1; } },
    };
    // The unchanged plan must pass first; otherwise the refusals below could come from the sample
    // and not from the change.
    EXPECT_TRUE(TicketFactory::problem(sampleTicket()).isEmpty());
    for (const Case& c : cases) {
        // A new copy for each case keeps one case's change from causing the next case's refusal.
        TicketPlan s = sampleTicket();
        c.change(s);
        EXPECT_FALSE(TicketFactory::problem(s).isEmpty()) << c.what;
    }
}

TEST(SimTicketLine, MoneyAndSerials)
{
    // Text amounts come back in fen, with -1 for a refusal, so that 0 stays a valid amount. A
    // single decimal counts in tens of fen, 1.5 being 150. A third decimal is refused, and so is
    // 256, because the range ends at 255.99.
    const std::vector<std::pair<const char*, int>> money = {
        { "1.50", 150 },
        { "1.5", 150 },
        { "0.30", 30 },
        { "0", 0 },
        { "255.99", 25599 },
        { "256", -1 },
        { "1.234", -1 },
        { "-1", -1 },
        { "abc", -1 },
        { "", -1 },
    };
    for (const auto& [text, fen] : money)
        EXPECT_EQ(TicketFactory::parseMoney(QLatin1String(text)), fen) << text;

    // Serials count in hex, so 09 is followed by 0A and not by 10, and after FF they start again
    // at 00.
    EXPECT_EQ(TicketFactory::nextSerial(QStringLiteral("09")), QStringLiteral("0A"));
    EXPECT_EQ(TicketFactory::nextSerial(QStringLiteral("FF")), QStringLiteral("00"));
    EXPECT_FALSE(TicketFactory::isSerial(QStringLiteral("0g")));
}

TEST(SimTicketLine, ArgumentsOverrideTheRandomFields)
{
    // The fixed seed repeats the same random draws on each run; the checks below look only at
    // fields given as arguments.
    QRandomGenerator rng(7);
    TicketPlan s;
    QString error;
    ASSERT_TRUE(TicketFactory::fromArguments(
        { QStringLiteral("caller=8001"), QStringLiteral("called=9876543"),
            QStringLiteral("start=2024-03-06T14:05:09"), QStringLiteral("dur=5405"),
            QStringLiteral("rate=0.30"), QStringLiteral("charge=1.50"), QStringLiteral("acc=0080") },
        rng, QDateTime::currentDateTime(), { QStringLiteral("8000"), QStringLiteral("8001") }, &s, &error))
        << error.toStdString();
    const QString line = TicketFactory::line(s, QStringLiteral("00"));
    // Offsets count from 0 here: mid(6, 12) is positions 7 to 18.
    EXPECT_EQ(line.mid(6, 12), QStringLiteral("240306140509"));
    EXPECT_EQ(line.mid(24, 8), QStringLiteral("8001FFFF"));
    EXPECT_EQ(line.mid(34, 4), QStringLiteral("0080"));
    EXPECT_EQ(line.mid(62, 6), QStringLiteral("011E05"));
    EXPECT_EQ(line.mid(68, 4), QStringLiteral("0132"));
    EXPECT_EQ(line.mid(76, 4), QStringLiteral("001E"));

    // One bad argument at a time: a negative duration, a rate above 255.99, an unreadable date, an
    // unknown key, a missing equals sign and an empty value. A plan may lack an account, but acc=
    // with nothing after it is refused.
    for (const char* bad : { "dur=-5", "rate=300", "start=yesterday", "colour=red", "caller", "acc=" }) {
        // Emptied each round, so the message checked below comes from this call and not from an
        // earlier one.
        error.clear();
        EXPECT_FALSE(TicketFactory::fromArguments(
            { QLatin1String(bad) }, rng, QDateTime::currentDateTime(), {}, &s, &error))
            << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

TEST(SimLineFramer, CutsLinesAsTheLinkDoes)
{
    struct Case {
        const char* what;
        // Each entry stands for one read; the expected lines and the discarded count are totals
        // over all of a case's reads.
        std::vector<QByteArray> feeds;
        QStringList lines;
        int discarded;
    };
    // CR LF gives one line because the LF merely ends an empty one, which is dropped. In the last
    // case 300 characters come without CR: 257 are thrown away, the other 43 stay as the start of
    // a line, and the next read's CR ends it.
    const std::vector<Case> cases = {
        { "CR ends a line", { "CC0909\r" }, { "CC0909" }, 0 },
        { "LF and CR LF too", { "CC0909\nCC0907\r\n" }, { "CC0909", "CC0907" }, 0 },
        { "empty lines vanish", { "\r\r\n" }, {}, 0 },
        { "a line split over reads", { "CC09", "09\rCC", "0907\r" }, { "CC0909", "CC0907" }, 0 },
        { "256 characters still a line", { QByteArray(256, 'A') + '\r' }, { QString(256, QLatin1Char('A')) },
            0 },
        { "257 without CR thrown away, a fresh line after", { QByteArray(300, 'X'), "\rCC0909\r" },
            { QString(43, QLatin1Char('X')), "CC0909" }, 257 },
    };
    for (const Case& c : cases) {
        // One framer takes all reads of a case, since it must hold an unfinished line until its
        // end arrives: CC09, then 09 and CR, give CC0909.
        LineFramer framer;
        QStringList got;
        for (const QByteArray& f : c.feeds)
            got += framer.feed(f);
        EXPECT_EQ(got, c.lines) << c.what;
        EXPECT_EQ(framer.takeDiscarded(), c.discarded) << c.what;
    }
}

TEST(SimStatusLines, PortAndLampReports)
{
    const QString outgoing = StatusLines::portStatus(StatusLines::OutgoingCall, 1, 2, QStringLiteral("123"));
    EXPECT_EQ(outgoing,
        QStringLiteral("CC91"
                       "00"
                       "13"
                       "00"
                       "01"
                       "00"
                       "02"
                       "0000"
                       "123FFFFFFFFFFF"));
    // Positions the display reads: event 7-8, P1 11-12, P2 15-16, digits from 21.
    const QString incoming
        = StatusLines::portStatus(StatusLines::IncomingRinging, 15, 0xFF, QStringLiteral("*9#"));
    EXPECT_EQ(incoming.mid(6, 2), QStringLiteral("23"));
    EXPECT_EQ(incoming.mid(10, 2), QStringLiteral("0F"));
    EXPECT_EQ(incoming.mid(14, 2), QStringLiteral("FF"));
    // The digits fill 14 characters to the end of the line: B9C and eleven fillers.
    EXPECT_EQ(incoming.mid(20), QStringLiteral("B9CFFFFFFFFFFF"));
    EXPECT_EQ(StatusLines::channelStatus(7, true), QStringLiteral("CC920701"));
    EXPECT_EQ(StatusLines::channelStatus(0, false), QStringLiteral("CC920000"));
}

using quorvel::sim::test::TestExchange;

TEST(SimHandlers, AnswerEchoAndApply)
{
    struct Case {
        const char* line;
        QStringList replies;
    };
    // An empty list means no answer at all. The date line is two literals that the compiler joins
    // into CC120124030603, and 256100 would be hour 25, minute 61.
    const std::vector<Case> cases = {
        { "CC0909", { "CC0909" } }, { "CC0907", {} }, // keep the settings: carried out, not answered
        { "CC2200000A8123FFFF", { "CC2200000A8123FFFF" } }, { "CC421100030005", { "CC421100030005" } },
        { "CC650A", {} },   // an acknowledgement
        { "CC5103FF", {} }, // an extract of a list that is empty
        { "XYZ", {} },      // not a switch line
        { "CC1201240306"
          "03",
            { "CC120124030603" } },
        { "CC1202256100", {} }, // no such time
    };
    for (const Case& c : cases) {
        // A new exchange for each case, so that settings made by one line cannot affect the answer
        // to the next.
        TestExchange ctx;
        ctx.handle(QLatin1String(c.line));
        EXPECT_EQ(ctx.replies, c.replies) << c.line;
    }

    // The remaining steps share this exchange, as later checks rely on what earlier lines stored.
    TestExchange ctx;
    ctx.handle(QStringLiteral("CC2200000A8123FFFF"));
    // 0A in the line is index 10, and FFFF fills up the code 8123. Index 11 must keep its starting
    // code 8011, which shows that the neighbouring entry was left alone.
    EXPECT_EQ(ctx.store.extensionCode(10), QStringLiteral("8123"));
    EXPECT_EQ(ctx.store.extensionCode(11), QStringLiteral("8011"));
    ctx.handle(QStringLiteral("CC650A"));
    ctx.handle(QStringLiteral("CC650"));
    // CC650 carries one digit where a serial has two, so it adds nothing to the list.
    EXPECT_EQ(ctx.acks, QStringList { QStringLiteral("0A") });
    ctx.handle(QStringLiteral("CC120124030603"));
    ctx.handle(QStringLiteral("CC1202140509"));
    EXPECT_EQ(ctx.date, QDate(2024, 3, 6));
    EXPECT_EQ(ctx.time, QTime(14, 5, 9));
    ctx.handle(QStringLiteral("CC1202256100")); // no such time: the clock keeps its value
    EXPECT_EQ(ctx.time, QTime(14, 5, 9));

    // With echo off a set command is neither answered nor carried out: 9999 must not replace the
    // 8123 stored above.
    ctx.echo = false;
    ctx.replies.clear();
    ctx.handle(QStringLiteral("CC2200000A9999FFFF"));
    EXPECT_TRUE(ctx.replies.isEmpty());
    EXPECT_EQ(ctx.store.extensionCode(10), QStringLiteral("8123"));
}
