// The extension, account and trunk tables: widths, fresh values (those of a
// fresh exchange, the same settings for every port) and the set commands.
#include "PortTables.h"

#include "TableKind.h"
#include "TableStore.h"
#include "app/Conversions.h"

namespace quorvel::sim {

namespace {

// A money value as the exchange keeps it: sign byte ("01" negative), yuan
// word, fen byte; in fen.
qint64 moneyFen(const QString& hex)
{
    bool ok = false;
    const qint64 yuan = hex.mid(2, 4).toLongLong(&ok, 16);
    const qint64 fen = hex.mid(6, 2).toLongLong(&ok, 16);
    const qint64 total = yuan * 100 + qMin<qint64>(fen, 99);
    return hex.startsWith(QLatin1String("01")) ? -total : total;
}

QString moneyHex(qint64 fen)
{
    const qint64 limit = 65535 * 100 + 99;
    const qint64 magnitude = qMin(qAbs(fen), limit);
    return QLatin1String(fen < 0 ? "01" : "00") + WordToHex(magnitude / 100) + ByteToHex(magnitude % 100);
}

// --- extensions ------------------------------------------------------------

int extensionWidth(int item)
{
    switch (item) {
    case 0:
    case 45:
    case 56:
        return 8;
    case 17:
    case 22:
        return 4;
    case 18:
        return 6;
    case 54:
    case 55:
        return 16;
    default:
        return 2;
    }
}

QString extensionFresh(int item, int port)
{
    switch (item) {
    case 0:
        return PadWithF(QString::number(8000 + port), 8);
    case 3: // class A
    case 4: // class B
    case 7: // caller display
    case 11:
    case 12:
    case 15:
    case 16: // password class
    case 47: // billed
    case 58: // night class
        return QStringLiteral("01");
    case 17: // no password
    case 22: // no hot line
        return QStringLiteral("FFFF");
    case 18: // no wake-up
        return QStringLiteral("FFFF00");
    case 28: // do not disturb: off
        return QStringLiteral("03");
    case 43: // no deposit
        return QStringLiteral("FF");
    case 45:
        return QStringLiteral("00000000");
    case 53: // flash time 20
        return QStringLiteral("14");
    case 54:
    case 55:
        return QString(16, QLatin1Char('F'));
    case 56:
        return QString(8, QLatin1Char('F'));
    default:
        return QStringLiteral("00");
    }
}

// --- accounts --------------------------------------------------------------

int accountWidth(int item)
{
    switch (item) {
    case 4:
    case 6:
        return 4;
    case 10:
        return 8;
    default:
        return 2;
    }
}

QString accountFresh(int item, int)
{
    switch (item) {
    case 2: // class 1
        return QStringLiteral("01");
    case 4: // roams everywhere
    case 6: // no password
        return QStringLiteral("FFFF");
    case 5: // kept open 10 s
        return QStringLiteral("0A");
    case 7: // no deposit
        return QStringLiteral("FF");
    case 10:
        return QStringLiteral("00000000");
    default:
        return QStringLiteral("00");
    }
}

// --- trunks ----------------------------------------------------------------

int trunkWidth(int item)
{
    switch (item) {
    case 11:
    case 12:
        return 4;
    case 13:
        return 32;
    case 21:
        return 8;
    case 27:
        return 16;
    default:
        return 2;
    }
}

QString trunkFresh(int item, int)
{
    switch (item) {
    case 1:  // ring-back tone
    case 3:  // in service
    case 5:  // tone dialling
    case 15: // busy: to the operator
    case 18: // day service: transfer
    case 19: // night service: transfer
    case 20: // caller display
    case 24: // billed
        return QStringLiteral("01");
    case 8:  // no office number
    case 10: // direct office
        return QStringLiteral("FF");
    case 11:
    case 12:
        return QStringLiteral("0000"); // operator: port 0
    case 13:
        return QString(32, QLatin1Char('F'));
    case 21:
        return QString(8, QLatin1Char('F'));
    case 27:
        return QString(16, QLatin1Char('F'));
    case 33: // ring detection 10 x 20 ms
        return QStringLiteral("0A");
    default:
        return QStringLiteral("00");
    }
}

// --- the kind --------------------------------------------------------------

class PortTableKind final : public TableKind {
public:
    explicit PortTableKind(const PortTable& table)
        : m_table(table)
    { }

    QString type() const override { return QLatin1String(m_table.setType); }

    bool apply(TableStore& store, const QString& payload, QString* why) const override
    {
        bool ok = false;
        const int item = payload.left(2).toInt(&ok, 10);
        if (!ok || payload.size() < 2 || !payload.at(0).isDigit() || !payload.at(1).isDigit()
            || !m_table.hasItem(item)) {
            *why = QStringLiteral("no such item");
            return false;
        }
        int slot = -1;
        int at = 2;
        if (item == m_table.slottedItem) {
            slot = payload.mid(2, 2).toInt(&ok, 10);
            if (!ok || payload.mid(2, 2).size() != 2 || slot < 0 || slot >= m_table.slotCount) {
                *why = QStringLiteral("no such slot");
                return false;
            }
            at = 4;
        }
        const QString indexText = payload.mid(at, 4);
        const int index = indexText.toInt(&ok, 16);
        if (!isHexField(indexText, 4) || !m_table.hasIndex(index)) {
            *why = QStringLiteral("no such index");
            return false;
        }
        // An amount to add has the width of what it is added to.
        const int width = m_table.width(item == m_table.addingItem ? m_table.addedItem : item);
        const QString value = payload.mid(at + 4);
        if (!isHexField(value, width)) {
            *why = QStringLiteral("the value of item %1 is %2 hex digits").arg(item).arg(width);
            return false;
        }
        if (item == m_table.addingItem) {
            const QString target = m_table.key(m_table.addedItem, index);
            const QString before = store.read(type(), target).value_or(QStringLiteral("00000000"));
            store.set(type(), target, moneyHex(moneyFen(before) + moneyFen(value)));
            return true;
        }
        store.set(type(), m_table.key(item, index, slot), value);
        return true;
    }

    std::optional<QString> freshValue(const QString& key) const override
    {
        bool ok = false;
        const int item = key.left(2).toInt(&ok, 10);
        if (!ok || !m_table.hasItem(item))
            return std::nullopt;
        const int indexAt = item == m_table.slottedItem ? 4 : 2;
        if (key.size() != indexAt + 4)
            return std::nullopt;
        const int index = key.mid(indexAt, 4).toInt(&ok, 16);
        if (!ok || !m_table.hasIndex(index))
            return std::nullopt;
        return m_table.fresh(item, index);
    }

    // Item by item, index by index (slot by slot for the slotted item).
    QStringList keys(const TableStore&) const override
    {
        QStringList all;
        for (int item = 0; item <= m_table.lastItem; ++item) {
            const int slots = item == m_table.slottedItem ? m_table.slotCount : 0;
            for (int slot = slots ? 0 : -1; slot < qMax(slots, 0); ++slot) {
                for (int index = 0; index < m_table.indexCount; ++index)
                    all << m_table.key(item, index, slot);
            }
        }
        return all;
    }

private:
    const PortTable& m_table;
};

const TableKind::Registration regExtensions(std::make_unique<PortTableKind>(extensionTable()));
const TableKind::Registration regAccounts(std::make_unique<PortTableKind>(accountTable()));
const TableKind::Registration regTrunks(std::make_unique<PortTableKind>(trunkTable()));

} // namespace

QString PortTable::key(int item, int index, int slot) const
{
    QString k = twoDigits(item);
    if (item == slottedItem)
        k += twoDigits(qMax(slot, 0));
    return k + WordToHex(index);
}

const PortTable& extensionTable()
{
    static const PortTable t { "22", "20", "21", 58, 256, 14, 8, 46, 45, &extensionWidth, &extensionFresh };
    return t;
}

const PortTable& accountTable()
{
    static const PortTable t { "32", "30", "31", 10, 256, -1, 0, -1, -1, &accountWidth, &accountFresh };
    return t;
}

const PortTable& trunkTable()
{
    static const PortTable t { "42", "40", "41", 41, 32, -1, 0, -1, -1, &trunkWidth, &trunkFresh };
    return t;
}

const PortTable* portTableByRead(const QString& readType)
{
    for (const PortTable* t : { &extensionTable(), &accountTable(), &trunkTable() }) {
        if (readType == QLatin1String(t->readType))
            return t;
    }
    return nullptr;
}

} // namespace quorvel::sim
