// Range reads ("CC20", "CC30", "CC40") and extract requests are not set
// commands: they are never echoed. Until their answers are built (one handler
// file each, registering the same prefix, replaces the entry here) the
// exchange leaves them unanswered.
#include "CommandRouter.h"
#include "SetCommandHandler.h"
#include "SimContext.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {

void leaveUnanswered(SimContext&, const QString& line)
{
    qCInfo(lcLink) << "no answer simulated for:" << line;
}

bool isExtract(const QString& line)
{
    return line == QLatin1String("CC16FFFF") || line == QLatin1String("CC18FF")
        || line == QLatin1String("CC76FF") || line == QLatin1String("CC7000FF")
        || line == QLatin1String("CC51FFFF")
        || (line.size() == 8 && line.startsWith(QLatin1String("CC51")) && line.endsWith(QLatin1String("FF")));
}

void extractOrSet(SimContext& context, const QString& line)
{
    if (isExtract(line))
        leaveUnanswered(context, line);
    else
        applySetCommand(context, line);
}

const CommandRouter::Registration reg20(QStringLiteral("CC20"), &leaveUnanswered);
const CommandRouter::Registration reg30(QStringLiteral("CC30"), &leaveUnanswered);
const CommandRouter::Registration reg40(QStringLiteral("CC40"), &leaveUnanswered);
const CommandRouter::Registration reg16(QStringLiteral("CC16"), &extractOrSet);
const CommandRouter::Registration reg70(QStringLiteral("CC70"), &extractOrSet);
const CommandRouter::Registration reg51(QStringLiteral("CC51"), &extractOrSet);

} // namespace

} // namespace quorvel::sim
