#include "operators/Operators.h"

namespace quorvel {

Operators::Operators(QObject* parent)
    : QObject(parent)
{ }

void Operators::setCurrent(CurrentOperator op)
{
    m_current = std::move(op);
    Q_EMIT changed(m_current);
}

bool Operators::LoadDefaultOperator(QSqlDatabase switchDb)
{
    CurrentOperator op;
    const bool found = quorvel::LoadDefaultOperator(switchDb, op);
    setCurrent(std::move(op));
    return found;
}

} // namespace quorvel
