#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::sim {

// The exchange's configuration: one table per message type ("22", "12",
// "52" ...), each a list of rows from a key (item and port, item, type and
// prefix ...) to the value text exactly as it travels on the wire. Rows keep
// the order in which they were first stored (a list answers in that order);
// setting a stored key again changes its value in place. How a set command
// names a row, and what a row holds where nothing was stored, is the table's
// TableKind.
class TableStore {
public:
    void set(const QString& type, const QString& key, const QString& value);
    // The stored value only.
    std::optional<QString> value(const QString& type, const QString& key) const;
    // The row as the exchange holds it: the stored value, else the fresh
    // value of the table's kind; nullopt for a row the table does not have.
    std::optional<QString> read(const QString& type, const QString& key) const;
    void erase(const QString& type, const QString& key);
    // Removes every row of type whose key begins with keyPrefix (all rows for an empty prefix).
    void eraseWhere(const QString& type, const QString& keyPrefix);
    // The stored keys of a table, in the order they were first stored.
    QStringList keys(const QString& type) const;
    int rowCount(const QString& type) const;
    // Every row of a table as the exchange holds it, fresh rows included, in
    // the order of its kind (for dumps).
    std::vector<std::pair<QString, QString>> rows(const QString& type) const;

    // A fresh exchange: nothing stored but the rows the kinds seed (the
    // default rate prefixes); every other row reads as its fresh value, so
    // port p answers to the number 8000 + p.
    static TableStore freshExchange();
    // The extension number of a port (item 00 of type 22), F fill removed.
    QString extensionCode(int port) const;

private:
    struct Table {
        QStringList order;
        QHash<QString, QString> values;
    };
    QHash<QString, Table> m_tables;
};

} // namespace quorvel::sim
