/*
 * Stores each table twice over: a hash for lookup by key and a list for the order of first
 * storing, which set, erase and eraseWhere keep in step. Reading has two levels: value sees stored
 * rows only, while read falls back on the fresh value of the table's kind. The dump rows and
 * extension codes go through read, so they also cover rows nobody has set.
 */
#include "TableStore.h"

#include "TableKind.h"
#include "app/Conversions.h"

namespace quorvel::sim {

void TableStore::set(const QString& type, const QString& key, const QString& value)
{
    Table& t = m_tables[type];
    const auto it = t.values.find(key);
    if (it != t.values.end()) {
        *it = value;
        // Returning here keeps the key's old place and prevents a second entry in order.
        return;
    }
    t.values.insert(key, value);
    t.order.push_back(key);
}

std::optional<QString> TableStore::value(const QString& type, const QString& key) const
{
    const auto t = m_tables.constFind(type);
    if (t == m_tables.constEnd())
        return std::nullopt;
    const auto v = t->values.constFind(key);
    if (v == t->values.constEnd())
        return std::nullopt;
    return *v;
}

std::optional<QString> TableStore::read(const QString& type, const QString& key) const
{
    if (auto v = value(type, key))
        return v;
    if (const TableKind* kind = TableKind::find(type))
        return kind->freshValue(key);
    return std::nullopt;
}

void TableStore::erase(const QString& type, const QString& key)
{
    const auto t = m_tables.find(type);
    if (t != m_tables.end() && t->values.remove(key) > 0)
        t->order.removeOne(key);
}

void TableStore::eraseWhere(const QString& type, const QString& keyPrefix)
{
    const auto t = m_tables.find(type);
    if (t == m_tables.end())
        return;
    for (auto it = t->order.begin(); it != t->order.end();) {
        if (it->startsWith(keyPrefix)) {
            // The hash entry goes first, because erasing from the list destroys the key that it
            // refers to.
            t->values.remove(*it);
            it = t->order.erase(it);
        } else {
            ++it;
        }
    }
}

QStringList TableStore::keys(const QString& type) const
{
    // An unknown type gives an empty list and, unlike operator[], creates no table.
    return m_tables.value(type).order;
}

int TableStore::rowCount(const QString& type) const
{
    return int(m_tables.value(type).order.size());
}

std::vector<std::pair<QString, QString>> TableStore::rows(const QString& type) const
{
    const TableKind* kind = TableKind::find(type);
    const QStringList all = kind ? kind->keys(*this) : keys(type);
    std::vector<std::pair<QString, QString>> out;
    out.reserve(size_t(all.size()));
    // A key that the kind lists but read cannot resolve appears with an empty value.
    for (const QString& key : all)
        out.emplace_back(key, read(type, key).value_or(QString()));
    return out;
}

TableStore TableStore::freshExchange()
{
    TableStore store;
    // Each type comes from the registry itself, so find cannot return nullptr here.
    for (const QString& type : TableKind::types())
        TableKind::find(type)->seed(store);
    return store;
}

QString TableStore::extensionCode(int port) const
{
    QString code = read(QStringLiteral("22"), QStringLiteral("00") + WordToHex(port)).value_or(QString());
    // Removes every F, not just trailing ones: "8001FFFF" gives "8001", and an all-F value gives
    // an empty code.
    code.remove(QLatin1Char('F'));
    return code;
}

} // namespace quorvel::sim
