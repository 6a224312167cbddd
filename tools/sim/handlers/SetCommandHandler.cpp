#include "SetCommandHandler.h"

#include "CommandRouter.h"
#include "SimContext.h"
#include "StatusLines.h"
#include "TableStore.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {

// How many payload characters (after "CC" and the type) address the row; the
// rest is the value. -1: the whole payload is the row (a list entry).
int keyWidth(const QString& type, const QString& payload)
{
    if (type == QLatin1String("12"))
        return 2; // sub-code
    if (type == QLatin1String("22"))
        return payload.startsWith(QLatin1String("14")) ? 8 : 6; // item (+ talk-limit slot) + port word
    if (type == QLatin1String("17") || type == QLatin1String("32") || type == QLatin1String("42")
        || type == QLatin1String("78"))
        return 6; // item + index word
    if (type == QLatin1String("52"))
        return payload.startsWith(QLatin1String("06")) ? 6 : -1; // abbreviated number by index, else a prefix
    if (type == QLatin1String("72"))
        return 18; // "00" + prefix of 16
    return -1;
}

void apply(TableStore& tables, const QString& line)
{
    const QString type = line.mid(2, 2);
    const QString payload = line.mid(4);
    if (type == QLatin1String("74")) { // a rate prefix deleted
        tables.erase(QStringLiteral("72"), payload.left(18));
        return;
    }
    if (type == QLatin1String("54")) { // a prefix list, or all of them, cleared
        tables.eraseWhere(
            QStringLiteral("52"), payload.startsWith(QLatin1String("FF")) ? QString() : payload.left(2));
        return;
    }
    const int width = keyWidth(type, payload);
    if (width < 0 || width >= payload.size())
        tables.set(type, payload, QString());
    else
        tables.set(type, payload.left(width), payload.mid(width));
}

void handleSwitchLine(SimContext& context, const QString& line)
{
    applySetCommand(context, line);
}

void ignoreNonSwitchLine(SimContext&, const QString& line)
{
    qCWarning(lcLink) << "not a switch line, ignored:" << line.left(40);
}

const CommandRouter::Registration regSwitchLine(QStringLiteral("CC"), &handleSwitchLine);
const CommandRouter::Registration regOther(QString(), &ignoreNonSwitchLine);

} // namespace

void applySetCommand(SimContext& context, const QString& line)
{
    if (line.size() < 4) {
        qCWarning(lcLink) << "line too short for a command, ignored:" << line;
        return;
    }
    if (!context.echoOn()) {
        qCInfo(lcLink) << "echo is off: neither applied nor echoed:" << line;
        return;
    }
    apply(context.tables(), line);
    context.reply(line);
    if (context.echoTailOn())
        context.reply(StatusLines::portStatus(StatusLines::ExtIdle, 0, StatusLines::kNone));
}

} // namespace quorvel::sim
