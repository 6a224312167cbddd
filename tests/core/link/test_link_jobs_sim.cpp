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
#include "link/RangeRead.h"
#include "link/SwitchLink.h"

#include <QHash>
#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// quorvel-sim on a loopback port and a link to it with the real ticks.
class JobsAgainstTheSimulator : public ::testing::Test {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so no job runs without a
    // simulator behind it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Port 0 leaves the choice of a free port to the system; connectLink() takes the real one
        // from sim.port().
        ASSERT_TRUE(sim.start({ QStringLiteral("--tcp"), QStringLiteral("0") }));
    }
    // Connects the link; `before` sets its hooks before it starts.
    void connectLink(const std::function<void(SwitchLink&)>& before = {})
    {
        // Written before the link is built and started, since the port is known only once the
        // simulator runs.
        settings.write(key::LinkType, 1);
        settings.write(key::LinkHost, QStringLiteral("127.0.0.1"));
        settings.write(key::LinkTcpPort, sim.port());
        link = std::make_unique<SwitchLink>(settings, clock, timing, ui, panes, dir.path());
        if (before)
            before(*link);
        // Started after `before` has run, so the hooks are in place for the first line in either
        // direction.
        link->start();
        // The transport pointer is tested first because it may still be null while the link comes
        // up.
        ASSERT_TRUE(waitFor([&] { return link->transport() && link->transport()->isConnected(); }, 30000));
    }

    // Declared before the settings, which take its path when they are constructed.
    QTemporaryDir dir;
    SimProcess sim;
    Settings settings { dir.path() };
    SystemClock clock;
    Timing timing;
    ScriptedUiServices ui;
    StatusPanes panes;
    // Declared last, so it is destroyed before the settings, clock, panes and other objects it was
    // built with.
    std::unique_ptr<SwitchLink> link;
};

} // namespace

TEST_F(JobsAgainstTheSimulator, EachCommandIsWrittenOnceWhenAStatusLineFollowsItsEcho)
{
    constexpr int kCommands = 200;
    sim.command(QStringLiteral("echotail on"));
    // Counts by full text; the commands differ in their port digits, so a count above 1 means a
    // command was written again.
    QHash<QString, int> sent;
    int statusLines = 0;
    connectLink([&](SwitchLink& l) {
        l.setSentLineHook([&](const QString& line) { ++sent[line]; });
        l.setReceivedLineHook([&](const QString& line) {
            if (line.startsWith(QLatin1String("CC91")))
                ++statusLines;
        });
    });
    // The local name hides the fixture's pointer, hence the this-> on the right.
    SwitchLink& link = *this->link;

    // One job of 200 confirmed commands, as a batch write would send them.
    LinkJob job(QStringLiteral("批量替换"));
    int confirmed = 0;
    QStringList lines;
    for (int port = 0; port < kCommands; ++port) {
        // Port 26 gives "CC2201001A05": four upper-case hex digits between the prefix and the
        // value 05.
        lines << QStringLiteral("CC2201%1").arg(port, 4, 16, QLatin1Char('0')).toUpper()
                + QStringLiteral("05");
        job.sendAndConfirm(lines.back(), [&](bool ok) { confirmed += ok ? 1 : 0; });
    }
    bool done = false;
    // Connected before the start, so the end of the job cannot be missed.
    QObject::connect(&link.jobs(), &JobRunner::finished, [&](const JobReport&) { done = true; });
    // An empty result means the job was accepted.
    ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
    ASSERT_TRUE(waitFor([&] { return done; }, 600000));

    EXPECT_EQ(confirmed, kCommands);
    // One fewer is allowed because the job can end on the last echo, before the status line behind
    // it has arrived.
    EXPECT_GE(statusLines, kCommands - 1); // the status lines did come behind the echoes
    for (const QString& l : lines)
        EXPECT_EQ(sent.value(l), 1) << l.toStdString();
}

TEST_F(JobsAgainstTheSimulator, ARangeReadOfEveryWidthArrivesWholeAndExactlyAsTheExchangeHoldsIt)
{
    // Values that differ port by port, so a port out of place shows.
    for (int port = 0; port < 256; port += 7) {
        const QString p = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
        // The port in decimal, padded to 16 digits: port 252 stores 0000000000000252 under the hex
        // port 00FC.
        sim.command(
            QStringLiteral("apply CC2254") + p + QStringLiteral("%1").arg(port, 16, 10, QLatin1Char('0')));
        sim.command(QStringLiteral("apply CC2200") + p + QStringLiteral("%1FFFF").arg(6000 + port));
        sim.command(QStringLiteral("apply CC2217") + p
            + QStringLiteral("%1").arg(port % 100, 4, 10, QLatin1Char('0')));
    }

    connectLink();
    SwitchLink& link = *this->link;

    struct Case {
        const char* code;
        const char* type; // the exchange's table
        int item;
        // The last port, inclusive, so a case covers last + 1 ports.
        int last;
        // Characters per value in the answer.
        int width;
    };
    const Case cases[] = {
        { "CC20", "22", 3, 255, 2 },
        { "CC20", "22", 17, 255, 4 },
        { "CC20", "22", 18, 255, 6 },
        { "CC20", "22", 0, 255, 8 },
        { "CC20", "22", 54, 255, 16 },
        { "CC30", "32", 10, 255, 8 },
        { "CC40", "42", 13, 31, 32 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 item %2").arg(QString::fromLatin1(c.code)).arg(c.item).toStdString());
        const QString item = QStringLiteral("%1").arg(c.item, 2, 10, QLatin1Char('0'));
        // The exchange's own copy of the item, port by port.
        const qsizetype from = sim.output().size();
        // The output offset was taken before this command, so the end mark of an earlier dump of
        // the same table cannot satisfy the wait.
        sim.command(QStringLiteral("dump %1 %2").arg(QString::fromLatin1(c.type), item));
        ASSERT_TRUE(waitFor(
            [&] {
                return sim.output().indexOf(
                           QStringLiteral("dump %1 end").arg(QString::fromLatin1(c.type)), from)
                    >= 0;
            },
            30000));
        QMap<int, QString> held;
        for (const QString& l : sim.output().mid(from).split(QLatin1Char('\n'))) {
            const QStringList f = l.split(QLatin1Char(' '));
            // The third field is two digits of item and four hex digits of port: "17001A" is item
            // 17, port 26. Other items and other lines are dropped.
            if (f.size() == 4 && f[2].size() == 6 && f[2].startsWith(item))
                held[f[2].mid(2).toInt(nullptr, 16)] = f[3];
        }
        ASSERT_EQ(held.size(), c.last + 1);

        RangeRead read;
        read.code = QString::fromLatin1(c.code);
        read.item = c.item;
        read.last = c.last;
        read.width = c.width;
        QMap<int, QString> got;
        int lines = 0;
        // Empty until the read reports its end, which keeps "not finished" apart from "failed".
        std::optional<bool> whole;
        LinkJob job(QStringLiteral("读取交换机数据"));
        job.showProgress(false);
        job.append(read.steps(
            [&](const QString& answer) {
                ++lines;
                // With ten characters of header, 32-character values fit nine to a line: 298
                // characters, and 299 with the one added.
                EXPECT_LT(answer.size() + 1, 300) << "every answer fits on a line";
                // Characters 6 to 9 hold the first port in hex and the values follow from 10. At
                // width 8, characters 18 to 25 belong to port first + 1.
                const int first = answer.mid(6, 4).toInt(nullptr, 16);
                const QString values = answer.mid(10);
                for (int k = 0; k * c.width < values.size(); ++k)
                    got[first + k] = values.mid(k * c.width, c.width);
            },
            [&](bool w) { whole = w; }));
        ASSERT_FALSE(link.jobs().start(std::move(job)).has_value());
        ASSERT_TRUE(waitFor([&] { return whole.has_value(); }, 120000));
        EXPECT_TRUE(*whole);
        // A repeated answer would merely overwrite its ports in the map, so the count is what
        // reveals it.
        EXPECT_EQ(lines, int(read.chunks().size()));
        // Compares ports and values together, so a missing, extra or shifted port fails as well as
        // a wrong value.
        EXPECT_EQ(got, held);
    }
}
