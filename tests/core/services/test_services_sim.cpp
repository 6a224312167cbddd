// The transfers and wake-up reports against the built quorvel-sim, over
// loopback TCP and over a pseudo-terminal: the simulator writes what it
// received into files, which must equal what the program sent, while it
// drops one frame acknowledgement in twenty; a ticket that comes during a
// transfer is stored and acknowledged once the transfer is over.
#include "Programs.h"
#include "ScriptedUiServices.h"
#include "Session.h"
#include "WaitFor.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "db/DataBaseRelated.h"
#include "link/SwitchLink.h"
#include "services/FirmwareUpgrade.h"
#include "services/SwitchServices.h"
#include "services/TransferImages.h"
#include "services/VoiceDownload.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
namespace tr = quorvel::transfer;

namespace {

enum class Wire { Tcp, Pty };

// The i / 509 term shifts the sequence by one every 509 bytes. With i * 31 alone the low byte
// would repeat every 256 bytes, each firmware frame would look like the next, and a swapped or
// doubled frame could pass the comparison. The seed gives the tests different contents.
QByteArray pattern(qsizetype size, int seed)
{
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed + i / 509) & 0xFF);
    // Line ends inside the data: a frame is taken by its length, not its CR.
    if (size > 600) {
        // Offsets 100 and 101 fall in the first 256-byte frame and 600 in the third (512 to 767).
        // The size check above keeps the highest of them inside the array.
        b[100] = '\r';
        b[101] = '\n';
        b[600] = '\r';
    }
    return b;
}

// A file that cannot be opened reads as empty, so a missing output file shows up in the callers as
// a wrong size.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList noticeTexts(const ScriptedUiServices& ui)
{
    QStringList out;
    for (const auto& m : ui.notices)
        out << m.text;
    return out;
}

// Each test runs once per Wire value, with its own temporary directory, database, simulator
// process and session. A failed ASSERT in SetUp keeps the test body from running.
class TransfersAgainstTheSimulator : public ::testing::TestWithParam<Wire> {
protected:
    // The order matters: the database is made before Settings writes to it, the simulator starts
    // before its port or terminal is entered there, and the session is built last, when the link
    // settings are complete.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.filePath(QStringLiteral("data"));
        received = tmp.filePath(QStringLiteral("received"));
        ASSERT_TRUE(QDir().mkpath(received));
        QString out;
        ASSERT_EQ(runProgram(QStringLiteral("quorvel-initdb"),
                      { data, QStringLiteral("--admin-password"), QStringLiteral("pw") }, &out),
            0)
            << out.toStdString();
        Settings s(data);
        if (GetParam() == Wire::Tcp) {
            // The simulator is started with port 0 and the number for the settings is taken from
            // sim.port() afterwards, so parallel runs need not share a fixed port.
            ASSERT_TRUE(sim.start(
                { QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--transfer-out"), received },
                simLog()));
            s.write(key::LinkType, 1);
            s.write(key::LinkHost, QStringLiteral("127.0.0.1"));
            s.write(key::LinkTcpPort, sim.port());
        } else {
#ifndef Q_OS_UNIX
            // GTEST_SKIP returns from SetUp at once, so neither the session below nor the test
            // body runs on such a platform.
            GTEST_SKIP() << "pseudo-terminals are a Unix thing";
#endif
            const QString tty = tmp.filePath(QStringLiteral("exchange-tty"));
            ASSERT_TRUE(sim.start(
                { QStringLiteral("--pty"), tty, QStringLiteral("--transfer-out"), received }, simLog()));
            // The serial setting holds a number, not a path: LinkSerialPort 1 goes with the COM1
            // entry, which names the simulator's terminal. The file is closed, and so flushed,
            // before the session is built.
            QFile ini(QDir(data).filePath(QStringLiteral("ports.ini")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(QStringLiteral("COM1=%1\n").arg(tty).toUtf8());
            ini.close();
            s.write(key::LinkType, 0);
            s.write(key::LinkSerialPort, 1);
        }
        session = std::make_unique<Session>(data, ui, clock);
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(waitFor([&] { return session->link().LinkUp(); }, 60000));
        services = session->services();
        ASSERT_NE(services, nullptr);
        // The retries of the frames come after 1 s here instead of 3 s: the
        // rule itself is shown against the exchange in memory; here the
        // files matter, with fifty-odd lost acknowledgements.
        services->transferTiming().ackWaitSec = 1.0;
    }

    QString simLog() const
    {
        return tmp.filePath(QStringLiteral("sim.log"));
    }
    // Gives -1 when the query fails, so that a database error cannot pass for an empty table.
    int billRows()
    {
        QSqlQuery q(session->databases().billDb());
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM Bill")) && q.next() ? q.value(0).toInt() : -1;
    }

    QTemporaryDir tmp;
    QString data;
    QString received;
    SimProcess sim;
    ScriptedUiServices ui;
    SystemClock clock;
    // Declared after tmp, sim, ui and clock, so it is destroyed before them; it was built with
    // references to ui and clock and talks to the simulator until then.
    std::unique_ptr<Session> session;
    SwitchServices* services = nullptr;
};

} // namespace

TEST_P(TransfersAgainstTheSimulator, AVoiceFileArrivesByteForByte)
{
    const QByteArray file = pattern(50000, 3);
    tr::Refusal refusal;
    const QByteArray image = *tr::voiceImage(file, tr::VoiceKind::SelfRecorded, &refusal);
    VoiceDownload voice(session->link(), services->transferReports(), ui, services->transferTiming());
    QStringList status;
    // With replace set the list starts afresh, otherwise the text is added. The final comparison
    // therefore sees the texts since the last replacement, in order.
    services->transferReports().setVoiceStatusSink([&](const QString& text, bool replace) {
        if (replace)
            status.clear();
        status << text;
    });
    std::optional<VoiceDownload::State> end;
    QObject::connect(&voice, &VoiceDownload::finished, [&](VoiceDownload::State s) { end = s; });
    ASSERT_FALSE(voice.start(image, tr::VoiceKind::SelfRecorded).has_value());
    ASSERT_TRUE(waitFor([&] { return end.has_value(); }, 180000));
    EXPECT_EQ(*end, VoiceDownload::State::Written) << noticeTexts(ui).join(QLatin1Char('\n')).toStdString();
    const QByteArray got = readFile(QDir(received).filePath(QStringLiteral("voice-02.bin")));
    // 50000 bytes need 13 blocks, since 12 hold only 49152. The image is 53248 bytes long, and the
    // last 3248 must be the zero padding checked below.
    ASSERT_EQ(got.size(), 13 * 4096);
    EXPECT_TRUE(got.left(file.size()) == file);
    EXPECT_EQ(got.mid(file.size()), QByteArray(got.size() - file.size(), '\0'));
    EXPECT_EQ(status,
        (QStringList {
            "开始擦除...", "擦除完成！", "开始写入，需要较长时间，请耐心等待写入完成！", "写入完成！" }));
    EXPECT_FALSE(session->link().TransferInProgress());
    // The sink holds a reference to the local status list, while the services live on in the
    // fixture; it is taken out before the list goes away.
    services->transferReports().setVoiceStatusSink({});
}

TEST_P(TransfersAgainstTheSimulator, TheLargestFirmwareArrivesWhileAcknowledgementsAreLostAndATicketWaits)
{
    sim.command(QStringLiteral("acks drop 20"));
    // The largest size accepted: 262143 bytes fill 1024 frames of 256 bytes but for one, which is
    // the single zero checked at the end of the received file.
    const QByteArray file = pattern(262143, 11);
    tr::Refusal refusal;
    const QByteArray image = *tr::firmwareImage(file, &refusal);
    ASSERT_EQ(tr::frameCount(image), 1024);
    const int billsBefore = billRows();
    FirmwareUpgrade upgrade(session->link(), services->transferReports(), ui, services->transferTiming());
    std::optional<FirmwareUpgrade::Outcome> end;
    QObject::connect(&upgrade, &FirmwareUpgrade::finished, [&](FirmwareUpgrade::Outcome o) { end = o; });
    ASSERT_FALSE(upgrade.start(image).has_value());

    // A ticket comes while the frames go out; its acknowledgement cannot
    // leave during raw mode.
    ASSERT_TRUE(waitFor([&] { return upgrade.framesAcknowledged() >= 50; }, 120000));
    sim.command(QStringLiteral("ticket caller=8001 called=02088886666"));
    // The new row must appear while the upgrade still runs, which the next check confirms: storing
    // a ticket does not wait for the raw mode to end, only its acknowledgement does.
    ASSERT_TRUE(waitFor([&] { return billRows() == billsBefore + 1; }, 60000));
    EXPECT_TRUE(upgrade.running());

    ASSERT_TRUE(waitFor([&] { return end.has_value(); }, 600000));
    EXPECT_EQ(*end, FirmwareUpgrade::Outcome::Done) << noticeTexts(ui).join(QLatin1Char('\n')).toStdString();
    // The simulator is a separate process and writes its file in its own time, so the upgrade's
    // end does not yet mean that the file is there.
    ASSERT_TRUE(waitFor(
        [&] { return QFile::exists(QDir(received).filePath(QStringLiteral("firmware.bin"))); }, 30000));
    const QByteArray got = readFile(QDir(received).filePath(QStringLiteral("firmware.bin")));
    ASSERT_EQ(got.size(), 1024 * 256);
    EXPECT_TRUE(got.left(file.size()) == file);
    EXPECT_EQ(got.at(got.size() - 1), '\0');
    const QString log = readTextFile(simLog());
    // All 1024 frames need an acknowledgement that gets through. With one in twenty dropped, that
    // takes at least 51 drops, and resent frames add a few more.
    EXPECT_GE(log.count(QStringLiteral("acknowledgement dropped")), 50);

    // The exchange's end of the upgrade is told; the ticket it repeated is
    // acknowledged now and stored once.
    ASSERT_TRUE(waitFor(
        [&] { return noticeTexts(ui).contains(QStringLiteral("交换机升级完成，请重新进行初始化参数！")); },
        30000));
    ASSERT_TRUE(waitFor([&] { return readTextFile(simLog()).contains(QStringLiteral("delivered")); }, 30000));
    EXPECT_EQ(billRows(), billsBefore + 1);
    EXPECT_FALSE(session->link().TransferInProgress());
}

TEST_P(TransfersAgainstTheSimulator, WakeUpCallsAreRecordedAndTheLastEndsTheService)
{
    // Port 3 (8003) to be woken at 7:30, twice.
    session->link().SendCommand(QStringLiteral("CC22180003071E02"));
    // The wake commands below reach the simulator by sim.command() and not over the link, so the
    // order must be seen in its log first or they could overtake it.
    ASSERT_TRUE(
        waitFor([&] { return readTextFile(simLog()).contains(QStringLiteral("CC22180003071E02")); }, 30000));
    sim.command(QStringLiteral("wake 3 fail"));
    sim.command(QStringLiteral("wake 3 ok"));
    WakeReports& wake = services->wakeReports();
    ASSERT_TRUE(waitFor([&] { return wake.recordCount() == 2; }, 30000));
    // Sorting by rowid gives the records in the order they were stored: the failed call first with
    // type 2, then the answered one with type 1.
    QSqlQuery q(session->databases().switchDb());
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT CsWakeType, CsCode, CsWakeTime FROM WakeRecord ORDER BY rowid")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("8003"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("7:30"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    // After the second of the two calls the extension's own row must be back to no wake-up: time
    // FFFF and type 00.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT CsWakeTime, CsWakeType FROM InsideExt WHERE CsIndex = 3")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("FFFF"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("00"));
}

// The lambda gives readable suffixes, Tcp and Pty, in place of the default index, so one wire can
// be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Wires, TransfersAgainstTheSimulator, ::testing::Values(Wire::Tcp, Wire::Pty),
    [](const ::testing::TestParamInfo<Wire>& info) {
        return std::string(info.param == Wire::Tcp ? "Tcp" : "Pty");
    });
