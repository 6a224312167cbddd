#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace quorvel {

class Clock;

// Sets the exchange's clock to the PC's: the date line "CC1201" + YYMMDDWW
// (WW the weekday, Monday 01 ... Sunday 07), then the time line
// "CC1202" + hhmmss, both from one reading of the clock.
class SwitchClock {
public:
    using SendCommandFn = std::function<void(const QString&)>;

    SwitchClock(const Clock& clock, SendCommandFn sendCommand);

    // Queues the two clock lines.
    void SyncSwitchClock();

    static QString dateLine(const QDateTime& t);
    static QString timeLine(const QDateTime& t);

private:
    const Clock& m_clock;
    SendCommandFn m_send;
};

} // namespace quorvel
