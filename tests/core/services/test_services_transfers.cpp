// The voice download and firmware upgrade against an exchange in memory: the
// files cut into blocks and frames, the stop-and-wait of the frames with its
// retries and failure, the bounded waits of the voice transfer, raw mode
// starting behind the lines others queued, and UpgradeMode ending with the
// upgrade window.
#include "JobRig.h"
#include "db/Schema.h"
#include "db/SqlAccess.h"
#include "services/FirmwareUpgrade.h"
#include "services/TransferImages.h"
#include "services/TransferReports.h"
#include "services/UpgradeModel.h"
#include "services/VoiceDownload.h"
#include "services/VoiceDownloadModel.h"

#include <QFile>
#include <QSqlDatabase>
#include <QUuid>

#include <functional>

using namespace quorvel;
using namespace quorvel::test;
namespace tr = quorvel::transfer;

namespace {

// The i / 251 term moves the sequence on every 251 bytes; i * 7 alone would repeat every 256 and
// make neighbouring frames equal, hiding frames sent in the wrong order.
QByteArray pattern(qsizetype size)
{
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

} // namespace

// Runs both image builders over sizes at and next to their limits. An accepted file must come back
// unchanged at the front of the image, with zeros up to the next full block or frame; a refused
// one must give no image and the exact text for the operator.
TEST(TransferImages, FilesAreCutIntoBlocksAndFrames)
{
    struct Case {
        const char* name;
        qint64 size;
        bool firmware;
        tr::VoiceKind kind;
        int units; // blocks or frames; 0: refused
        const char* refusal;
    };
    // Units are rounded up: 5000 bytes take 2 blocks of 4096, and 8192 take 2 and not 3. The voice
    // limit is 255 * 4096 = 1044480, as the count is announced in two hexadecimal digits. A fixed
    // voice must have exactly 1003520 bytes, which is 245 full blocks.
    const Case cases[] = {
        { "5000 bytes: 2 blocks", 5000, false, tr::VoiceKind::SelfRecorded, 2, "" },
        { "8192 bytes: 2 blocks, no block of zeros", 8192, false, tr::VoiceKind::SelfRecorded, 2, "" },
        { "one byte", 1, false, tr::VoiceKind::SelfRecorded, 1, "" },
        { "255 blocks exactly", 255 * 4096, false, tr::VoiceKind::SelfRecorded, 255, "" },
        { "256 blocks cannot be announced", 255 * 4096 + 1, false, tr::VoiceKind::SelfRecorded, 0,
            "音频文件最多可传1044480字节（255块），请重新选择语音文件！" },
        { "over the limit", 1048577, false, tr::VoiceKind::SelfRecorded, 0,
            "音频文件超过1048576字节限制，请重新选择语音文件！" },
        { "empty voice", 0, false, tr::VoiceKind::SelfRecorded, 0, "语音文件是空的，请重新选择语音文件！" },
        { "fixed voice", 1003520, false, tr::VoiceKind::Fixed, 245, "" },
        { "fixed voice one short", 1003519, false, tr::VoiceKind::Fixed, 0,
            "固定语音文件格式错误，请重新选择语音文件！" },
        { "fixed voice one over", 1003521, false, tr::VoiceKind::Fixed, 0,
            "固定语音文件格式错误，请重新选择语音文件！" },
        { "firmware 262143 bytes: 1024 frames", 262143, true, {}, 1024, "" },
        { "firmware 300 bytes: 2 frames", 300, true, {}, 2, "" },
        { "firmware 256 bytes: 1 frame", 256, true, {}, 1, "" },
        { "firmware 262144 bytes", 262144, true, {}, 0, "升级文件262143字节限制，请重新选择升级文件！" },
        { "empty firmware", 0, true, {}, 0, "升级文件是空的，请重新选择升级文件！" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = pattern(c.size);
        tr::Refusal refusal;
        const std::optional<QByteArray> image
            = c.firmware ? tr::firmwareImage(file, &refusal) : tr::voiceImage(file, c.kind, &refusal);
        if (c.units == 0) {
            EXPECT_FALSE(image.has_value());
            EXPECT_EQ(refusal.text, QString::fromUtf8(c.refusal));
            continue;
        }
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(c.firmware ? tr::frameCount(*image) : tr::blockCount(*image), c.units);
        EXPECT_EQ(image->left(file.size()), file);
        // When the file already fills its last unit, as with 8192 bytes, both sides are empty and
        // the check still holds.
        EXPECT_EQ(image->mid(file.size()), QByteArray(image->size() - file.size(), '\0'));
    }
}

TEST(TransferImages, FramesCarryTheirAddressAndTheViewerShowsSixteenBytesARow)
{
    tr::Refusal refusal;
    const QByteArray big = *tr::firmwareImage(pattern(262143), &refusal);
    // Addresses advance by 16 per frame, so the last of 1024 frames has 1023 * 16 = 16368, which
    // is 3FF0 in hexadecimal.
    EXPECT_EQ(tr::frameAddress(tr::frameCount(big) - 1), QStringLiteral("3FF0"));
    const QByteArray last = tr::firmwareFrame(big, 1023);
    // A frame is 8 characters of head, 256 raw bytes and a closing CR: 265 in all. The head is
    // CC03 followed by the four address digits.
    ASSERT_EQ(last.size(), 265);
    EXPECT_EQ(last.left(8), QByteArray("CC033FF0"));
    EXPECT_EQ(last.mid(8, 256), big.mid(1023 * 256));
    EXPECT_EQ(last.at(264), '\r');
    // The acknowledgement has the shape of the frame's head: frame 3 has the address 3 * 16 = 48,
    // which is 0030.
    EXPECT_EQ(tr::frameAck(3), QStringLiteral("CC030030"));

    const QByteArray small = *tr::firmwareImage(pattern(300), &refusal);
    EXPECT_EQ(tr::frameAddress(0), QStringLiteral("0000"));
    EXPECT_EQ(tr::frameAddress(1), QStringLiteral("0010"));
    // 300 bytes are padded to two frames, 512 bytes, which make 32 rows of 16. Row 31 starts at 31
    // * 16 = 496, hence 000001F0H.
    ASSERT_EQ(tr::viewerRowCount(small), 32);
    EXPECT_EQ(tr::viewerRow(small, 0).first(), QStringLiteral("00000000H"));
    EXPECT_EQ(tr::viewerRow(small, 31).first(), QStringLiteral("000001F0H"));
    const QStringList row1 = tr::viewerRow(small, 1);
    ASSERT_EQ(row1.size(), 17);
    // Column 0 holds the address, so column 1 of row 1 is byte 16. The cast to quint8 keeps bytes
    // from 80 up from turning into negative numbers where char is signed.
    EXPECT_EQ(row1.at(1), QStringLiteral("%1").arg(quint8(small.at(16)), 2, 16, QLatin1Char('0')).toUpper());
    EXPECT_EQ(tr::viewerRow(small, 31).at(16), QStringLiteral("00")); // padding
    EXPECT_EQ(tr::viewerHeader().size(), 17);
    EXPECT_EQ(tr::viewerHeader().at(0), QStringLiteral("地址"));
    EXPECT_EQ(tr::viewerHeader().at(16), QStringLiteral("F"));
}

namespace {

// The exchange's side of a transfer, played from what the link wrote.
class TransferTest : public JobsTest {
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        // Lines of type 3 carry the answers to both kinds of transfer, so the one handler serves
        // the voice and the firmware tests alike.
        link.registerHandler(3, [this](const QString& l) { reports.HandleTransferReport(l); });
        reports.setVoiceStatusSink([this](const QString& text, bool replace) {
            if (replace)
                status.clear();
            status << text;
        });
        // The link counts as up.
        exchangeSends(0, QStringLiteral("CC0909"));
        // The line sent above has to be delivered before the tick, and the tick has to run before
        // LinkUp() is asked.
        play(100);
        link.supervisor().tick();
        ASSERT_TRUE(link.LinkUp());
        play(100); // its heartbeat leaves
        // Drops what the link wrote while coming up, so that the tests can compare lines with
        // exactly what a transfer sends.
        lines.clear();
    }

    // Plays the clock on, the link taking every write at once, the
    // exchange answering each write.
    void play(qint64 ms)
    {
        // Each round moves the clock 10 ms, completes the pending writes and then lets the
        // exchange react to the new ones. Answers are queued with a delay and so arrive in a later
        // round, as from a real device; play(100) makes ten rounds.
        for (qint64 t = 0; t < ms; t += 10) {
            run(10);
            fake->completeWrites();
            answer();
        }
    }
    // Returns when no job is left or when the simulated time is used up, so a caller that cares
    // must check which it was. The extra 200 ms let closing lines such as CC05FF reach the list.
    void playToEnd(qint64 boundMs = 120000)
    {
        for (qint64 t = 0; t < boundMs && link.jobs().busy(); t += 10)
            play(10);
        play(200); // the last lines leave
    }

    // Takes each write once, m_seen being the index of the next one, and reads it as raw voice
    // data, a firmware frame or a text line, in that order. The transfers under test depend on the
    // answers queued here to move on.
    void answer()
    {
        for (; m_seen < fake->writes.size(); ++m_seen) {
            const QByteArray w = fake->writes[m_seen];
            // Asked first, because while announced voice bytes are outstanding a write may hold
            // any values and must not be taken for a frame or a line.
            if (m_voiceExpected > 0) {
                voiceData += w;
                if (voiceData.size() >= m_voiceExpected) {
                    // Cleared even when the confirmation is withheld, so that the CC0909 after the
                    // data is read as a line again.
                    m_voiceExpected = 0;
                    if (answerWritten)
                        exchangeSends(100, QStringLiteral("CC030C02OK"));
                }
                continue;
            }
            if (w.size() == tr::kFrameSize && w.startsWith("CC03")) {
                const QString address = QString::fromLatin1(w.mid(4, 4));
                // Turns the address back into the frame number: 3FF0 is 16368, and divided by 16
                // that gives 1023.
                const int frame = address.toInt(nullptr, 16) / 16;
                // Counts from 1, so nth == 1 in the answer functions means the first write and
                // anything higher a retry.
                const int nth = ++frameWrites[frame];
                frameTimes[frame].push_back(clock.monotonicMs());
                // A retry overwrites the earlier copy, so the map holds one payload per frame
                // however often it was sent.
                frames[frame] = w.mid(8, 256);
                if (const std::optional<QString> ack = frameAnswer(frame, nth))
                    exchangeSends(30, *ack);
                continue;
            }
            // Text lines end in a CR, which is cut off here so that the tests can compare the bare
            // text.
            const QString line = QString::fromLatin1(w).chopped(1);
            lines << line;
            if (line == QLatin1String("CC030B02") && answerErase) {
                // Erasing is answered twice: the 00 after 40 ms reports the start, the OK after
                // 400 ms the completion.
                exchangeSends(40, QStringLiteral("CC030B0200"));
                exchangeSends(400, QStringLiteral("CC030B02OK"));
            } else if (line.startsWith(QLatin1String("CC030C02")) && answerReady) {
                // The two digits after CC030C02 are the block count in hexadecimal. CC030C0202
                // announces 2 * 4096 = 8192 bytes, and from here on writes count as raw data until
                // that many have come.
                m_voiceExpected = qsizetype(line.mid(8, 2).toInt(nullptr, 16)) * tr::kVoiceBlockSize;
                exchangeSends(40, QStringLiteral("CC030C0200"));
            }
        }
    }

    // The map is ordered by frame number, so the payloads join up in address order; a frame that
    // did not come leaves the result shorter than the image.
    QByteArray firmwareReceived() const
    {
        QByteArray all;
        for (const auto& [k, data] : frames)
            all += data;
        return all;
    }

    // How the exchange answers the nth write of a frame (default: at once).
    std::function<std::optional<QString>(int frame, int nth)> frameAnswer
        = [](int frame, int) -> std::optional<QString> { return tr::frameAck(frame); };
    // Turning one of these three off makes the exchange fall silent at that stage of the voice
    // transfer, so that the matching wait runs out.
    bool answerErase = true;
    bool answerReady = true;
    bool answerWritten = true;

    TransferReports reports { link };
    TransferTiming timing;
    QStringList status;
    QStringList lines;
    QByteArray voiceData;
    std::map<int, int> frameWrites;
    // Holds the clock at each write of a frame, from which the tests work out the distance between
    // retries.
    std::map<int, std::vector<qint64>> frameTimes;
    std::map<int, QByteArray> frames;

private:
    qsizetype m_seen = 0;
    qsizetype m_voiceExpected = 0;
};

} // namespace

TEST_F(TransferTest, AVoiceFileGoesOutAsItsBlocksAndTheStatusTellsEachStage)
{
    tr::Refusal refusal;
    const QByteArray file = pattern(5000);
    const QByteArray image = *tr::voiceImage(file, tr::VoiceKind::SelfRecorded, &refusal);
    VoiceDownload voice(link, reports, ui, timing);
    std::vector<int> sent;
    QObject::connect(&voice, &VoiceDownload::blocksSent, [&](int n, int) { sent.push_back(n); });
    std::optional<VoiceDownload::State> end;
    QObject::connect(&voice, &VoiceDownload::finished, [&](VoiceDownload::State s) { end = s; });
    ASSERT_FALSE(voice.start(image, tr::VoiceKind::SelfRecorded).has_value());
    playToEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, VoiceDownload::State::Written);
    // Three text lines surround the data: the erase request, the announcement of two blocks, and
    // CC0909 once the blocks are out.
    EXPECT_EQ(lines, (QStringList { "CC030B02", "CC030C0202", "CC0909" }));
    ASSERT_EQ(voiceData.size(), 8192);
    EXPECT_EQ(voiceData.left(5000), file);
    // The second block starts at offset 4096 and carries the remaining 5000 - 4096 = 904 file
    // bytes; the 3192 after them are padding.
    EXPECT_EQ(voiceData.mid(4096, 904), file.mid(4096));
    EXPECT_EQ(voiceData.mid(5000), QByteArray(3192, '\0'));
    EXPECT_EQ(sent, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(status,
        (QStringList {
            "开始擦除...", "擦除完成！", "开始写入，需要较长时间，请耐心等待写入完成！", "写入完成！" }));
    EXPECT_FALSE(link.TransferInProgress());
    EXPECT_TRUE(ui.notices.isEmpty());
}

TEST_F(TransferTest, EveryVoiceWaitHasABoundAndTheOperatorHearsWhereTheExchangeStands)
{
    struct Case {
        const char* name;
        bool erase, ready, written;
        VoiceDownload::State end;
        QStringList lines;
        const char* notice;
    };
    // One answer is withheld per case. The 100-byte file is a single block, hence CC030C0201, and
    // the lines show how far the transfer came: without an erase answer nothing is announced, and
    // without the ready answer no data follows.
    const Case cases[] = {
        { "no erase answer", false, true, true, VoiceDownload::State::EraseRequested, { "CC030B02" },
            "交换机没有回答擦除完成，语音区可能已被擦除，请重新传送语音文件。" },
        { "erased, never ready", true, false, true, VoiceDownload::State::WriteRequested,
            { "CC030B02", "CC030C0201" }, "交换机的语音区已擦除，语音没有写入，请重新传送语音文件。" },
        { "written, never confirmed", true, true, false, VoiceDownload::State::Failed,
            { "CC030B02", "CC030C0201", "CC0909" },
            "语音已全部发出，但交换机没有回答写入完成，请重新传送语音文件。" },
    };
    timing.eraseWaitSec = 5;
    timing.readyWaitSec = 5;
    timing.writtenWaitSec = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerErase = c.erase;
        answerReady = c.ready;
        answerWritten = c.written;
        lines.clear();
        ui.notices.clear();
        tr::Refusal refusal;
        VoiceDownload voice(link, reports, ui, timing);
        const qint64 from = clock.monotonicMs();
        ASSERT_FALSE(voice
                         .start(*tr::voiceImage(pattern(100), tr::VoiceKind::SelfRecorded, &refusal),
                             tr::VoiceKind::SelfRecorded)
                         .has_value());
        playToEnd(30000);
        // playToEnd() also returns when its 30 s are used up, so this shows that the job ended by
        // itself. The waits are cut to 5 s above and one runs out per case, which keeps the whole
        // run under 12 s.
        EXPECT_FALSE(link.jobs().busy());
        EXPECT_LE(clock.monotonicMs() - from, 12000);
        EXPECT_EQ(voice.state(), c.end);
        EXPECT_EQ(lines, c.lines);
        ASSERT_EQ(ui.notices.size(), 1);
        EXPECT_EQ(ui.notices[0].text, QString::fromUtf8(c.notice));
        EXPECT_FALSE(link.TransferInProgress());
        play(200);
    }
}

TEST_F(TransferTest, RawModeStartsOnlyAfterTheQueueHasWrittenWhatOthersQueued)
{
    tr::Refusal refusal;
    const QByteArray image = *tr::firmwareImage(pattern(600), &refusal);
    FirmwareUpgrade upgrade(link, reports, ui, timing);
    ASSERT_FALSE(upgrade.start(image).has_value());
    // Queued by others while the upgrade waits after its opening line.
    play(500);
    // Two lines from other senders, one in the ticket lane and one ordinary command. Written
    // between frames they would break into the raw data, so both have to leave before the first
    // frame.
    link.sendInLane(QStringLiteral("CC6501"), SendQueue::Lane::Ticket);
    link.SendCommand(QStringLiteral("CC0400"));
    playToEnd();
    // The index of the first write as long as a frame, or -1 if none was sent, which the assertion
    // below catches.
    const qsizetype firstFrame = [&] {
        for (qsizetype i = 0; i < fake->writes.size(); ++i)
            if (fake->writes[i].size() == tr::kFrameSize)
                return i;
        return qsizetype(-1);
    }();
    ASSERT_GE(firstFrame, 0);
    const QList<QByteArray> before = fake->writes.mid(0, firstFrame);
    EXPECT_TRUE(before.contains(QByteArray("CC6501\r")));
    EXPECT_TRUE(before.contains(QByteArray("CC0400\r")));
    EXPECT_EQ(firmwareReceived(), image);
    EXPECT_EQ(lines.last(), QStringLiteral("CC05FF"));
}

TEST_F(TransferTest, FramesAreStopAndWaitWithRetriesEveryThreeSeconds)
{
    struct Case {
        const char* name;
        qint64 size;
        std::function<std::optional<QString>(int frame, int nth)> answer;
        std::map<int, int> writes; // frame -> writes expected (others once)
        bool done;
    };
    // Makes an answer function that ignores the first write of one frame. The number is captured
    // by value, since the inner function outlives the call that made it.
    const auto dropFirst = [](int dropped) {
        return [dropped](int frame, int nth) -> std::optional<QString> {
            if (frame == dropped && nth == 1)
                return std::nullopt;
            return tr::frameAck(frame);
        };
    };
    const Case cases[] = {
        { "every frame acknowledged", 300,
            [](int f, int) -> std::optional<QString> { return tr::frameAck(f); }, {}, true },
        { "an acknowledgement lost", 1024, dropFirst(1), { { 1, 2 } }, true },
        { "frame 3 answered with frame 2's acknowledgement", 1024,
            [](int f, int nth) -> std::optional<QString> {
                // The first write of frame 3 gets the acknowledgement of frame 2. It must not
                // count for frame 3, which is therefore sent a second time.
                return f == 3 && nth == 1 ? tr::frameAck(2) : tr::frameAck(f);
            },
            { { 3, 2 } }, true },
        { "a corrupt acknowledgement", 1024,
            [](int f, int nth) -> std::optional<QString> {
                // Frame 2 is acknowledged by CC030020; the first two answers read CC03002X instead
                // and must be ignored, so the third write is the one that succeeds.
                return f == 2 && nth < 3 ? tr::frameAck(f).left(7) + QLatin1Char('X') : tr::frameAck(f);
            },
            { { 2, 3 } }, true },
        { "five writes lost, the sixth acknowledged", 512,
            [](int f, int nth) -> std::optional<QString> {
                // Six writes are the most a frame gets, so this is the last chance to succeed; the
                // test below shows the failure when the sixth is lost as well.
                if (f == 1 && nth < 6)
                    return std::nullopt;
                return tr::frameAck(f);
            },
            { { 1, 6 } }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by the cases, so the records are emptied; otherwise write counts
        // and times would run on from the case before.
        frameWrites.clear();
        frameTimes.clear();
        frames.clear();
        lines.clear();
        frameAnswer = c.answer;
        tr::Refusal refusal;
        const QByteArray image = *tr::firmwareImage(pattern(c.size), &refusal);
        FirmwareUpgrade upgrade(link, reports, ui, timing);
        std::optional<FirmwareUpgrade::Outcome> end;
        QObject::connect(&upgrade, &FirmwareUpgrade::finished, [&](FirmwareUpgrade::Outcome o) { end = o; });
        ASSERT_FALSE(upgrade.start(image).has_value());
        EXPECT_TRUE(reports.UpgradeMode());
        playToEnd();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(*end, FirmwareUpgrade::Outcome::Done);
        for (int f = 0; f < tr::frameCount(image); ++f) {
            // Frames not named in the case must have been written once, which also shows that a
            // lost acknowledgement causes no resending of other frames.
            const int expected = c.writes.count(f) ? c.writes.at(f) : 1;
            EXPECT_EQ(frameWrites[f], expected) << "frame " << f;
            const std::vector<qint64>& times = frameTimes[f];
            for (size_t i = 1; i < times.size(); ++i) {
                // A retry may not come before the 3 s are over; the upper bound leaves 300 ms for
                // the 10 ms steps of the clock and the queue.
                EXPECT_GE(times[i] - times[i - 1], 3000) << "frame " << f;
                EXPECT_LE(times[i] - times[i - 1], 3300) << "frame " << f;
            }
        }
        EXPECT_EQ(firmwareReceived(), image);
        EXPECT_EQ(lines.first(), QStringLiteral("CC0200"));
        EXPECT_EQ(lines.last(), QStringLiteral("CC05FF"));
        EXPECT_EQ(upgrade.framesAcknowledged(), tr::frameCount(image));
        EXPECT_FALSE(link.TransferInProgress());
        EXPECT_TRUE(ui.notices.isEmpty());
    }
}

// With frame 0 never acknowledged the upgrade must give up after six writes, send neither frame 1
// nor the closing line, leave raw mode and tell the operator how many frames were confirmed.
TEST_F(TransferTest, SixUnacknowledgedWritesFailTheUpgrade)
{
    frameAnswer = [](int f, int) -> std::optional<QString> {
        if (f == 0)
            return std::nullopt;
        return tr::frameAck(f);
    };
    tr::Refusal refusal;
    FirmwareUpgrade upgrade(link, reports, ui, timing);
    std::optional<FirmwareUpgrade::Outcome> end;
    QObject::connect(&upgrade, &FirmwareUpgrade::finished, [&](FirmwareUpgrade::Outcome o) { end = o; });
    ASSERT_FALSE(upgrade.start(*tr::firmwareImage(pattern(300), &refusal)).has_value());
    playToEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, FirmwareUpgrade::Outcome::Failed);
    EXPECT_EQ(frameWrites[0], 6);
    // Uses count() because reading through [] would itself insert an entry for frame 1.
    EXPECT_EQ(frameWrites.count(1), 0u);
    const std::vector<qint64>& times = frameTimes[0];
    // Six writes have five gaps between them: 5 * 3 s gives at least 15 s, and 5 * 3.3 s the upper
    // bound of 16.5 s.
    EXPECT_GE(times.back() - times.front(), 15000);
    EXPECT_LE(times.back() - times.front(), 16500);
    EXPECT_FALSE(lines.contains(QStringLiteral("CC05FF")));
    EXPECT_FALSE(link.TransferInProgress());
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_EQ(ui.notices[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(ui.notices[0].text.startsWith(QStringLiteral("升级失败,请重新尝试!")));
    EXPECT_TRUE(ui.notices[0].text.contains(QStringLiteral("交换机仍处于升级状态（已确认0帧，共2帧）")));
}

TEST_F(TransferTest, ClosingTheUpgradeWindowStopsTheFramesAndEndsUpgradeMode)
{
    tr::Refusal refusal;
    auto upgrade = std::make_unique<FirmwareUpgrade>(link, reports, ui, timing);
    // Upgrade mode begins with the object and not with start(), and ends when the object is
    // destroyed.
    EXPECT_TRUE(reports.UpgradeMode());
    ASSERT_FALSE(upgrade->start(*tr::firmwareImage(pattern(100 * 256), &refusal)).has_value());
    // Runs until ten different frames were seen, well short of the hundred, so that the close
    // falls in the middle of the transfer. The count of rounds bounds the wait to 20 s of
    // simulated time.
    for (int i = 0; i < 2000 && frameWrites.size() < 10; ++i)
        play(10);
    ASSERT_TRUE(link.TransferInProgress());
    upgrade.reset(); // the window closes
    EXPECT_FALSE(reports.UpgradeMode());
    EXPECT_FALSE(link.TransferInProgress());
    const size_t framesThen = frameWrites.size();
    play(5000);
    EXPECT_FALSE(link.jobs().busy());
    EXPECT_LE(frameWrites.size(), framesThen + 1); // at most the frame already handed over
    EXPECT_FALSE(lines.contains(QStringLiteral("CC05FF")));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(ui.notices[0].text.startsWith(QStringLiteral("升级已中断。交换机仍处于升级状态")));

    // Later "03" lines are the voice transfer's again.
    status.clear();
    // The same kind of line went to the upgrade while its mode was on. That it now sets the status
    // and EraseDone() shows that the mode was really given back.
    exchangeSends(0, QStringLiteral("CC030B02OK"));
    play(100);
    EXPECT_EQ(status, QStringList { "擦除完成！" });
    EXPECT_TRUE(reports.EraseDone());
}

TEST_F(TransferTest, NoTransferStartsWithoutTheLink)
{
    fake->setState(LinkTransport::State::Closed);
    play(32000); // the link is declared lost at the next link tick
    link.supervisor().tick();
    ASSERT_FALSE(link.LinkUp());
    tr::Refusal refusal;
    FirmwareUpgrade upgrade(link, reports, ui, timing);
    VoiceDownload voice(link, reports, ui, timing);
    // Without a link start() returns the text for the operator instead of an empty optional; both
    // transfers use the same one.
    EXPECT_EQ(upgrade.start(*tr::firmwareImage(pattern(10), &refusal)),
        std::optional<QString>(QStringLiteral("请先连接交换机,再使用本功能!")));
    EXPECT_EQ(voice.start(*tr::voiceImage(pattern(10), tr::VoiceKind::SelfRecorded, &refusal),
                  tr::VoiceKind::SelfRecorded),
        std::optional<QString>(QStringLiteral("请先连接交换机,再使用本功能!")));
}

namespace {

// Gives an in-memory database with the SysPara row the voice window reads. Qt keeps connections by
// name, so a fresh UUID keeps one call from replacing the connection of another, and each
// in-memory connection starts empty.
QSqlDatabase sysParaDatabase(const QString& row42)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
        QStringLiteral("voice-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    db::createSchema(db, db::DbFile::Switch);
    db::insertRow(db, QStringLiteral("SysPara"), { { "CsIndex", 42 }, { "CsValue", row42 } });
    return db;
}

// WriteOnly truncates, so a name can be used again by the next case; the QFile closes on return,
// before the path is read.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST_F(TransferTest, TheVoiceWindowSendsOnlyWhatTheOperatorChooses)
{
    for (const char* row42 : { "√", "×" }) {
        SCOPED_TRACE(row42);
        const int before = int(fake->writes.size());
        VoiceDownloadModel model(link, reports, ui, timing, sysParaDatabase(QString::fromUtf8(row42)));
        // Time for a line sent by the constructor to leave, so that the write count below would
        // show it.
        play(200);
        EXPECT_EQ(model.selfRecorded(), QString::fromUtf8(row42) == QStringLiteral("√"));
        EXPECT_EQ(int(fake->writes.size()), before) << "opening sends nothing";
        // Picks the opposite of what the database row gave, so over the two rows both commands are
        // seen: CC124401 for the self-recorded voice and CC124400 for the other.
        model.chooseVoice(!model.selfRecorded());
        play(200);
        EXPECT_EQ(
            fake->writes.last(), model.selfRecorded() ? QByteArray("CC124401\r") : QByteArray("CC124400\r"));

        EXPECT_EQ(model.buttonCaption(), QStringLiteral("传送自录语音文件到交换机"));
        // Switches which kind of file is sent, from self-recorded to fixed and back. The caption
        // is the visible sign of it, and the loop leaves the model as it found it.
        model.toggleMode();
        EXPECT_EQ(model.buttonCaption(), QStringLiteral("传送固定语音文件到交换机"));
        model.toggleMode();
        EXPECT_EQ(model.buttonCaption(), QStringLiteral("传送自录语音文件到交换机"));

        // An "03" line "0B" without "OK" replaces the status text.
        exchangeSends(0, QStringLiteral("CC030B0200"));
        play(100);
        EXPECT_EQ(model.stateText(), QStringLiteral("开始擦除..."));
    }
}

TEST_F(TransferTest, AVoiceFileThatCannotBeSentIsRefusedBeforeAnythingIsErased)
{
    VoiceDownloadModel model(link, reports, ui, timing, sysParaDatabase(QStringLiteral("×")));
    struct Case {
        qsizetype size;
        bool fixed;
        const char* text;
    };
    // 1044481 is one byte more than 255 blocks hold, 1048577 is over the plain size limit, and
    // 1003519 is one short of the exact length of a fixed voice.
    const Case cases[] = {
        { 1044481, false, "音频文件最多可传1044480字节（255块），请重新选择语音文件！" },
        { 1048577, false, "音频文件超过1048576字节限制，请重新选择语音文件！" },
        { 1003519, true, "固定语音文件格式错误，请重新选择语音文件！" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The model serves all cases, so the fixed mode is switched on here for one case and off
        // again after it.
        if (c.fixed)
            model.toggleMode();
        ui.messages.clear();
        ui.files.enqueue(writeFile(dir, QStringLiteral("voice.pcm"), pattern(c.size)));
        model.download();
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, QString::fromUtf8(c.text));
        EXPECT_FALSE(link.jobs().busy());
        if (c.fixed)
            model.toggleMode();
    }
    // The refusal must come before the erase request: even after this time no line has left, so
    // the exchange still has its old voice.
    play(200);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(TransferTest, TheUpgradeWindowConfirmsTheFileAndAsksBeforeBreakingOff)
{
    UpgradeModel model(link, reports, ui, timing);
    EXPECT_EQ(model.fileText(), QStringLiteral("文件未加载，请加载文件再进行升级操作"));
    EXPECT_FALSE(model.canUpgrade());
    // Two known bytes in front make the opening shown to the operator predictable, 01 AB. With 298
    // more the file has 300 bytes, which is 2 frames. The explicit length 2 fixes how many bytes
    // the literal gives.
    const QString path = writeFile(dir, QStringLiteral("fw.bin"), QByteArray("\x01\xAB", 2) + pattern(298));

    ui.files.enqueue(path);
    ui.answers.enqueue(MsgAnswer::Cancel);
    model.loadFile();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("大小：300字节（2帧）")));
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("开头：01 AB ")));
    EXPECT_FALSE(model.canUpgrade()) << "not confirmed, not loaded";

    ui.files.enqueue(writeFile(dir, QStringLiteral("empty.bin"), {}));
    // No answer is queued for this one: an empty file is refused outright and not offered for
    // confirmation.
    model.loadFile();
    EXPECT_EQ(ui.messages.last().text, QStringLiteral("升级文件是空的，请重新选择升级文件！"));

    ui.files.enqueue(path);
    ui.answers.enqueue(MsgAnswer::Ok);
    model.loadFile();
    ASSERT_TRUE(model.canUpgrade());
    EXPECT_EQ(model.fileText(), path);
    EXPECT_EQ(tr::viewerRowCount(model.image()), 32);

    // With no acknowledgement the upgrade stays at frame 0. It is still running when the window is
    // asked to close, and the notice has to say 0 of 2 frames.
    frameAnswer = [](int, int) -> std::optional<QString> { return std::nullopt; };
    model.upgrade();
    ASSERT_TRUE(model.running());
    EXPECT_FALSE(model.canUpgrade());
    play(1500);
    // Cancel must leave the upgrade running and the window open; Ok, queued next, lets it close
    // and breaks the transfer off.
    ui.answers.enqueue(MsgAnswer::Cancel);
    EXPECT_FALSE(model.confirmClose());
    EXPECT_TRUE(model.running());
    ui.answers.enqueue(MsgAnswer::Ok);
    EXPECT_TRUE(model.confirmClose());
    play(500);
    EXPECT_FALSE(model.running());
    EXPECT_FALSE(link.TransferInProgress());
    ASSERT_FALSE(ui.notices.isEmpty());
    EXPECT_TRUE(ui.notices.last().text.contains(QStringLiteral("交换机仍处于升级状态（已确认0帧，共2帧）")));
}

TEST_F(TransferTest, ClosingTheVoiceWindowMidWayStopsTheBlocksAndSaysTheAreaIsErased)
{
    tr::Refusal refusal;
    auto voice = std::make_unique<VoiceDownload>(link, reports, ui, timing);
    ASSERT_FALSE(voice
                     ->start(*tr::voiceImage(pattern(40 * 4096), tr::VoiceKind::SelfRecorded, &refusal),
                         tr::VoiceKind::SelfRecorded)
                     .has_value());
    // Lets about five of the forty blocks go out before the close, waiting at most 30 s of
    // simulated time, so that the exchange is caught with its area erased and partly written.
    for (int i = 0; i < 3000 && voiceData.size() < 5 * 4096; ++i)
        play(10);
    ASSERT_TRUE(link.TransferInProgress());
    voice.reset(); // the window closes
    EXPECT_FALSE(link.TransferInProgress());
    const qsizetype sentThen = voiceData.size();
    play(3000);
    EXPECT_FALSE(link.jobs().busy());
    EXPECT_LE(voiceData.size(), sentThen + 4096); // at most the block already handed over
    EXPECT_FALSE(lines.contains(QStringLiteral("CC0909")));
    ASSERT_EQ(ui.notices.size(), 1);
    // The notice must be the text for the Writing state, the stage the transfer had reached when
    // its object was destroyed.
    EXPECT_EQ(ui.notices[0].text, VoiceDownload::stateText(VoiceDownload::State::Writing));
    EXPECT_TRUE(ui.notices[0].text.contains(QStringLiteral("语音区已擦除")));
}
