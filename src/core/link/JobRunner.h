#pragma once

#include "app/Timing.h"
#include "link/LinkJob.h"
#include "link/SendQueue.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class Clock;
class LineReceiver;

// How a job ended.
enum class JobEnd {
    Completed, // every step of the body ran
    Cancelled, // the operator interrupted it (closed the progress window), or its context went away
    Stopped,   // a check said stop, the link went down, or a step failed under stopOnFailure
};

struct JobReport {
    QString caption;
    JobEnd end = JobEnd::Completed; // how the body ended; the finally part ran after it
    int stepsDone = 0;              // body and finally steps carried out
    int stepsTotal = 0;             // steps known at the end (generated ones included)
    int confirmed = 0;              // waits that saw their echo or line
    int unconfirmed = 0;            // waits that gave up
    bool contextGone = false;       // the body ended because its context was destroyed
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
// Cancelling, or any end other than Completed, takes every line of the body
// that has not left yet out of the send queue. The finally part runs after
// that, whatever the end: its lines are queued behind the withdrawal and are
// never taken back. Neither a cancel nor stopWhenLinkDown nor stopOnFailure
// ends the finally part. While the link is down its lines are queued (they
// leave in order when the link returns, a log line says so); a
// SendAndConfirm there whose line could not leave keeps that one copy
// queued rather than taking it back.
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
    // How a raw-write step reaches the link: write the bytes straight to it
    // (-1 when not connected, else how many it took), and how many bytes it
    // still holds unsent.
    void setRawLink(std::function<qint64(const QByteArray&)> write, std::function<qint64()> unsent)
    {
        m_rawWrite = std::move(write);
        m_rawUnsent = std::move(unsent);
    }

    // Starts the job and runs its first steps at once. Returns nothing when
    // it started; otherwise the reason it was refused (another job runs).
    // A job without a step completes at once.
    std::optional<QString> start(LinkJob job);
    bool busy() const { return m_run != nullptr; }
    // The caption of the running job (empty when none runs).
    QString currentCaption() const;

    // Ends the body of the running job before its next step; nothing more
    // of the body is sent, the finally part runs.
    void cancel();

    // Carries the job on when time has passed; the runner's timer calls it,
    // tests call it after moving the clock.
    void poll();
    // A line framed by the receive tick, raw (without its CR).
    void onLineReceived(const QString& line);

Q_SIGNALS:
    void started(const QString& caption, int total, bool showsProgress);
    // Steps done of the total known so far: the total grows when a
    // generating step inserts steps.
    void progress(int done, int total);
    void finished(const quorvel::JobReport& report);

private:
    struct Run;
    void onLineWritten(const QString& line, quint64 ticket, quint64 owner);
    void advance();
    void enterStep();
    void enterGenerate();
    void enterRepeat();
    void writeRawRest();
    void stepDone(std::optional<bool> confirmed);
    void passOver();
    void stepFailed(const char* what);
    void timedWaitDone();
    void beginRound();
    void endRound();
    void endBody(JobEnd end);
    void finish();
    void schedule();
    bool linkDown() const;
    SendQueue::Ticket queueLine(const QString& line);

    const Timing& m_timing;
    const Clock& m_clock;
    SendQueue& m_queue;
    const LineReceiver& m_receiver;
    std::function<bool()> m_linkUp;
    std::function<bool()> m_cancelRequested;
    std::function<qint64(const QByteArray&)> m_rawWrite;
    std::function<qint64()> m_rawUnsent;
    QTimer m_timer;
    std::unique_ptr<Run> m_run;
    quint64 m_nextOwner = 1;
    bool m_advancing = false;
};

} // namespace quorvel
