// Jobs against the built quorvel-sim over loopback TCP, with the real ticks:
// an exchange that follows every echo at once by a status line must still
// see each confirmed command exactly once.
#include "Programs.h"
#include "ScriptedUiServices.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "app/Timing.h"
#include "link/LinkTransport.h"
#include "link/SwitchLink.h"

#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

TEST(JobsAgainstTheSimulator, EachCommandIsWrittenOnceWhenAStatusLineFollowsItsEcho)
{
    constexpr int kCommands = 200;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SimProcess sim;
    ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QStringLiteral("0") }));
    sim.command(QStringLiteral("echotail on"));

    Settings settings(dir.path());
    settings.writeLong(slot::LinkType, 1);
    settings.writeString(slot::LinkHost, QStringLiteral("127.0.0.1"));
    settings.writeLong(slot::LinkTcpPort, sim.port());
    SystemClock clock;
    Timing timing;
    ScriptedUiServices ui;
    StatusPanes panes;
    SwitchLink link(settings, clock, timing, ui, panes, dir.path());
    QHash<QString, int> sent;
    int statusLines = 0;
    link.setSentLineHook([&](const QString& l) { ++sent[l]; });
    link.setReceivedLineHook([&](const QString& l) {
        if (l.startsWith(QLatin1String("CC91")))
            ++statusLines;
    });
    link.start();
    ASSERT_TRUE(waitFor([&] { return link.transport() && link.transport()->isConnected(); }, 30000));

    // One job of 200 confirmed commands, as a batch write would send them.
    LinkJob job(QStringLiteral("批量替换"));
    int confirmed = 0;
    QStringList lines;
    for (int port = 0; port < kCommands; ++port) {
        lines << QStringLiteral("CC2201%1").arg(port, 4, 16, QLatin1Char('0')).toUpper()
                + QStringLiteral("05");
        job.sendAndConfirm(lines.back(), [&](bool ok) { confirmed += ok ? 1 : 0; });
    }
    bool done = false;
    QObject::connect(&link.jobs(), &JobRunner::finished, [&](const JobReport&) { done = true; });
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    ASSERT_TRUE(waitFor([&] { return done; }, 600000));

    EXPECT_EQ(confirmed, kCommands);
    EXPECT_GE(statusLines, kCommands - 1); // the status lines did come behind the echoes
    for (const QString& l : lines)
        EXPECT_EQ(sent.value(l), 1) << l.toStdString();
}
