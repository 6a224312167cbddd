/*
 * Holds a caller until the exchange answers, polling what the receiver last recorded.
 * SendAndConfirm queues a command and leaves the judging to WaitForEcho, which sleeps in Pause
 * between looks. Other code runs during each Pause, so the receiver's last line and time may
 * change across it and are read afresh every round.
 */
#include "link/LinkWaits.h"

#include "app/Clock.h"
#include "app/Log.h"
#include "app/ProgressWindow.h"
#include "link/LineReceiver.h"
#include "link/SendQueue.h"

#include <QEventLoop>
#include <QTimer>
#include <cmath>

namespace quorvel {

LinkWaits::LinkWaits(const Timing& timing, const Clock& clock, SendQueue& queue, LineReceiver& receiver,
    ProgressWindow& progress)
    : m_timing(timing)
    , m_clock(clock)
    , m_queue(queue)
    , m_receiver(receiver)
    , m_progress(progress)
{ }

void LinkWaits::Pause(double seconds)
{
    // Zero, negative and NaN all become 0 ms; the loop still runs until that timer fires.
    const int ms = seconds > 0 ? int(std::lround(seconds * 1000.0)) : 0;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(ms);
    loop.exec();
}

bool LinkWaits::WaitForEcho(const QString& text)
{
    const qint64 silenceMs = std::llround(m_timing.echoSilenceSec * 1000.0);
    int silentRounds = 0;
    while (silentRounds <= m_timing.echoSilentRounds) {
        const QString& last = m_receiver.LastReceivedLine();
        if (last == text)
            return true;
        if (last != m_lastSeen) {
            m_lastSeen = last;
            m_progress.SetProgressBarValue();
        }
        const std::optional<qint64> at = m_receiver.LastReceivedTime();
        // Silence is judged before the pause, and the count never goes back to zero. With
        // echoSilentRounds at 3, the fourth silent round ends the wait, even if lines came in
        // between.
        const bool silent = !at || m_clock.monotonicMs() - *at >= silenceMs;
        Pause(m_timing.echoRoundSec);
        if (silent)
            ++silentRounds;
    }
    qCDebug(lcLink).noquote() << "no echo of" << text;
    return false;
}

bool LinkWaits::SendAndConfirm(const QString& text)
{
    // Without this, an equal line left from earlier would confirm the command at once.
    m_receiver.resetLastReceivedLine();
    for (int attempt = 1; attempt <= m_timing.confirmAttempts; ++attempt) {
        m_queue.SendCommand(text);
        if (WaitForEcho(text)) {
            m_progress.SetProgressBarValue();
            return true;
        }
        Pause(m_timing.confirmRetryPauseSec);
    }
    qCWarning(lcLink).noquote() << "exchange did not confirm" << text << "after" << m_timing.confirmAttempts
                                << "attempts";
    return false;
}

} // namespace quorvel
