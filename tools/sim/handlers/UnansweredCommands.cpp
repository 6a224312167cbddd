// Lines the exchange carries out without an answer. The program brackets its
// batch work with "CC0600" ... "CC0601" and "CC911000" ... "CC911001" (kept
// by BatchBracketHandler.cpp; other "CC06" and "CC9110" lines land here) and
// ends a batch read with "CC0400"; "CC0907" makes the exchange keep its
// changed settings. None of them is a set command of a table, none is
// echoed: an echo would confirm a command the program never waits for. The
// trace shows each as received ("< CC911001"), and a log line says it was
// left unanswered.
#include "CommandRouter.h"
#include "SimContext.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {

void bracket(SimContext&, const QString& line)
{
    if (line == QLatin1String("CC0600") || line == QLatin1String("CC911000"))
        qCInfo(lcLink).noquote() << "batch begins, not answered:" << line;
    else if (line == QLatin1String("CC0601") || line == QLatin1String("CC911001"))
        qCInfo(lcLink).noquote() << "batch ends, not answered:" << line;
    else
        qCInfo(lcLink).noquote() << "no answer simulated for:" << line;
}

void readsEnd(SimContext&, const QString& line)
{
    qCInfo(lcLink).noquote() << (line == QLatin1String("CC0400") ? "batch reads end, not answered:"
                                                                 : "no answer simulated for:")
                             << line;
}

void keepSettings(SimContext&, const QString& line)
{
    if (line == QLatin1String("CC0907"))
        qCInfo(lcLink).noquote() << "changed settings kept, not answered:" << line;
    else
        qCInfo(lcLink).noquote() << "no answer simulated for:" << line;
}

const CommandRouter::Registration reg06(QStringLiteral("CC06"), &bracket);
const CommandRouter::Registration reg9110(QStringLiteral("CC9110"), &bracket);
const CommandRouter::Registration reg04(QStringLiteral("CC04"), &readsEnd);
const CommandRouter::Registration reg09(QStringLiteral("CC09"), &keepSettings);

} // namespace

} // namespace quorvel::sim
