// The prefix lists: "CC52" adds a prefix or sets an abbreviated number,
// "CC54" + type + "FF" clears one list and "CC54FFFF" all of them; each is
// echoed. A fresh exchange has empty lists.
#include "PrefixLists.h"

#include "TableKind.h"
#include "TableStore.h"

#include <algorithm>

namespace quorvel::sim {

namespace {

// Set and clear commands for the prefix lists both work on rows of this one type, so a clear finds
// what a set stored. A set validates its payload and turns it into a key and value; the read side
// regroups the keys by list type, and the report line joins key and value back into the set
// command.
const QString kListType = QStringLiteral("52");

// "00" .. "06"; -1 when not a list type.
int listType(const QString& text)
{
    // The size test comes first because at() needs both characters to exist, and a truncated
    // payload can give fewer than two.
    if (text.size() != 2 || text.at(0) != QLatin1Char('0') || text.at(1) < QLatin1Char('0')
        || text.at(1) > QLatin1Char('6'))
        return -1;
    return text.at(1).digitValue();
}

class PrefixListKind final : public TableKind {
public:
    QString type() const override { return kListType; }

    bool apply(TableStore& store, const QString& payload, QString* why) const override
    {
        const int t = listType(payload.left(2));
        if (t < 0) {
            *why = QStringLiteral("no such prefix type");
            return false;
        }
        if (t == PrefixLists::kAbbreviatedType) {
            const QString index = payload.mid(2, 4);
            const QString number = payload.mid(6);
            // The digits are checked before the range, since toInt gives 0 for unreadable text and
            // would pass it as position 0. "00FF" is 255 and fits; "0100" is 256 and is refused.
            if (!isHexField(index, 4) || index.toInt(nullptr, 16) >= PrefixLists::kAbbreviatedPositions
                || !isHexField(number, 16)) {
                *why
                    = QStringLiteral("an abbreviated number is a position of four hex digits (0000-00FF) and "
                                     "16 characters");
                return false;
            }
            store.set(kListType, payload.left(6), number);
            return true;
        }
        if (!isHexField(payload.mid(2), 16)) {
            *why = QStringLiteral("a prefix is 16 characters");
            return false;
        }
        // The key is the whole payload, 2 + 16 characters, so the prefix itself identifies the
        // row.
        store.set(kListType, payload, QString());
        return true;
    }

    // Type by type; prefixes in the order they were added, abbreviated
    // numbers by position.
    QStringList keys(const TableStore& store) const override
    {
        const QStringList stored = store.keys(kListType);
        QStringList all;
        for (int t = 0; t < PrefixLists::kTypes; ++t) {
            const QString prefix = twoDigits(t);
            QStringList ofType;
            for (const QString& k : stored) {
                if (k.startsWith(prefix))
                    ofType << k;
            }
            // Positions have a fixed width, so text order is numeric order: "060009" comes before
            // "06000A".
            if (t == PrefixLists::kAbbreviatedType)
                std::sort(ofType.begin(), ofType.end());
            all += ofType;
        }
        return all;
    }
};

class PrefixClearKind final : public TableKind {
public:
    QString type() const override { return QStringLiteral("54"); }

    bool apply(TableStore& store, const QString& payload, QString* why) const override
    {
        // This has to be tested before the single-list form, whose type check would reject "FF".
        if (payload == QLatin1String("FFFF")) {
            store.eraseWhere(kListType, QString());
            return true;
        }
        if (payload.size() != 4 || !payload.endsWith(QLatin1String("FF")) || listType(payload.left(2)) < 0) {
            *why = QStringLiteral("a clear is a type 00-06 and \"FF\", or \"FFFF\"");
            return false;
        }
        // Keys of both shapes begin with the type, so its two digits select one whole list.
        store.eraseWhere(kListType, payload.left(2));
        return true;
    }

    QStringList keys(const TableStore&) const override { return {}; }
};

// Objects in one file are constructed from top to bottom, so kListType is ready before these
// registrations.
const TableKind::Registration regLists(std::make_unique<PrefixListKind>());
const TableKind::Registration regClear(std::make_unique<PrefixClearKind>());

} // namespace

QString PrefixLists::reportLine(const QString& key, const QString& value)
{
    return QStringLiteral("CC52") + key + value;
}

} // namespace quorvel::sim
