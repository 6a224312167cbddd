#pragma once

#include <QStringList>

namespace quorvel {

// Ticket type by code (stored with every ticket) and dialling prefix type by
// code (rate and prefix tables). Fixed lists, indexed from 0.
QStringList BuildTicketTypeNames();
QStringList BuildHeadTypeNames();

// The reverse look-ups: the code of a name, or -1.
int GetTicketHeadTypeToNum(const QStringList& ticketTypeNames, const QString& name);
int GetHeadTypeToNum(const QStringList& headTypeNames, const QString& name);

} // namespace quorvel
