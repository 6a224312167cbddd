// The transfer commands: voice download ("CC030B..", "CC030C..") and firmware
// upgrade ("CC0200", the frames, "CC05FF"). None is echoed; Transfers gives
// each its own answer.
#include "CommandRouter.h"
#include "SimContext.h"
#include "Transfers.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {

void transfer(SimContext& context, const QString& line)
{
    if (Transfers* t = context.transfers())
        t->onLine(line);
    else
        qCInfo(lcLink).noquote() << "no answer simulated for:" << line;
}

const CommandRouter::Registration reg03(QStringLiteral("CC03"), &transfer);
const CommandRouter::Registration reg02(QStringLiteral("CC02"), &transfer);
const CommandRouter::Registration reg05(QStringLiteral("CC05"), &transfer);

} // namespace

} // namespace quorvel::sim
