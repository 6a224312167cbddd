/*
 * Keeps the process-wide map from message type to TableKind, filled by Registration objects and
 * queried through find and types, and holds small text helpers.
 */
#include "TableKind.h"

#include "TableStore.h"

#include <QHash>

namespace quorvel::sim {

namespace {

QHash<QString, std::shared_ptr<const TableKind>>& registry()
{
    // Built on first use, so registrations made during static initialisation work in whatever
    // order the files are initialised.
    static QHash<QString, std::shared_ptr<const TableKind>> kinds;
    return kinds;
}

} // namespace

QStringList TableKind::keys(const TableStore& store) const
{
    return store.keys(type());
}

const TableKind* TableKind::find(const QString& type)
{
    // An unknown type yields an empty pointer, hence nullptr; otherwise the registry keeps
    // ownership.
    return registry().value(type).get();
}

QStringList TableKind::types()
{
    QStringList all = registry().keys();
    all.sort();
    return all;
}

TableKind::Registration::Registration(std::unique_ptr<TableKind> kind)
{
    // Read before the move empties kind.
    const QString type = kind->type();
    registry().insert(type, std::shared_ptr<const TableKind>(std::move(kind)));
}

bool isHexField(const QString& text, int width)
{
    if (text.size() != width)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace quorvel::sim
