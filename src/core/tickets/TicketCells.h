#pragma once

#include "app/Money.h"
#include "tickets/TicketQueries.h"

#include <QString>
#include <QStringList>

namespace quorvel {

// The ten cells of the ticket grid msgTicket, and its headers.
QStringList ticketGridHeaders();
QStringList ticketCells(const TicketRow& row, const QStringList& typeNames);
QString ticketCell(const TicketRow& row, int col, const QStringList& typeNames);

// "话单合计：N条    话费合计：X元", and the line of an empty result.
QString totalsLine(qint64 count, Money total);

// Money as "#,##0.00" (thousands grouped), and the reports' "￥" form.
QString groupedMoney(Money m);
QString reportMoney(Money m);

// Seconds as "hh:mm:ss" (a negative count as its number).
QString durationText(qint64 seconds);

} // namespace quorvel
