#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <optional>

namespace quorvel::sim {

// The exchange's configuration: one table per message type ("22", "42", ...),
// each a map from a row key (item and port, sub-code, prefix ...) to the value
// text exactly as it travels on the wire.
class TableStore {
public:
    void set(const QString& type, const QString& key, const QString& value);
    std::optional<QString> value(const QString& type, const QString& key) const;
    void erase(const QString& type, const QString& key);
    // Removes every row of type whose key begins with keyPrefix (all rows for an empty prefix).
    void eraseWhere(const QString& type, const QString& keyPrefix);
    QMap<QString, QString> table(const QString& type) const { return m_tables.value(type); }
    int rowCount(const QString& type) const { return int(m_tables.value(type).size()); }

    // A fresh exchange: port p answers to the number 8000 + p.
    static TableStore freshExchange();
    // The extension number of a port (item 00 of type 22), F fill removed.
    QString extensionCode(int port) const;

private:
    QHash<QString, QMap<QString, QString>> m_tables;
};

} // namespace quorvel::sim
