#include "link/JobRunner.h"

#include "app/Clock.h"
#include "app/Log.h"
#include "link/LineReceiver.h"
#include "link/SendQueue.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace quorvel {

namespace {

// How long the runner sleeps at most while a job runs, so that a closed
// progress window is noticed promptly even during a long pause.
constexpr qint64 kLongestNap = 100;

qint64 toMs(double seconds)
{
    return seconds > 0 ? std::llround(seconds * 1000.0) : 0;
}

const char* endName(JobEnd end)
{
    switch (end) {
    case JobEnd::Completed:
        return "completed";
    case JobEnd::Cancelled:
        return "cancelled";
    case JobEnd::Stopped:
        return "stopped";
    }
    return "?";
}

} // namespace

struct JobRunner::Run {
    enum class Phase { Idle, Waiting, RetryPause, Pausing };

    LinkJob job;
    SendQueue::Owner owner = 0;
    std::size_t index = 0;
    JobReport report;
    bool cancelled = false;

    // The step in progress.
    bool entered = false;
    Phase phase = Phase::Idle;
    int attempt = 0;
    SendQueue::Ticket ticket = 0;
    bool written = false;
    int silentRounds = 0;
    bool roundSilent = false;
    qint64 roundEnd = 0;
    qint64 pauseEnd = 0;

    const LinkJob::Step& step() const { return job.m_steps[index]; }
};

JobRunner::JobRunner(
    const Timing& timing, const Clock& clock, SendQueue& queue, const LineReceiver& receiver, QObject* parent)
    : QObject(parent)
    , m_timing(timing)
    , m_clock(clock)
    , m_queue(queue)
    , m_receiver(receiver)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &JobRunner::poll);
    connect(&m_queue, &SendQueue::lineWritten, this, &JobRunner::onLineWritten);
}

JobRunner::~JobRunner() = default;

std::optional<QString> JobRunner::start(LinkJob job)
{
    if (m_run) {
        qCInfo(lcLink).noquote() << "job" << job.caption() << "refused: job" << m_run->job.caption()
                                 << "is running";
        return QStringLiteral("“%1”正在进行，请等它完成，或关闭进度窗口中断它。").arg(m_run->job.caption());
    }
    m_run = std::make_unique<Run>();
    m_run->job = std::move(job);
    m_run->owner = m_nextOwner++;
    m_run->report.caption = m_run->job.caption();
    m_run->report.stepsTotal = m_run->job.stepCount();
    qCInfo(lcLink).noquote() << "job" << m_run->job.caption() << "started," << m_run->report.stepsTotal
                             << "steps";
    Q_EMIT started(m_run->job.caption(), m_run->report.stepsTotal, m_run->job.m_showProgress);
    advance();
    return std::nullopt;
}

QString JobRunner::currentCaption() const
{
    return m_run ? m_run->job.caption() : QString();
}

void JobRunner::cancel()
{
    if (!m_run)
        return;
    m_run->cancelled = true;
    advance();
}

void JobRunner::poll()
{
    advance();
}

bool JobRunner::isEchoCandidate(const QString& line) const
{
    // The same lines that count as LastReceivedLine.
    return !line.startsWith(QLatin1String("CC13")) && !line.startsWith(QLatin1String("CC09"));
}

void JobRunner::onLineReceived(const QString& line)
{
    if (!m_run || !m_run->entered)
        return;
    Run& r = *m_run;
    const LinkJob::Step& s = r.step();
    bool matched = false;
    switch (s.kind) {
    case LinkJob::Kind::SendAndConfirm:
        // An echo counts only for a line already written; a late echo that
        // arrives in the pause after a failed attempt still confirms it.
        matched = r.written && (r.phase == Run::Phase::Waiting || r.phase == Run::Phase::RetryPause)
            && line == s.line && isEchoCandidate(line);
        break;
    case LinkJob::Kind::AwaitEcho:
        matched = r.phase == Run::Phase::Waiting && line == s.line && isEchoCandidate(line);
        break;
    case LinkJob::Kind::AwaitLine:
        if (r.phase == Run::Phase::Waiting && s.match) {
            try {
                matched = s.match(line);
            } catch (...) {
                qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": line test failed on" << line;
            }
            if (matched && s.onLine) {
                try {
                    s.onLine(line);
                } catch (...) {
                    qCWarning(lcLink).noquote()
                        << "job" << r.job.caption() << ": line action failed on" << line;
                }
            }
        }
        break;
    default:
        break;
    }
    if (!matched)
        return;
    stepDone(true);
    advance();
}

void JobRunner::onLineWritten(const QString&, quint64 ticket, quint64 owner)
{
    if (m_run && owner == m_run->owner && ticket == m_run->ticket)
        m_run->written = true;
}

void JobRunner::beginRound()
{
    Run& r = *m_run;
    const qint64 now = m_clock.monotonicMs();
    const std::optional<qint64> last = m_receiver.LastReceivedTime();
    r.roundSilent = !last || now - *last >= toMs(m_timing.echoSilenceSec);
    r.roundEnd = now + toMs(m_timing.echoRoundSec);
}

void JobRunner::endRound()
{
    if (m_run->roundSilent)
        ++m_run->silentRounds;
}

bool JobRunner::enterStep()
{
    Run& r = *m_run;
    const LinkJob::Step& s = r.step();
    const qint64 now = m_clock.monotonicMs();
    r.phase = Run::Phase::Idle;
    r.silentRounds = 0;
    r.written = false;
    r.ticket = 0;
    switch (s.kind) {
    case LinkJob::Kind::Send:
        m_queue.SendCommand(s.line, r.owner);
        stepDone(std::nullopt);
        return true;
    case LinkJob::Kind::SendAndConfirm:
        r.entered = true;
        r.attempt = 1;
        r.ticket = m_queue.SendCommand(s.line, r.owner);
        r.phase = Run::Phase::Waiting;
        beginRound();
        return true;
    case LinkJob::Kind::AwaitEcho:
        // An echo that came before the wait began counts, as long as it is
        // the last line received.
        if (m_receiver.LastReceivedLine() == s.line) {
            stepDone(true);
            return true;
        }
        r.entered = true;
        r.phase = Run::Phase::Waiting;
        beginRound();
        return true;
    case LinkJob::Kind::AwaitLine:
        r.entered = true;
        r.phase = Run::Phase::Waiting;
        beginRound();
        return true;
    case LinkJob::Kind::Pause:
        if (toMs(s.seconds) <= 0) {
            stepDone(std::nullopt);
            return true;
        }
        r.entered = true;
        r.phase = Run::Phase::Pausing;
        r.pauseEnd = now + toMs(s.seconds);
        return true;
    case LinkJob::Kind::Run:
        try {
            if (s.action)
                s.action();
        } catch (const std::exception& e) {
            qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": step failed:" << e.what();
            finish(JobEnd::Stopped);
            return true;
        } catch (...) {
            qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": step failed";
            finish(JobEnd::Stopped);
            return true;
        }
        stepDone(std::nullopt);
        return true;
    case LinkJob::Kind::Check: {
        bool go = false;
        try {
            go = s.check ? s.check() : true;
        } catch (...) {
            qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": check failed";
        }
        if (!go) {
            finish(JobEnd::Stopped);
            return true;
        }
        stepDone(std::nullopt);
        return true;
    }
    }
    return true;
}

void JobRunner::stepDone(std::optional<bool> confirmed)
{
    Run& r = *m_run;
    const LinkJob::Step& s = r.step();
    if (confirmed) {
        ++(*confirmed ? r.report.confirmed : r.report.unconfirmed);
        if (!*confirmed)
            qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": no echo of" << s.line;
        if (s.onResult) {
            try {
                s.onResult(*confirmed);
            } catch (...) {
                qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": result action failed";
            }
        }
    }
    if (!m_run)
        return;
    r.entered = false;
    r.phase = Run::Phase::Idle;
    ++r.index;
    ++r.report.stepsDone;
    Q_EMIT progress(r.report.stepsDone, r.report.stepsTotal);
    if (m_run && confirmed && !*confirmed && r.job.m_stopOnFailure)
        finish(JobEnd::Stopped);
}

void JobRunner::advance()
{
    if (m_advancing)
        return;
    m_advancing = true;
    // Each pass either ends the job, starts a step or finds the running
    // step still waiting; a job of n steps needs at most a few passes a step.
    while (m_run) {
        Run& r = *m_run;
        if (r.cancelled || (r.job.m_showProgress && m_cancelRequested && m_cancelRequested())) {
            finish(JobEnd::Cancelled);
            break;
        }
        if (!r.entered) {
            if (r.job.m_stopWhenLinkDown && m_linkUp && !m_linkUp()) {
                qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": link down";
                finish(JobEnd::Stopped);
                break;
            }
            if (r.index >= r.job.m_steps.size()) {
                finish(JobEnd::Completed);
                break;
            }
            enterStep();
            continue;
        }

        const qint64 now = m_clock.monotonicMs();
        const LinkJob::Step& s = r.step();
        if (r.phase == Run::Phase::Pausing) {
            if (now < r.pauseEnd)
                break;
            stepDone(std::nullopt);
            continue;
        }
        if (r.phase == Run::Phase::Waiting) {
            if (now < r.roundEnd)
                break;
            endRound();
            if (r.silentRounds <= m_timing.echoSilentRounds) {
                beginRound();
                break;
            }
            if (s.kind != LinkJob::Kind::SendAndConfirm) {
                stepDone(false);
                continue;
            }
            // The attempt failed. A line that never left is taken back:
            // the next attempt queues it again.
            if (!r.written && m_queue.withdrawTicket(r.ticket))
                qCDebug(lcLink).noquote() << "job" << r.job.caption() << ": took back unsent" << s.line;
            r.phase = Run::Phase::RetryPause;
            r.pauseEnd = now + toMs(m_timing.confirmRetryPauseSec);
            continue;
        }
        if (r.phase == Run::Phase::RetryPause) {
            if (now < r.pauseEnd)
                break;
            if (r.attempt >= m_timing.confirmAttempts) {
                stepDone(false);
                continue;
            }
            ++r.attempt;
            r.written = false;
            r.silentRounds = 0;
            r.ticket = m_queue.SendCommand(s.line, r.owner);
            r.phase = Run::Phase::Waiting;
            beginRound();
            break;
        }
        break;
    }
    schedule();
    m_advancing = false;
}

void JobRunner::finish(JobEnd end)
{
    Run& r = *m_run;
    r.report.end = end;
    if (end != JobEnd::Completed) {
        const int withdrawn = m_queue.withdraw(r.owner);
        if (withdrawn > 0)
            qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": took" << withdrawn
                                     << "unsent lines out of the queue";
    }
    qCInfo(lcLink).noquote() << "job" << r.job.caption() << endName(end) << "after" << r.report.stepsDone
                             << "of" << r.report.stepsTotal << "steps;" << r.report.confirmed << "confirmed,"
                             << r.report.unconfirmed << "unconfirmed";
    const JobReport report = r.report;
    m_run.reset();
    m_timer.stop();
    Q_EMIT finished(report);
}

void JobRunner::schedule()
{
    if (!m_run || !m_run->entered) {
        m_timer.stop();
        return;
    }
    const Run& r = *m_run;
    const qint64 due = r.phase == Run::Phase::Waiting ? r.roundEnd : r.pauseEnd;
    const qint64 wait = std::clamp<qint64>(due - m_clock.monotonicMs(), 1, kLongestNap);
    m_timer.start(int(wait));
}

} // namespace quorvel
