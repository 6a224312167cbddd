#pragma once

// The tickets the crash test's exchange sends, one per index; the called
// number tells them apart in Bill.
#include "TicketTestSupport.h"

#include <QString>

namespace quorvel::test {

inline constexpr int kTickets = 200;

inline QString lineOf(int index)
{
    TicketFields f;
    f.serial = QString::asprintf("%02d", index % 100);
    f.called = QStringLiteral("7") + QString::number(index).rightJustified(6, QLatin1Char('0'));
    return quorvel::test::ticketLine(f);
}

inline QString recverOf(int index)
{
    return QStringLiteral("7") + QString::number(index).rightJustified(6, QLatin1Char('0'));
}

} // namespace quorvel::test
