#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace quorvel::sim {

class TableStore;

// One table of the exchange as the exchange keeps it: the message type its
// rows live under in the TableStore, what a set command of that type does to
// them, and what a fresh exchange holds. Each kind is one file in tables/
// that registers itself:
//
//     const TableKind::Registration reg(std::make_unique<RateTableKind>());
//
// Set commands of a type without a kind are not answered.
class TableKind {
public:
    virtual ~TableKind() = default;

    // The message type of the set command and its echo ("22", "12" ...).
    virtual QString type() const = 0;
    // Carries out "CC" + type() + payload on the store. False (with the
    // reason) when the exchange refuses the line: nothing changes and the
    // line is not echoed.
    virtual bool apply(TableStore& store, const QString& payload, QString* why) const = 0;
    // The value of a row nothing was stored for, as a fresh exchange holds
    // it; nullopt for a key the table does not have. Rows of lists (prefixes,
    // rates) have no fresh value: they exist only once stored.
    virtual std::optional<QString> freshValue(const QString& key) const
    {
        Q_UNUSED(key);
        return std::nullopt;
    }
    // Rows a fresh exchange starts with (default: none).
    virtual void seed(TableStore& store) const { Q_UNUSED(store); }
    // Every row of the table, fresh ones included, in the order a dump lists
    // them. The default: the stored rows in the order they were added.
    virtual QStringList keys(const TableStore& store) const;

    // The kind of a message type; nullptr when there is none.
    static const TableKind* find(const QString& type);
    static QStringList types();

    struct Registration {
        explicit Registration(std::unique_ptr<TableKind> kind);
    };
};

// Exactly width upper-case hex digits (every value on the wire is one).
bool isHexField(const QString& text, int width);
// Two decimal digits ("07"): item numbers and list types.
QString twoDigits(int value);

} // namespace quorvel::sim
