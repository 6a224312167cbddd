// "CC65" + serial: the program took the ticket of that serial.
#include "CommandRouter.h"
#include "SimContext.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {

void takeAcknowledgement(SimContext& context, const QString& line)
{
    if (line.size() != 6) {
        qCWarning(lcTickets) << "a ticket acknowledgement is \"CC65\" and two characters, ignored:" << line;
        return;
    }
    context.ticketAcknowledged(line.mid(4, 2));
}

const CommandRouter::Registration reg(QStringLiteral("CC65"), &takeAcknowledgement);

} // namespace

} // namespace quorvel::sim
