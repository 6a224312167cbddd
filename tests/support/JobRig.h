#pragma once

// The rig of the tests of link jobs (the link's own, and those of the
// services and their dialogs): a SwitchLink over a transport in memory, on
// a clock that only moves when the test moves it. No event loop runs: the
// test plays the three ticks and the exchange itself, 10 ms of clock at a
// time, so every round of every wait happens at a known moment.
#include "FakeTransport.h"
#include "ManualClock.h"
#include "ScriptedUiServices.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "app/Timing.h"
#include "link/SwitchLink.h"

#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>

// Lines show as text in the messages of failed expectations.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace quorvel::test {

inline const QString kSet = QStringLiteral("CC2201000105");
inline const QString kPortStatus = QStringLiteral("CC910000000000FF00000000FFFFFFFFFFFFFFFF");

// One line the exchange sends, and when.
struct Arrival {
    qint64 atMs;
    QByteArray bytes;
};

class JobsTest : public ::testing::Test {
public:
    // How the exchange answers each line written to it: the lines it sends
    // back, each after a delay.
    using Rule = std::function<std::vector<Arrival>(const QString& written)>;

protected:
    void SetUp() override
    {
        settings.write(key::LinkType, 1);
        settings.write(key::LinkHost, QStringLiteral("127.0.0.1"));
        settings.write(key::LinkTcpPort, 5000);
        auto t = std::make_unique<FakeTransport>();
        fake = t.get();
        link.start(std::move(t));
        // The ticks are played by hand.
        link.receiver().stop();
        link.supervisor().stop();
        link.clearSendQueue();
        QObject::connect(
            &link.jobs(), &JobRunner::finished, [this](const JobReport& r) { reports.push_back(r); });
        QObject::connect(&link.jobs(), &JobRunner::progress, [this](int done, int total) {
            progressSeen.push_back({ done, total });
        });
    }

    void exchangeAnswers(Rule rule) { m_rule = std::move(rule); }
    // A line the exchange sends on its own, after the delay.
    void exchangeSends(qint64 afterMs, const QString& line)
    {
        m_arrivals.push_back({ clock.monotonicMs() + afterMs, line.toLatin1() + '\r' });
    }

    // Moves the clock on, 10 ms at a time, playing the ticks on the way: the
    // send and receive ticks every 50 ms, the exchange's answers when due,
    // and the job runner's timer.
    void run(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += 10) {
            clock.advanceMs(10);
            const qint64 now = clock.monotonicMs();
            for (auto it = m_arrivals.begin(); it != m_arrivals.end();) {
                if (it->atMs <= now) {
                    fake->deliver(it->bytes);
                    it = m_arrivals.erase(it);
                } else {
                    ++it;
                }
            }
            if (now % 50 == 0) {
                link.sendQueue().tick();
                answerNewWrites();
                link.receiver().tick();
            }
            link.jobs().poll();
        }
    }
    // Moves on to the next moment the ticks play, so that lines sent from
    // now on are framed the moment they arrive.
    void alignToTick()
    {
        while (clock.monotonicMs() % 50 != 0)
            run(10);
    }
    // Runs until no job runs, for at most boundMs of clock.
    void runToEnd(qint64 boundMs = 60000)
    {
        for (qint64 t = 0; t < boundMs && link.jobs().busy(); t += 10)
            run(10);
    }

    int written(const QString& line) const { return int(m_writeTimes.count(line)); }
    std::vector<qint64> writeTimes(const QString& line) const
    {
        std::vector<qint64> out;
        const auto range = m_writeTimes.equal_range(line);
        for (auto it = range.first; it != range.second; ++it)
            out.push_back(it->second);
        return out;
    }

    // The lines written at or after the moment (heartbeats left out), in order.
    std::vector<QString> writtenSince(qint64 atMs) const
    {
        std::vector<QString> out;
        for (const auto& [line, at] : m_writeLog) {
            if (at >= atMs && line != QLatin1String("CC0909"))
                out.push_back(line);
        }
        return out;
    }

    // How often the line was written at or after the moment.
    int writtenSince(const QString& line, qint64 atMs) const
    {
        const std::vector<QString> lines = writtenSince(atMs);
        return int(std::count(lines.begin(), lines.end(), line));
    }

    QTemporaryDir dir;
    Settings settings { dir.path() };
    ManualClock clock;
    Timing timing;
    test::ScriptedUiServices ui;
    StatusPanes panes;
    SwitchLink link { settings, clock, timing, ui, panes, dir.path() };
    FakeTransport* fake = nullptr;
    std::vector<JobReport> reports;
    std::vector<std::pair<int, int>> progressSeen;

private:
    void answerNewWrites()
    {
        while (m_seenWrites < fake->writes.size()) {
            const QString line = QString::fromLatin1(fake->writes[m_seenWrites]).chopped(1);
            ++m_seenWrites;
            m_writeTimes.insert({ line, clock.monotonicMs() });
            m_writeLog.push_back({ line, clock.monotonicMs() });
            if (!m_rule)
                continue;
            for (Arrival a : m_rule(line)) {
                a.atMs += clock.monotonicMs();
                m_arrivals.push_back(a);
            }
        }
    }

    Rule m_rule;
    std::vector<Arrival> m_arrivals;
    qsizetype m_seenWrites = 0;
    std::multimap<QString, qint64> m_writeTimes;
    std::vector<std::pair<QString, qint64>> m_writeLog;
};

// An exchange that echoes every set command after the delay, then (when
// asked) a status line right behind it.
inline JobsTest::Rule echoing(qint64 delayMs, std::vector<std::pair<qint64, QString>> behind = {})
{
    return [delayMs, behind](const QString& line) {
        std::vector<Arrival> out;
        if (line == QLatin1String("CC0909"))
            return out;
        out.push_back({ delayMs, line.toLatin1() + '\r' });
        for (const auto& [after, extra] : behind)
            out.push_back({ delayMs + after, extra.toLatin1() + '\r' });
        return out;
    };
}

} // namespace quorvel::test
