#include "TableStore.h"

namespace quorvel::sim {

void TableStore::set(const QString& type, const QString& key, const QString& value)
{
    m_tables[type].insert(key, value);
}

std::optional<QString> TableStore::value(const QString& type, const QString& key) const
{
    const auto t = m_tables.constFind(type);
    if (t == m_tables.constEnd())
        return std::nullopt;
    const auto v = t->constFind(key);
    if (v == t->constEnd())
        return std::nullopt;
    return *v;
}

void TableStore::erase(const QString& type, const QString& key)
{
    const auto t = m_tables.find(type);
    if (t != m_tables.end())
        t->remove(key);
}

void TableStore::eraseWhere(const QString& type, const QString& keyPrefix)
{
    const auto t = m_tables.find(type);
    if (t == m_tables.end())
        return;
    for (auto it = t->begin(); it != t->end();) {
        if (it.key().startsWith(keyPrefix))
            it = t->erase(it);
        else
            ++it;
    }
}

TableStore TableStore::freshExchange()
{
    TableStore store;
    for (int port = 0; port < 256; ++port) {
        const QString code = QString::number(8000 + port);
        store.set(QStringLiteral("22"),
            QStringLiteral("00") + QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper(),
            code + QString(8 - code.size(), QLatin1Char('F')));
    }
    return store;
}

QString TableStore::extensionCode(int port) const
{
    const auto v = value(QStringLiteral("22"),
        QStringLiteral("00") + QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper());
    if (!v)
        return QString();
    QString code = *v;
    code.remove(QLatin1Char('F'));
    return code;
}

} // namespace quorvel::sim
