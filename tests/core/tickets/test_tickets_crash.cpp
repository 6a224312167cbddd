// The repeat filter survives a kill at any moment: a child process takes in
// tickets from a scripted exchange and is killed at an arbitrary point; the
// exchange then repeats its first unacknowledged ticket to a fresh run over
// the same files. Every ticket acknowledged must be in Bill exactly once.
#include "TicketTestSupport.h"
#include "WaitFor.h"

#include "ManualClock.h"
#include "app/Clock.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "tickets/TicketIntake.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <set>

using namespace quorvel;
using quorvel::test::TicketDatabases;
using quorvel::test::TicketFields;

namespace {

constexpr int kTickets = 200;
const char* const kDirEnv = "QUORVEL_TICKET_CRASH_DIR";
const char* const kFromEnv = "QUORVEL_TICKET_CRASH_FROM";

QString lineOf(int index)
{
    TicketFields f;
    f.serial = QString::asprintf("%02d", index % 100);
    f.called = QStringLiteral("7") + QString::number(index).rightJustified(6, QLatin1Char('0'));
    return quorvel::test::ticketLine(f);
}

QString recverOf(int index)
{
    return QStringLiteral("7") + QString::number(index).rightJustified(6, QLatin1Char('0'));
}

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

// The child: plays the exchange (each ticket repeated until acknowledged)
// against a TicketIntake, writing every acknowledgement it receives to
// acks.txt before moving on to the next ticket.
TEST(TicketCrashChild, Ingest)
{
    const QString dir = qEnvironmentVariable(kDirEnv);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as the child of TicketCrash.EveryAcknowledgedTicketIsStoredOnce";
    const int from = qEnvironmentVariableIntValue(kFromEnv);

    QFile acks(dir + QStringLiteral("/acks.txt"));
    ASSERT_TRUE(acks.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    TicketDatabases dbs(dir);
    Settings settings(dir);
    StatusPanes panes;
    ManualClock clock;
    int current = from;
    bool acked = false;
    TicketIntake intake(dbs.bill(), dbs.switchDb(), settings, panes, clock, [&](const QString& cmd) {
        if (cmd == QStringLiteral("CC65") + lineOf(current).mid(4, 2)) {
            acks.write(QByteArray::number(current) + '\n'); // reaches the kernel before we go on
            acked = true;
        }
    });
    for (; current < kTickets; ++current) {
        acked = false;
        for (int attempt = 0; attempt < 20 && !acked; ++attempt)
            intake.handleTicketLine(lineOf(current));
        ASSERT_TRUE(acked) << "ticket " << current << " never acknowledged";
    }
}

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

    auto* rng = QRandomGenerator::global();
    for (int round = 0; round < 12; ++round) {
        const std::vector<int> acks = readAcks(dir);
        const int from = acks.empty() ? 0 : acks.back() + 1;
        if (from >= kTickets)
            break;
        const bool last = round == 11;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kDirEnv), dir);
        env.insert(QString::fromLatin1(kFromEnv), QString::number(from));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=TicketCrashChild.Ingest") });
        ASSERT_TRUE(child.waitForStarted(30000));
        if (!last) {
            // Kill it somewhere in the middle of its work, after a few more acknowledgements.
            const size_t target = acks.size() + 1 + rng->bounded(25);
            quorvel::test::waitFor(
                [&] { return readAcks(dir).size() >= target || child.state() == QProcess::NotRunning; },
                60000);
            child.kill();
        }
        ASSERT_TRUE(child.waitForFinished(120000));
        check(last ? "after the final run" : "after a kill");
    }
    EXPECT_EQ(check("at the end"), size_t(kTickets));
    EXPECT_EQ(readAcks(dir).back(), kTickets - 1);
}

} // namespace
