// The maintenance commands. The exchange carries each out and answers with a
// line of its own type ("38", "39") that the program does not read: the
// command followed by "OK" ("CC3901OK"). It is not an echo.
//
//   "CC3901" factory initialisation: every table back to a fresh exchange's
//   "CC3804" general initialisation: the extension, account and trunk
//            settings back to a fresh exchange's (extension numbers
//            included); system parameters, prefix lists, rates and periods stay
//   "CC3801" host reset: the tables stay
//   "CC3802" the tickets the exchange still holds are thrown away
//   "CC3803" the extension numbers back to 8000 + port
//
// Other "CC38" / "CC39" lines are not answered.
#include "CommandRouter.h"
#include "SimContext.h"
#include "TableStore.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {

void carryOut(SimContext& context, const QString& line)
{
    TableStore& tables = context.tables();
    if (line == QLatin1String("CC3901")) {
        tables = TableStore::freshExchange();
        qCInfo(lcLink).noquote() << "factory initialisation: every table as on a fresh exchange";
    } else if (line == QLatin1String("CC3804")) {
        for (const char* type : { "22", "32", "42" })
            tables.eraseWhere(QLatin1String(type), QString());
        qCInfo(lcLink).noquote() << "general initialisation: port settings as on a fresh exchange";
    } else if (line == QLatin1String("CC3801")) {
        qCInfo(lcLink).noquote() << "host reset";
    } else if (line == QLatin1String("CC3802")) {
        context.clearTickets();
        qCInfo(lcLink).noquote() << "tickets held by the exchange cleared";
    } else if (line == QLatin1String("CC3803")) {
        tables.eraseWhere(QStringLiteral("22"), QStringLiteral("00"));
        qCInfo(lcLink).noquote() << "extension numbers back to 8000 + port";
    } else {
        qCInfo(lcLink).noquote() << "no answer simulated for:" << line;
        return;
    }
    context.reply(line + QStringLiteral("OK"));
}

const CommandRouter::Registration reg38(QStringLiteral("CC38"), &carryOut);
const CommandRouter::Registration reg39(QStringLiteral("CC39"), &carryOut);

} // namespace

} // namespace quorvel::sim
