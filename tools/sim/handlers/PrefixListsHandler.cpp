// "CC51" + type + "FF" reports one prefix list, "CC51FFFF" all of them, type
// by type: one "52" line per prefix or abbreviated number, laid out as the
// set command that stored it. An empty list sends nothing. Other "CC51"
// lines are not answered.
#include "CommandRouter.h"
#include "SimContext.h"
#include "TableKind.h"
#include "TableStore.h"
#include "app/Log.h"
#include "tables/PrefixLists.h"

namespace quorvel::sim {

namespace {

void answerExtract(SimContext& context, const QString& line)
{
    QString typePrefix; // empty: every list
    if (line != QLatin1String("CC51FFFF")) {
        const QString t = line.mid(4, 2);
        if (line.size() != 8 || !line.endsWith(QLatin1String("FF")) || t.at(0) != QLatin1Char('0')
            || t.at(1) < QLatin1Char('0') || t.at(1) > QLatin1Char('0' + PrefixLists::kTypes - 1)) {
            qCWarning(lcLink).noquote() << "not a prefix-list extract, not answered:" << line;
            return;
        }
        typePrefix = t;
    }
    const QString type = QStringLiteral("52");
    for (const auto& [key, value] : context.tables().rows(type)) {
        if (key.startsWith(typePrefix))
            context.reply(PrefixLists::reportLine(key, value));
    }
}

const CommandRouter::Registration reg(QStringLiteral("CC51"), &answerExtract);

} // namespace

} // namespace quorvel::sim
