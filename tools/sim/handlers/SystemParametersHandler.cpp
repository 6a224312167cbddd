// "CC16FFFF": the exchange reports all its system parameters, eight "16"
// lines, blocks 1 to 8, built from its tables as they stand (a parameter set
// with "CC12" shows in its block). Any other "CC16" line is not answered.
// The set commands "CC12" are carried out by the system-parameter table.
#include "CommandRouter.h"
#include "SimContext.h"
#include "app/Log.h"
#include "tables/SystemParameters.h"

namespace quorvel::sim {

namespace {

void answerExtract(SimContext& context, const QString& line)
{
    if (line != QLatin1String("CC16FFFF")) {
        qCWarning(lcLink).noquote() << "not a system-parameter extract, not answered:" << line;
        return;
    }
    for (int block = 1; block <= SystemParameters::kBlocks; ++block)
        context.reply(SystemParameters::block(context.tables(), block));
}

const CommandRouter::Registration reg(QStringLiteral("CC16"), &answerExtract);

} // namespace

} // namespace quorvel::sim
