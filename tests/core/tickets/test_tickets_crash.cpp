// The repeat filter survives a kill at any moment: a child process
// (ticket-crash-child) takes in tickets from a scripted exchange and is
// killed at an arbitrary point; the exchange then repeats its first
// unacknowledged ticket to a fresh run over the same files. Every ticket
// acknowledged must be in Bill exactly once.
#include "TicketCrashLines.h"
#include "TicketTestSupport.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <cstdio>
#include <set>

using namespace quorvel;
using quorvel::test::kTickets;
using quorvel::test::recverOf;
using quorvel::test::TicketDatabases;

namespace {

// Indexes of the tickets the exchange saw acknowledged, one per line.
std::vector<int> readAcks(const QString& dir)
{
    std::vector<int> out;
    QFile f(dir + QStringLiteral("/acks.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (!l.isEmpty())
            out.push_back(l.toInt());
    return out;
}

} // namespace

TEST(TicketCrash, EveryAcknowledgedTicketIsStoredOnce)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    {
        TicketDatabases create(dir);
    }

    const auto check = [&](const char* when) -> size_t {
        SCOPED_TRACE(when);
        TicketDatabases dbs(dir);
        std::multiset<QString> stored;
        for (const QString& r : dbs.recvers())
            stored.insert(r);
        for (const QString& r : stored)
            EXPECT_EQ(stored.count(r), 1u) << "stored twice: " << r.toStdString();
        for (int i : readAcks(dir))
            EXPECT_EQ(stored.count(recverOf(i)), 1u) << "acknowledged but not stored: " << i;
        return stored.size();
    };

    // The moments of the kills come from a seed: printed, and taken from
    // QUORVEL_TEST_KILL_SEED when set, so a failing run can be repeated.
    bool seedGiven = false;
    const quint32 given = qEnvironmentVariable("QUORVEL_TEST_KILL_SEED").toUInt(&seedGiven);
    const quint32 seed = seedGiven ? given : QRandomGenerator::global()->generate();
    std::printf("kill seed %u (QUORVEL_TEST_KILL_SEED=%u repeats these kills)\n", seed, seed);
    std::fflush(stdout);
    SCOPED_TRACE(testing::Message() << "kill seed " << seed);
    QRandomGenerator generator(seed);
    QRandomGenerator* rng = &generator;
    for (int round = 0; round < 12; ++round) {
        const std::vector<int> acks = readAcks(dir);
        const int from = acks.empty() ? 0 : acks.back() + 1;
        if (from >= kTickets)
            break;
        const bool last = round == 11;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ticket-crash-child"),
            { dir, QString::number(from) });
        ASSERT_TRUE(child.waitForStarted(30000));
        if (!last) {
            // Kill it somewhere in the middle of its work, after a few more acknowledgements.
            const size_t target = acks.size() + 1 + rng->bounded(25);
            quorvel::test::waitFor(
                [&] { return readAcks(dir).size() >= target || child.state() == QProcess::NotRunning; },
                60000);
            child.kill();
        }
        // A child that had already taken its last ticket before the kill has
        // ended by itself; waitForFinished() is false for an ended process.
        ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(120000));
        check(last ? "after the final run" : "after a kill");
    }
    EXPECT_EQ(check("at the end"), size_t(kTickets));
    // A run may end (or be killed) before the exchange saw any
    // acknowledgement; at the end the last ticket must have been.
    const std::vector<int> acks = readAcks(dir);
    ASSERT_FALSE(acks.empty()) << "no ticket was ever acknowledged";
    EXPECT_EQ(acks.back(), kTickets - 1);
}
