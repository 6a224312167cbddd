/*
 * Sets the exchange's clock with two lines, the date first and then the time, both built from one
 * reading so that midnight passing between them cannot pair the old date with the new time.
 */
#include "params/SwitchClock.h"

#include "app/Clock.h"
#include "app/Log.h"

namespace quorvel {

namespace {
// Pads in decimal but does not cut longer numbers, hence the year's % 100 in dateLine(). 09:05:07
// gives "CC1202090507".
QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}
} // namespace

SwitchClock::SwitchClock(const Clock& clock, SendCommandFn sendCommand)
    : m_clock(clock)
    , m_send(std::move(sendCommand))
{ }

QString SwitchClock::dateLine(const QDateTime& t)
{
    const QDate d = t.date();
    // QDate::dayOfWeek() is 1 for Monday ... 7 for Sunday, as the exchange counts.
    return QStringLiteral("CC1201") + twoDigits(d.year() % 100) + twoDigits(d.month()) + twoDigits(d.day())
        + twoDigits(d.dayOfWeek());
}

QString SwitchClock::timeLine(const QDateTime& t)
{
    const QTime tm = t.time();
    return QStringLiteral("CC1202") + twoDigits(tm.hour()) + twoDigits(tm.minute()) + twoDigits(tm.second());
}

void SwitchClock::SyncSwitchClock()
{
    const QDateTime now = m_clock.now();
    qCInfo(lcParams).noquote() << "setting the exchange's clock to" << now.toString(Qt::ISODate);
    m_send(dateLine(now));
    m_send(timeLine(now));
}

} // namespace quorvel
