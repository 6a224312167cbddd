#pragma once

#include "app/Timing.h"
#include "link/LinkJob.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class Clock;
class LineReceiver;
class SendQueue;

// How a job ended.
enum class JobEnd {
    Completed, // every step ran
    Cancelled, // the operator interrupted it (closed the progress window)
    Stopped,   // a check said stop, the link went down, or a step failed under stopOnFailure
};

struct JobReport {
    QString caption;
    JobEnd end = JobEnd::Completed;
    int stepsDone = 0;
    int stepsTotal = 0;
    int confirmed = 0;   // waits that saw their echo or line
    int unconfirmed = 0; // waits that gave up
};

// Runs one LinkJob at a time on the link. It sees every line the receive
// tick frames (after the dispatcher has handled it) and every line the send
// tick writes, and wakes itself by a timer when a pause or an echo round is
// due; between those moments it does nothing, so the ticks and the
// operator's actions run as usual. A second job asked for while one runs is
// refused with a reason the caller shows to the operator.
//
// The waits keep the exchange's pacing: echo rounds of Timing::echoRoundSec,
// a round counting as silent when no line (other than "CC09.." and "CC13..")
// has come for Timing::echoSilenceSec, the wait ending unconfirmed after more
// than Timing::echoSilentRounds silent rounds; SendAndConfirm tries
// Timing::confirmAttempts times with Timing::confirmRetryPauseSec after each
// failed attempt. An echo counts only when it arrives after the command was
// written; an attempt that ends before its line left the queue takes the
// line back, so no unconfirmed copy is left behind to go out later.
//
// Cancelling, or any end other than Completed, takes every line of the job
// that has not left yet out of the send queue.
class JobRunner : public QObject {
    Q_OBJECT
public:
    JobRunner(const Timing& timing, const Clock& clock, SendQueue& queue, const LineReceiver& receiver,
        QObject* parent = nullptr);
    ~JobRunner() override;

    // Whether the link is up, for jobs that stop when it is not.
    void setLinkUp(std::function<bool()> linkUp) { m_linkUp = std::move(linkUp); }
    // Asked at every step of a job that shows progress: true when the
    // operator has closed the progress window, which cancels the job.
    void setCancelRequested(std::function<bool()> requested) { m_cancelRequested = std::move(requested); }

    // Starts the job and runs its first steps at once. Returns nothing when
    // it started; otherwise the reason it was refused (another job runs, or
    // the job has no step).
    std::optional<QString> start(LinkJob job);
    bool busy() const { return m_run != nullptr; }
    // The caption of the running job (empty when none runs).
    QString currentCaption() const;

    // Ends the running job before its next step; nothing more of it is sent.
    void cancel();

    // Carries the job on when time has passed; the runner's timer calls it,
    // tests call it after moving the clock.
    void poll();
    // A line framed by the receive tick, raw (without its CR).
    void onLineReceived(const QString& line);

Q_SIGNALS:
    void started(const QString& caption, int total, bool showsProgress);
    void progress(int done, int total);
    void finished(const quorvel::JobReport& report);

private:
    struct Run;
    void onLineWritten(const QString& line, quint64 ticket, quint64 owner);
    void advance();
    bool enterStep();
    void stepDone(std::optional<bool> confirmed);
    void beginRound();
    void endRound();
    void finish(JobEnd end);
    void schedule();
    bool isEchoCandidate(const QString& line) const;

    const Timing& m_timing;
    const Clock& m_clock;
    SendQueue& m_queue;
    const LineReceiver& m_receiver;
    std::function<bool()> m_linkUp;
    std::function<bool()> m_cancelRequested;
    QTimer m_timer;
    std::unique_ptr<Run> m_run;
    quint64 m_nextOwner = 1;
    bool m_advancing = false;
};

} // namespace quorvel
