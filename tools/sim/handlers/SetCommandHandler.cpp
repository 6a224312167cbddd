#include "SetCommandHandler.h"

#include "CommandRouter.h"
#include "SimContext.h"
#include "StatusLines.h"
#include "TableKind.h"
#include "TableStore.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {

// A line beginning "CC" that no other route takes: a set command when its
// type has a table, else a line the exchange does not answer.
void handleSwitchLine(SimContext& context, const QString& line)
{
    if (!TableKind::find(line.mid(2, 2))) {
        qCInfo(lcLink).noquote() << "no answer simulated for:" << line;
        return;
    }
    applySetCommand(context, line);
}

void ignoreNonSwitchLine(SimContext&, const QString& line)
{
    qCWarning(lcLink) << "not a switch line, ignored:" << line.left(40);
}

const CommandRouter::Registration regSwitchLine(QStringLiteral("CC"), &handleSwitchLine);
const CommandRouter::Registration regOther(QString(), &ignoreNonSwitchLine);

} // namespace

bool carryOutSetCommand(TableStore& store, const QString& line, QString* why)
{
    const TableKind* kind = line.startsWith(QLatin1String("CC")) ? TableKind::find(line.mid(2, 2)) : nullptr;
    if (!kind) {
        *why = QStringLiteral("not a set command of a table");
        return false;
    }
    return kind->apply(store, line.mid(4), why);
}

void applySetCommand(SimContext& context, const QString& line)
{
    if (!context.echoOn()) {
        qCInfo(lcLink).noquote() << "echo is off: neither applied nor echoed:" << line;
        return;
    }
    QString why;
    if (!carryOutSetCommand(context.tables(), line, &why)) {
        qCWarning(lcLink).noquote() << QStringLiteral("refused, not echoed (%1):").arg(why) << line;
        return;
    }
    echoSetCommand(context, line);
}

void echoSetCommand(SimContext& context, const QString& line)
{
    context.reply(line);
    if (context.echoTailOn())
        context.reply(StatusLines::portStatus(StatusLines::ExtIdle, 0, StatusLines::kNone));
}

} // namespace quorvel::sim
