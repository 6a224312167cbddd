// "CC0909" is the heartbeat; the exchange answers it with the same line.
#include "CommandRouter.h"
#include "SimContext.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {

void answerHeartbeat(SimContext& context, const QString& line)
{
    if (line == QLatin1String("CC0909"))
        context.reply(line);
    else
        qCInfo(lcLink).noquote() << "no answer simulated for:" << line;
}

const CommandRouter::Registration reg(QStringLiteral("CC0909"), &answerHeartbeat);

} // namespace

} // namespace quorvel::sim
