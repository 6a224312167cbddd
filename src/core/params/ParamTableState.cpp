/*
 * Holds the number of the table shown and stores a changed one before emitting the signal, so that
 * directly connected slots already read the new value.
 */
#include "params/ParamTableState.h"

#include "app/NameTables.h"

namespace quorvel {

ParamTableState::ParamTableState(QObject* parent)
    : QObject(parent)
    , m_headTypeNames(BuildHeadTypeNames())
{ }

void ParamTableState::setCurrentParaTable(int table)
{
    if (table == m_current)
        return;
    m_current = table;
    Q_EMIT currentParaTableChanged(table);
}

} // namespace quorvel
