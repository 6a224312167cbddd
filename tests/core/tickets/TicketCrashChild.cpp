// The child of the ticket crash test: plays the exchange (each ticket
// repeated until acknowledged) against a TicketIntake over the data in DIR,
// from ticket FROM on, writing every acknowledgement it receives to acks.txt
// before moving on to the next ticket. The test kills it at any moment.
//
//   ticket-crash-child DIR FROM
#include "ManualClock.h"
#include "TicketCrashLines.h"
#include "TicketTestSupport.h"
#include "app/Settings.h"
#include "app/StatusPanes.h"
#include "tickets/TicketIntake.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

using namespace quorvel;
using namespace quorvel::test;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int from = args.value(2).toInt(&ok);
    if (args.size() != 3 || !ok) {
        std::fprintf(stderr, "usage: ticket-crash-child DIR FROM\n");
        return 2;
    }
    const QString dir = args.value(1);
    QFile acks(dir + QStringLiteral("/acks.txt"));
    if (!acks.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "cannot open acks.txt\n");
        return 1;
    }
    TicketDatabases dbs(dir);
    Settings settings(dir);
    StatusPanes panes;
    ManualClock clock;
    int current = from;
    bool acked = false;
    TicketIntake intake(
        dbs.bill(), dbs.switchDb(), settings, panes, clock, [&](const QString& cmd, TicketIntake::AckKind) {
            if (cmd == QStringLiteral("CC65") + lineOf(current).mid(4, 2)) {
                acks.write(QByteArray::number(current) + '\n'); // reaches the kernel before we go on
                acked = true;
            }
        });
    for (; current < kTickets; ++current) {
        acked = false;
        for (int attempt = 0; attempt < 20 && !acked; ++attempt)
            intake.handleTicketLine(lineOf(current));
        if (!acked) {
            std::fprintf(stderr, "ticket %d never acknowledged\n", current);
            return 1;
        }
    }
    return 0;
}
