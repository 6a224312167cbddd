/*
 * Holds a validity flag and the ticket type names built once at construction; setting the flag to
 * its current value emits nothing.
 */
#include "tickets/TicketQueryState.h"

#include "app/NameTables.h"

namespace quorvel {

TicketQueryState::TicketQueryState(QObject* parent)
    : QObject(parent)
    , m_ticketTypeNames(BuildTicketTypeNames())
{ }

void TicketQueryState::setTicketQueryValid(bool valid)
{
    if (valid == m_valid)
        return;
    m_valid = valid;
    Q_EMIT ticketQueryValidChanged(valid);
}

} // namespace quorvel
