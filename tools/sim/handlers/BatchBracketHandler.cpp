// The brackets of the program's batch work: "CC0600" and "CC911000" open a
// batch, "CC911001" and "CC0601" close it. The exchange keeps whether it is
// inside one (`state` on standard input tells) and answers none of them:
// an echo would confirm a line the program never waits for. Other "CC06..."
// and "CC9110.." lines stay with the unanswered commands.
#include "BatchBrackets.h"
#include "CommandRouter.h"
#include "SimContext.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {

void bracket(SimContext& context, const QString& line)
{
    BatchBrackets* brackets = context.batchBrackets();
    if (brackets)
        brackets->take(line);
    const bool opening = line == QLatin1String("CC0600") || line == QLatin1String("CC911000");
    qCInfo(lcLink).noquote() << (opening ? "batch begins, not answered:" : "batch ends, not answered:")
                             << line
                             << (brackets && brackets->inside() ? "(inside a batch)" : "(outside any batch)");
}

const CommandRouter::Registration reg0600(QStringLiteral("CC0600"), &bracket);
const CommandRouter::Registration reg0601(QStringLiteral("CC0601"), &bracket);
const CommandRouter::Registration reg911000(QStringLiteral("CC911000"), &bracket);
const CommandRouter::Registration reg911001(QStringLiteral("CC911001"), &bracket);

} // namespace

} // namespace quorvel::sim
