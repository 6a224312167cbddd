// Range reads of the per-port tables: "CC20" (extensions), "CC30" (accounts),
// "CC40" (trunks) + item (two decimal digits) + first and last index (four
// hex digits each). The exchange answers with one "21" / "31" / "41" line for
// the whole range: the item, the first index, then the value of every index
// in turn, each of the item's width; it does not split a long range, so the
// program asks in pieces that fit its line limit. A read is not echoed.
//
// The extensions' talk-limit item carries a slot: "CC2014" + slot + first +
// last reads one slot; "CC2014" + first + last is answered with eight lines,
// slots 00 to 07. A malformed read, or one beyond the table, is not answered.
#include "CommandRouter.h"
#include "SimContext.h"
#include "TableKind.h"
#include "TableStore.h"
#include "app/Log.h"
#include "tables/PortTables.h"

namespace quorvel::sim {

namespace {

QString rangeLine(const TableStore& store, const PortTable& table, int item, int slot, int first, int last)
{
    const int width = table.width(item);
    QString line = QStringLiteral("CC") + QLatin1String(table.answerType) + twoDigits(item);
    if (slot >= 0)
        line += twoDigits(slot);
    line += table.key(item, first, slot).right(4);
    line.reserve(line.size() + (last - first + 1) * width);
    for (int index = first; index <= last; ++index) {
        const QString v = store.read(QLatin1String(table.setType), table.key(item, index, slot))
                              .value_or(QString(width, QLatin1Char('0')));
        line += v;
    }
    return line;
}

void answerRangeRead(SimContext& context, const QString& line)
{
    const PortTable* table = portTableByRead(line.mid(2, 2));
    auto refuse = [&](const char* why) {
        qCWarning(lcLink).noquote() << QStringLiteral("range read not answered (%1):").arg(QLatin1String(why))
                                    << line;
    };
    if (!table) {
        refuse("no such table");
        return;
    }
    const QString itemText = line.mid(4, 2);
    const int item = itemText.toInt();
    if (itemText.size() != 2 || !itemText.at(0).isDigit() || !itemText.at(1).isDigit()
        || !table->hasItem(item)) {
        refuse("no such item");
        return;
    }
    QString rest = line.mid(6);
    int slot = -1;
    if (item == table->slottedItem && rest.size() == 10) {
        const QString slotText = rest.left(2);
        slot = slotText.toInt();
        if (!slotText.at(0).isDigit() || !slotText.at(1).isDigit() || slot >= table->slotCount) {
            refuse("no such slot");
            return;
        }
        rest = rest.mid(2);
    }
    if (!isHexField(rest, 8)) {
        refuse("the range is two indices of four hex digits");
        return;
    }
    const int first = rest.left(4).toInt(nullptr, 16);
    const int last = rest.mid(4).toInt(nullptr, 16);
    if (first > last || !table->hasIndex(last)) {
        refuse("the range is not within the table");
        return;
    }
    if (item == table->slottedItem && slot < 0) {
        for (int s = 0; s < table->slotCount; ++s)
            context.reply(rangeLine(context.tables(), *table, item, s, first, last));
        return;
    }
    context.reply(rangeLine(context.tables(), *table, item, slot, first, last));
}

const CommandRouter::Registration reg20(QStringLiteral("CC20"), &answerRangeRead);
const CommandRouter::Registration reg30(QStringLiteral("CC30"), &answerRangeRead);
const CommandRouter::Registration reg40(QStringLiteral("CC40"), &answerRangeRead);

} // namespace

} // namespace quorvel::sim
