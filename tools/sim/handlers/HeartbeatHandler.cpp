// "CC0909" is the heartbeat; the exchange answers it with the same line.
// Other type-09 commands ("CC0907": keep the changed settings) are set
// commands and are echoed.
#include "CommandRouter.h"
#include "SetCommandHandler.h"
#include "SimContext.h"

namespace quorvel::sim {

namespace {

void answerHeartbeat(SimContext& context, const QString& line)
{
    if (line == QLatin1String("CC0909"))
        context.reply(line);
    else
        applySetCommand(context, line);
}

const CommandRouter::Registration reg(QStringLiteral("CC09"), &answerHeartbeat);

} // namespace

} // namespace quorvel::sim
