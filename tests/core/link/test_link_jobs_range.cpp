// Range reads of many ports, cut into requests whose answers fit on a line,
// against an exchange in memory that answers every request by rule (and
// loses or splits answers when told to).
#include "JobRig.h"
#include "app/Conversions.h"
#include "link/RangeRead.h"

#include <map>
#include <set>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The exchange's value of a port (and slot) for an item of this width:
// different for every port and slot.
QString valueOf(int port, const QString& slot, int width)
{
    QString v = QStringLiteral("%1").arg((port * 37 + slot.toInt() * 11) % 256, 2, 16, QLatin1Char('0'));
    if (width >= 6)
        v = WordToHex(port) + v;
    while (v.size() < width)
        v += QChar(char16_t(u'A' + (port + v.size()) % 6));
    return v.left(width).toUpper();
}

// How the exchange in memory treats the answers.
struct Answering {
    QStringList slots {};
    std::set<std::pair<int, int>> lose {}; // (chunk's first index, request number) whose answer is lost
    std::set<int> neverAnswer {};          // chunks' first indexes never answered
    QString loseSlot {};                   // the slot lost from the first answer of one chunk,
    int loseSlotOf = -1;                   // this one
    bool inTwoPieces = false;              // each answer arrives in two reads, 60 ms apart
};

JobsTest::Rule rangeExchange(int width, Answering how, std::map<int, int>& requestsOf)
{
    return [width, how, &requestsOf](const QString& line) {
        std::vector<Arrival> out;
        const QString code = line.left(4);
        if (code != QLatin1String("CC20") && code != QLatin1String("CC30") && code != QLatin1String("CC40"))
            return out;
        const QString type = QStringLiteral("CC%1").arg(line.mid(2, 2).toInt() + 1);
        const QString item = line.mid(4, 2);
        const int first = HexToLong(line.mid(6, 4));
        const int last = HexToLong(line.mid(10, 4));
        const int request = ++requestsOf[first];
        if (how.neverAnswer.count(first) || how.lose.count({ first, request }))
            return out;
        const QStringList slots = how.slots.isEmpty() ? QStringList { QString() } : how.slots;
        for (const QString& slot : slots) {
            if (request == 1 && first == how.loseSlotOf && slot == how.loseSlot)
                continue;
            QString answer = type + item + slot + WordToHex(first);
            for (int port = first; port <= last; ++port)
                answer += valueOf(port, slot, width);
            const QByteArray bytes = answer.toLatin1() + '\r';
            if (how.inTwoPieces) {
                out.push_back({ 20, bytes.left(bytes.size() - 6) });
                out.push_back({ 80, bytes.right(6) });
            } else {
                out.push_back({ 20, bytes });
            }
        }
        return out;
    };
}

// The values carried by answer lines, by (slot, port), with how often each came.
struct Collected {
    std::map<std::pair<QString, int>, QString> values;
    std::map<std::pair<QString, int>, int> times;

    void take(const QString& answer, int width, bool slotted)
    {
        const int at = slotted ? 8 : 6;
        const QString slot = slotted ? answer.mid(6, 2) : QString();
        const int first = HexToLong(answer.mid(at, 4));
        const QString rest = answer.mid(at + 4);
        for (int i = 0; i * width < rest.size(); ++i) {
            values[{ slot, first + i }] = rest.mid(i * width, width);
            ++times[{ slot, first + i }];
        }
    }
};

RangeRead readOf(const QString& code, int item, int first, int last, int width, QStringList slots = {})
{
    RangeRead read;
    read.code = code;
    read.item = item;
    read.first = first;
    read.last = last;
    read.width = width;
    read.slots = std::move(slots);
    return read;
}

QStringList talkLimitSlots()
{
    QStringList slots;
    for (int s = 0; s < 8; ++s)
        slots << QStringLiteral("0%1").arg(s);
    return slots;
}

TEST(RangeReadChunks, EveryWidthIsCutIntoRequestsWhoseAnswersFitOnALine)
{
    const Timing timing;
    struct Case {
        QString code;
        int item;
        int last;
        int width;
        QStringList slots;
    };
    std::vector<Case> cases;
    for (int width : { 2, 4, 6, 8, 16, 32 })
        cases.push_back({ QStringLiteral("CC20"), 0, 255, width, {} });
    cases.push_back({ QStringLiteral("CC20"), 14, 255, 2, talkLimitSlots() });
    cases.push_back({ QStringLiteral("CC40"), 13, 31, 32, {} });
    for (const Case& c : cases) {
        SCOPED_TRACE(
            c.code.toStdString() + " item " + std::to_string(c.item) + " width " + std::to_string(c.width));
        const RangeRead read = readOf(c.code, c.item, 0, c.last, c.width, c.slots);
        ASSERT_FALSE(read.problem().has_value());
        const int headLength = 10 + (c.slots.isEmpty() ? 0 : 2);
        // Never more than the framed-line limit allows, and an answer stays
        // within what the receiver keeps of a line whose CR has not come.
        EXPECT_LE(read.portsPerRequest(), (timing.maxFramedLineLength - 11) / c.width);
        EXPECT_EQ(read.portsPerRequest(), (timing.maxLineLength - headLength) / c.width);
        int next = 0;
        for (const RangeRead::Chunk& chunk : read.chunks()) {
            EXPECT_EQ(chunk.first, next);
            EXPECT_GE(chunk.last, chunk.first);
            EXPECT_LE(chunk.last - chunk.first + 1, read.portsPerRequest());
            EXPECT_EQ(chunk.request,
                c.code + QStringLiteral("%1").arg(c.item, 2, 10, QLatin1Char('0')) + WordToHex(chunk.first)
                    + WordToHex(chunk.last));
            const int answerLength = headLength + (chunk.last - chunk.first + 1) * c.width;
            EXPECT_LT(chunk.request.size() + 1, 300);
            EXPECT_LT(answerLength + 1, 300);
            EXPECT_LE(answerLength, timing.maxLineLength);
            next = chunk.last + 1;
        }
        EXPECT_EQ(next, c.last + 1); // 0..last, each once, in order
    }
}

TEST(RangeReadChunks, AReadThatCannotBeMadeSaysWhyAndReportsFalse)
{
    struct Case {
        const char* name;
        RangeRead read;
    };
    const std::vector<Case> cases {
        { "unknown code", readOf(QStringLiteral("CC22"), 3, 0, 15, 2) },
        { "item of three digits", readOf(QStringLiteral("CC20"), 100, 0, 15, 2) },
        { "first after last", readOf(QStringLiteral("CC20"), 3, 16, 15, 2) },
        { "past the last index", readOf(QStringLiteral("CC30"), 3, 0, 0x10000, 2) },
        { "no width", readOf(QStringLiteral("CC40"), 3, 0, 15, 0) },
        { "a value longer than a line", readOf(QStringLiteral("CC40"), 3, 0, 15, 300) },
        { "a slot of one digit", readOf(QStringLiteral("CC20"), 14, 0, 15, 2, { QStringLiteral("0") }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.read.problem().has_value());
        EXPECT_TRUE(c.read.chunks().empty());
        std::optional<bool> whole;
        LinkJob steps = c.read.steps({}, [&](bool w) { whole = w; });
        ASSERT_EQ(steps.stepCount(), 1);
    }
}

TEST_F(JobsTest, ARangeReadOfEveryWidthArrivesWholeAndExact)
{
    struct Case {
        QString code;
        int item;
        int last;
        int width;
        QStringList slots;
    };
    std::vector<Case> cases;
    for (int width : { 2, 4, 6, 8, 16, 32 })
        cases.push_back({ QStringLiteral("CC20"), 0, 255, width, {} });
    cases.push_back({ QStringLiteral("CC20"), 14, 255, 2, talkLimitSlots() });
    cases.push_back({ QStringLiteral("CC30"), 10, 255, 8, {} });
    cases.push_back({ QStringLiteral("CC40"), 13, 31, 32, {} });
    for (const Case& c : cases) {
        SCOPED_TRACE(
            c.code.toStdString() + " item " + std::to_string(c.item) + " width " + std::to_string(c.width));
        run(1000);
        reports.clear();
        std::map<int, int> requestsOf;
        exchangeAnswers(rangeExchange(c.width, Answering { .slots = c.slots }, requestsOf));
        const RangeRead read = readOf(c.code, c.item, 0, c.last, c.width, c.slots);
        const qint64 from = clock.monotonicMs();
        Collected got;
        int answers = 0;
        std::optional<bool> whole;
        LinkJob job(QStringLiteral("读取交换机数据"));
        job.append(read.steps(
            [&](const QString& answer) {
                ++answers;
                EXPECT_LT(answer.size() + 1, 300);
                got.take(answer, c.width, !c.slots.isEmpty());
            },
            [&](bool w) { whole = w; }));
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        runToEnd(120000);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].end, JobEnd::Completed);
        EXPECT_EQ(whole, std::optional<bool>(true));

        // The requests went out once each, in order; none is echoed.
        std::vector<QString> expected;
        for (const RangeRead::Chunk& chunk : read.chunks())
            expected.push_back(chunk.request);
        EXPECT_EQ(writtenSince(from), expected);
        const int slotCount = c.slots.isEmpty() ? 1 : int(c.slots.size());
        EXPECT_EQ(answers, int(expected.size()) * slotCount);

        // Every port (of every slot) exactly once, with the exchange's value.
        const QStringList slots = c.slots.isEmpty() ? QStringList { QString() } : c.slots;
        ASSERT_EQ(got.values.size(), std::size_t((c.last + 1) * slotCount));
        for (const QString& slot : slots) {
            for (int port = 0; port <= c.last; ++port) {
                EXPECT_EQ((got.values[{ slot, port }]), valueOf(port, slot, c.width))
                    << "slot " << slot.toStdString() << " port " << port;
                EXPECT_EQ((got.times[{ slot, port }]), 1);
            }
        }
        // Each chunk counted one step, and one for the end.
        EXPECT_EQ(reports[0].stepsTotal, int(expected.size()) + 1);
    }
}

TEST_F(JobsTest, ALostAnswerIsAskedForAgainAndAChunkNeverAnsweredIsGivenUp)
{
    const RangeRead plain = readOf(QStringLiteral("CC20"), 54, 0, 255, 16);
    const RangeRead slotted = readOf(QStringLiteral("CC20"), 14, 0, 255, 2, talkLimitSlots());
    struct Case {
        const char* name;
        RangeRead read;
        // How the exchange answers, given the second chunk's first index.
        std::function<Answering(int second)> how;
        int requestsOfSecond; // how often the second chunk was asked for
        bool whole;
    };
    const std::vector<Case> cases {
        { "the first answer of a chunk lost", plain,
            [](int second) {
                return Answering { .lose = { { second, 1 } } };
            },
            2, true },
        { "two answers of a chunk lost", plain,
            [](int second) {
                return Answering { .lose = { { second, 1 }, { second, 2 } } };
            },
            3, true },
        { "a chunk never answered", plain, [](int second) { return Answering { .neverAnswer = { second } }; },
            3, false },
        { "one slot of a chunk lost", slotted,
            [&](int second) {
                return Answering {
                    .slots = slotted.slots, .loseSlot = QStringLiteral("05"), .loseSlotOf = second
                };
            },
            2, true },
        // Answers that come in two reads are framed whole: no answer passes
        // what the receiver keeps while it waits for the CR.
        { "every answer in two pieces", plain, [](int) { return Answering { .inTwoPieces = true }; }, 1,
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(1000);
        reports.clear();
        std::map<int, int> requestsOf;
        const int width = c.read.width;
        const int second = c.read.chunks()[1].first;
        exchangeAnswers(rangeExchange(width, c.how(second), requestsOf));
        const bool isSlotted = !c.read.slots.isEmpty();
        Collected got;
        std::optional<bool> whole;
        LinkJob job(QStringLiteral("读取交换机数据"));
        job.append(c.read.steps(
            [&](const QString& answer) { got.take(answer, width, isSlotted); }, [&](bool w) { whole = w; }));
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        runToEnd(120000);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].end, JobEnd::Completed); // the read goes on past a chunk given up
        EXPECT_EQ(whole, std::optional<bool>(c.whole));
        EXPECT_EQ(requestsOf[second], c.requestsOfSecond);
        for (const RangeRead::Chunk& chunk : c.read.chunks()) {
            if (chunk.first != second) {
                EXPECT_EQ(requestsOf[chunk.first], 1) << chunk.first;
            }
        }
        // Whatever came is stored once; with the chunk given up, exactly its
        // ports are missing.
        const QStringList slots = isSlotted ? c.read.slots : QStringList { QString() };
        for (const QString& slot : slots) {
            for (int port = 0; port <= 255; ++port) {
                const bool lost = !c.whole && port >= second && port <= c.read.chunks()[1].last;
                EXPECT_EQ((got.times[{ slot, port }]), lost ? 0 : 1) << port;
                if (!lost) {
                    EXPECT_EQ((got.values[{ slot, port }]), valueOf(port, slot, width)) << port;
                }
            }
        }
    }
}

} // namespace
