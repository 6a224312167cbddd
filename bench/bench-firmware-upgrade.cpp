// The firmware upgrade's transfer time against its stop-and-wait limit.
//
// A firmware file of 262,143 bytes is 1024 frames; one frame is in flight at
// a time, so the transfer cannot be faster than frames × round trip (plus
// the second the upgrade waits after "CC0200"). The bench measures:
//
//   frame_round_trip_ms   a frame written straight to quorvel-sim over
//                         loopback TCP until its acknowledgement is read
//                         (median of 200, no program in between)
//   stop_and_wait_limit_s 1024 × that round trip + 1 s
//   transfer_s            the program's upgrade (Session, link job, TCP to
//                         quorvel-sim) from start to its end
//   per_frame_ms          (transfer − 1 s) / 1024
//   receive_tick_ms       the interval at which the program frames received
//                         lines: an acknowledgement waits for it
//
// Prints "name value unit" lines. Usage:
//   bench-firmware-upgrade [--drop N] [--bin DIR]   (N: the simulator drops
//                          every N-th acknowledgement; DIR holds quorvel-sim
//                          and quorvel-initdb, default this program's folder)
#include "Session.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "app/UiServices.h"
#include "link/SwitchLink.h"
#include "services/FirmwareUpgrade.h"
#include "services/SwitchServices.h"
#include "services/TransferImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace quorvel;

namespace {

void print(const char* name, double value, const char* unit)
{
    std::printf("%s %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

QString g_bin;

QString bin(const QString& name)
{
    return QDir(g_bin).filePath(name);
}

bool waitUntil(const std::function<bool()>& done, int boundMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A quorvel-sim on a free loopback port; 0 when it did not start.
int startSim(QProcess& sim, const QStringList& extra)
{
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.setStandardErrorFile(QProcess::nullDevice());
    sim.start(bin(QStringLiteral("quorvel-sim")),
        QStringList { QStringLiteral("--tcp"), QStringLiteral("0") } + extra);
    if (!sim.waitForStarted(20000))
        return 0;
    QString out;
    static const QRegularExpression re(QStringLiteral("listening 127\\.0\\.0\\.1:(\\d+)"));
    int port = 0;
    waitUntil(
        [&] {
            sim.waitForReadyRead(50);
            out += QString::fromUtf8(sim.readAllStandardOutput());
            const auto m = re.match(out);
            if (m.hasMatch())
                port = m.captured(1).toInt();
            return port > 0;
        },
        20000);
    return port;
}

// Median round trip of a raw frame against the simulator, nothing between.
double frameRoundTripMs()
{
    QProcess sim;
    const int port = startSim(sim, {});
    if (port == 0)
        return -1;
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!s.waitForConnected(10000))
        return -1;
    s.write("CC0200\r");
    s.waitForBytesWritten(1000);
    QByteArray in;
    waitUntil(
        [&] {
            s.waitForReadyRead(20);
            in += s.readAll();
            return in.contains("CC0201");
        },
        5000);
    const QByteArray image(256 * 200, '\x33');
    std::vector<double> times;
    for (int k = 0; k < 200; ++k) {
        const QByteArray frame = transfer::firmwareFrame(image, k);
        const QByteArray ack = transfer::frameAck(k).toLatin1() + '\r';
        in.clear();
        QElapsedTimer t;
        t.start();
        s.write(frame);
        s.flush();
        while (!in.contains(ack) && t.elapsed() < 5000) {
            s.waitForReadyRead(5);
            in += s.readAll();
        }
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    s.disconnectFromHost();
    sim.terminate();
    sim.waitForFinished(5000);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_bin = QCoreApplication::applicationDirPath();
    int drop = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--bin") && i + 1 < args.size())
            g_bin = args[++i];
        else if (args[i] == QLatin1String("--drop") && i + 1 < args.size())
            drop = args[++i].toInt();
    }

    const int frames = 1024;
    const double rtt = frameRoundTripMs();
    if (rtt < 0) {
        std::fprintf(stderr, "quorvel-sim did not answer\n");
        return 1;
    }
    print("frame_round_trip_ms", rtt, "ms");
    print("stop_and_wait_limit_s", (frames * rtt) / 1000.0 + 1.0, "s");

    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    QProcess init;
    init.start(bin(QStringLiteral("quorvel-initdb")),
        { data, QStringLiteral("--admin-password"), QStringLiteral("pw") });
    if (!init.waitForFinished(60000) || init.exitCode() != 0) {
        std::fprintf(stderr, "quorvel-initdb failed\n");
        return 1;
    }
    QProcess sim;
    const int port = startSim(sim, {});
    if (port == 0) {
        std::fprintf(stderr, "quorvel-sim did not start\n");
        return 1;
    }
    if (drop > 0)
        sim.write(QStringLiteral("acks drop %1\n").arg(drop).toUtf8());
    {
        Settings s(data);
        s.write(key::LinkType, 1);
        s.write(key::LinkHost, QStringLiteral("127.0.0.1"));
        s.write(key::LinkTcpPort, port);
    }
    SilentUiServices ui;
    SystemClock clock;
    Session session(data, ui, clock);
    if (!session.start() || !waitUntil([&] { return session.link().LinkUp(); }, 60000)) {
        std::fprintf(stderr, "the link did not come up\n");
        return 1;
    }
    SwitchServices& services = *session.services();
    transfer::Refusal refusal;
    const QByteArray image = *transfer::firmwareImage(QByteArray(262143, '\x5A'), &refusal);
    FirmwareUpgrade upgrade(session.link(), services.transferReports(), ui, services.transferTiming());
    bool ended = false;
    FirmwareUpgrade::Outcome outcome = FirmwareUpgrade::Outcome::Aborted;
    QObject::connect(&upgrade, &FirmwareUpgrade::finished, [&](FirmwareUpgrade::Outcome o) {
        ended = true;
        outcome = o;
    });
    QElapsedTimer t;
    t.start();
    if (upgrade.start(image)) {
        std::fprintf(stderr, "the upgrade did not start\n");
        return 1;
    }
    waitUntil([&] { return ended; }, 30 * 60 * 1000);
    const double seconds = double(t.elapsed()) / 1000.0;
    if (!ended || outcome != FirmwareUpgrade::Outcome::Done) {
        std::fprintf(stderr, "the upgrade did not complete\n");
        return 1;
    }
    print("frames", frames, "frames");
    print("transfer_s", seconds, "s");
    print("per_frame_ms", (seconds - 1.0) * 1000.0 / frames, "ms");
    print("receive_tick_ms", session.timing().receiveTickMs, "ms");
    if (drop > 0)
        print("acknowledgements_dropped_every", drop, "frames");
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
