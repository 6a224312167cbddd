// "CC7000FF": the exchange reports its rate table, one "72" line per prefix in
// table order ("CC72" + "00" + prefix + tariff, as the set command that
// stored it). Other "CC70" lines are not answered.
#include "CommandRouter.h"
#include "SimContext.h"
#include "TableStore.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {

void answerExtract(SimContext& context, const QString& line)
{
    if (line != QLatin1String("CC7000FF")) {
        qCWarning(lcLink).noquote() << "not a rate-table extract, not answered:" << line;
        return;
    }
    for (const auto& [key, tariff] : context.tables().rows(QStringLiteral("72")))
        context.reply(QStringLiteral("CC72") + key + tariff);
}

const CommandRouter::Registration reg(QStringLiteral("CC70"), &answerExtract);

} // namespace

} // namespace quorvel::sim
