#include "link/JobRunner.h"

#include "app/Clock.h"
#include "app/Log.h"
#include "link/LineReceiver.h"
#include "link/SendQueue.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace quorvel {

namespace {

// How long the runner sleeps at most while a job runs, so that a closed
// progress window is noticed promptly even during a long pause.
constexpr qint64 kLongestNap = 100;
// How often a raw block is looked at while the link sends it: a transfer
// writes its next block as soon as the last has left.
constexpr qint64 kRawNap = 5;
constexpr qint64 kNever = std::numeric_limits<qint64>::max();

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

template <typename Fn> void guarded(const QString& caption, const char* what, Fn&& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        qCWarning(lcLink).noquote() << "job" << caption << ":" << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcLink).noquote() << "job" << caption << ":" << what << "failed";
    }
}

} // namespace

struct JobRunner::Run {
    enum class Phase { Idle, Waiting, RetryPause, Pausing, Timed, Raw };
    using Step = LinkJob::Step;

    LinkJob job; // caption and options; its steps are moved into body and closing
    std::vector<Step> body;
    std::vector<Step> closing; // the finally part
    bool inFinally = false;
    SendQueue::Owner owner = 0;        // lines of the body: withdrawn when it ends early
    SendQueue::Owner closingOwner = 0; // lines of the finally part: never withdrawn
    std::size_t index = 0;
    JobReport report;
    bool cancelled = false;
    bool cancelIgnoredLogged = false;
    QPointer<QObject> context;
    bool hasContext = false;
    QMetaObject::Connection contextWatch;

    // The step in progress.
    bool entered = false;
    Phase phase = Phase::Idle;
    int attempt = 0;
    SendQueue::Ticket ticket = 0;
    bool written = false;
    // The job's last queued line and when it was written (-1: not yet).
    SendQueue::Ticket lastTicket = 0;
    qint64 lastWrittenAt = -1;
    int silentRounds = 0;
    bool roundSilent = false;
    qint64 roundEnd = 0;
    qint64 pauseEnd = 0;
    qint64 deadline = 0; // timed waits, raw writes
    qint64 quietEnd = kNever;
    int matches = 0;
    QByteArray rawRest;

    std::vector<Step>& steps() { return inFinally ? closing : body; }
    const Step& step() const { return (inFinally ? closing : body)[index]; }
    bool contextGone() const { return hasContext && context.isNull(); }
    // Code of the body is called only while its context lives; the finally
    // part's always.
    bool mayCall() const { return inFinally || !contextGone(); }
    SendQueue::Owner lineOwner() const { return inFinally ? closingOwner : owner; }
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

JobRunner::~JobRunner()
{
    if (m_run)
        disconnect(m_run->contextWatch);
}

std::optional<QString> JobRunner::start(LinkJob job)
{
    if (m_run) {
        qCInfo(lcLink).noquote() << "job" << job.caption() << "refused: job" << m_run->job.caption()
                                 << "is running";
        return QStringLiteral("“%1”正在进行，请等它完成，或关闭进度窗口中断它。").arg(m_run->job.caption());
    }
    m_run = std::make_unique<Run>();
    Run& r = *m_run;
    r.body = std::move(job.m_steps);
    r.closing = std::move(job.m_finally);
    r.job = std::move(job);
    r.owner = m_nextOwner++;
    r.closingOwner = m_nextOwner++;
    r.report.caption = r.job.caption();
    r.report.stepsTotal = int(r.body.size() + r.closing.size());
    r.hasContext = r.job.m_hasContext;
    r.context = r.job.m_context;
    if (r.context) {
        // Woken at once when the context goes; the next pass ends the body.
        r.contextWatch = connect(r.context, &QObject::destroyed, this, [this] { m_timer.start(0); });
    }
    qCInfo(lcLink).noquote() << "job" << r.job.caption() << "started," << r.body.size() << "steps and"
                             << r.closing.size() << "finally steps";
    Q_EMIT started(r.job.caption(), r.report.stepsTotal, r.job.m_showProgress);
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

bool JobRunner::linkDown() const
{
    return m_linkUp && !m_linkUp();
}

SendQueue::Ticket JobRunner::queueLine(const QString& line)
{
    Run& r = *m_run;
    const SendQueue::Ticket ticket = m_queue.SendCommand(line, r.lineOwner());
    r.lastTicket = ticket;
    r.lastWrittenAt = -1;
    if (r.inFinally) {
        if (ticket == 0)
            qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": finally line" << line
                                        << "dropped: a raw transfer is still in progress";
        else if (linkDown())
            qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": link down; finally line" << line
                                     << "waits in the queue until the link returns";
    }
    return ticket;
}

void JobRunner::onLineReceived(const QString& line)
{
    if (!m_run || !m_run->entered)
        return;
    Run& r = *m_run;
    if (!r.mayCall()) {
        // The context has gone: nothing of the body hears the line.
        advance();
        return;
    }
    const LinkJob::Step& s = r.step();
    bool matched = false;
    switch (s.kind) {
    case LinkJob::Kind::SendAndConfirm:
        // An echo counts only for a line already written; a late echo that
        // arrives in the pause after a failed attempt still confirms it.
        matched = r.written && (r.phase == Run::Phase::Waiting || r.phase == Run::Phase::RetryPause)
            && line == s.line && LineReceiver::countsAsLastLine(line);
        break;
    case LinkJob::Kind::AwaitEcho:
        matched = r.phase == Run::Phase::Waiting && line == s.line && LineReceiver::countsAsLastLine(line);
        break;
    case LinkJob::Kind::AwaitLine:
    case LinkJob::Kind::TimedWait: {
        const bool waiting = s.kind == LinkJob::Kind::AwaitLine ? r.phase == Run::Phase::Waiting
                                                                : r.phase == Run::Phase::Timed;
        if (!waiting || !s.match)
            break;
        bool fits = false;
        guarded(r.job.caption(), "line test", [&] { fits = s.match(line); });
        if (!fits)
            break;
        if (s.onLine)
            guarded(r.job.caption(), "line action", [&] { s.onLine(line); });
        if (!m_run)
            return;
        if (s.kind == LinkJob::Kind::AwaitLine) {
            matched = true;
            break;
        }
        ++r.matches;
        if (s.count == 0) {
            // Collecting: the quiet time starts again from this line.
            r.quietEnd = m_clock.monotonicMs() + toMs(s.quietSeconds);
            schedule();
            return;
        }
        matched = r.matches >= s.count;
        break;
    }
    default:
        break;
    }
    if (!matched)
        return;
    stepDone(true);
    advance();
}

void JobRunner::onLineWritten(const QString&, quint64 ticket, quint64)
{
    if (!m_run || ticket == 0)
        return;
    Run& r = *m_run;
    if (ticket == r.ticket)
        r.written = true;
    if (ticket != r.lastTicket)
        return;
    r.lastWrittenAt = m_clock.monotonicMs();
    // A paced pause waiting for this write counts from now.
    if (r.entered && r.phase == Run::Phase::Pausing && r.step().kind == LinkJob::Kind::Pause
        && r.step().afterWrite) {
        r.pauseEnd = r.lastWrittenAt + toMs(r.step().seconds);
        schedule();
    }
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

void JobRunner::enterStep()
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
        queueLine(s.line);
        stepDone(std::nullopt);
        return;
    case LinkJob::Kind::SendAndConfirm:
        r.entered = true;
        r.attempt = 1;
        r.ticket = queueLine(s.line);
        r.phase = Run::Phase::Waiting;
        beginRound();
        return;
    case LinkJob::Kind::AwaitEcho:
        // An echo that came before the wait began counts, as long as it is
        // the last line received.
        if (m_receiver.LastReceivedLine() == s.line) {
            stepDone(true);
            return;
        }
        r.entered = true;
        r.phase = Run::Phase::Waiting;
        beginRound();
        return;
    case LinkJob::Kind::AwaitLine:
        r.entered = true;
        r.phase = Run::Phase::Waiting;
        beginRound();
        return;
    case LinkJob::Kind::TimedWait:
        r.entered = true;
        r.phase = Run::Phase::Timed;
        r.matches = 0;
        r.deadline = now + toMs(s.seconds);
        r.quietEnd = s.count == 0 ? now + toMs(s.quietSeconds) : kNever;
        return;
    case LinkJob::Kind::Pause:
        if (toMs(s.seconds) <= 0) {
            stepDone(std::nullopt);
            return;
        }
        r.pauseEnd = now + toMs(s.seconds);
        if (s.afterWrite && r.lastTicket != 0) {
            if (r.lastWrittenAt >= 0)
                r.pauseEnd = r.lastWrittenAt + toMs(s.seconds);
            else // not written yet: its write sets the end; a line that never leaves does not hold the job
                r.pauseEnd = now + toMs(m_timing.echoRoundSec * (m_timing.echoSilentRounds + 1));
            if (r.pauseEnd <= now) {
                stepDone(std::nullopt);
                return;
            }
        }
        r.entered = true;
        r.phase = Run::Phase::Pausing;
        return;
    case LinkJob::Kind::Run:
        if (s.inContext && r.contextGone()) {
            qCDebug(lcLink).noquote() << "job" << r.job.caption() << ": context gone, step passed over";
            stepDone(std::nullopt);
            return;
        }
        try {
            if (s.action)
                s.action();
        } catch (const std::exception& e) {
            qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": step failed:" << e.what();
            stepFailed("step");
            return;
        } catch (...) {
            qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": step failed";
            stepFailed("step");
            return;
        }
        if (m_run)
            stepDone(std::nullopt);
        return;
    case LinkJob::Kind::Check: {
        bool go = false;
        guarded(r.job.caption(), "check", [&] { go = s.check ? s.check() : true; });
        if (go) {
            stepDone(std::nullopt);
        } else if (r.inFinally) {
            qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": a check ends the finally part";
            r.index = r.closing.size();
        } else {
            endBody(JobEnd::Stopped);
        }
        return;
    }
    case LinkJob::Kind::Generate:
        enterGenerate();
        return;
    case LinkJob::Kind::RepeatUntil:
        enterRepeat();
        return;
    case LinkJob::Kind::WriteRaw:
        if (s.bytes.isEmpty()) {
            stepDone(true);
            return;
        }
        if (!m_rawWrite) {
            qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": no link for a raw block";
            stepDone(false);
            return;
        }
        r.entered = true;
        r.phase = Run::Phase::Raw;
        r.rawRest = s.bytes;
        r.deadline = now + toMs(s.seconds);
        // Set again by the link once everything written has left.
        m_queue.setNetSendComplete(false);
        writeRawRest();
        return;
    }
}

void JobRunner::enterGenerate()
{
    Run& r = *m_run;
    const LinkJob::Generator generator = r.step().generator;
    const bool inRound = r.step().inRound;
    LinkJob fragment;
    try {
        if (generator)
            fragment = generator();
    } catch (const std::exception& e) {
        qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": building steps failed:" << e.what();
        stepFailed("generator");
        return;
    } catch (...) {
        qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": building steps failed";
        stepFailed("generator");
        return;
    }
    if (!m_run)
        return;
    std::vector<LinkJob::Step>& list = r.steps();
    std::vector<LinkJob::Step>& steps = fragment.m_steps;
    for (LinkJob::Step& s : steps)
        s.inRound = s.inRound || inRound;
    const auto at = list.begin() + qsizetype(r.index) + 1;
    const int inserted = int(steps.size());
    list.insert(at, std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
    int added = inRound ? 0 : inserted;
    std::vector<LinkJob::Step>& closing = fragment.m_finally;
    if (!closing.empty()) {
        // Inside the finally part they follow the fragment's steps; from the
        // body they close before the brackets already there.
        const auto closeAt
            = r.inFinally ? r.closing.begin() + qsizetype(r.index) + 1 + inserted : r.closing.begin();
        added += int(closing.size());
        r.closing.insert(
            closeAt, std::make_move_iterator(closing.begin()), std::make_move_iterator(closing.end()));
    }
    r.report.stepsTotal += added;
    stepDone(std::nullopt);
}

void JobRunner::enterRepeat()
{
    Run& r = *m_run;
    LinkJob::Step& s = r.steps()[r.index];
    if (s.roundsDone > 0) {
        bool done = false;
        guarded(r.job.caption(), "repeat check", [&] { done = s.check ? s.check() : true; });
        if (!m_run)
            return;
        if (done) {
            stepDone(true);
            return;
        }
    }
    if (s.roundsDone >= s.count) {
        qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": gave up after" << s.roundsDone << "rounds";
        stepDone(false);
        return;
    }
    // The round, then this step again to ask whether it is done. Only that
    // last one counts as a step done.
    std::vector<LinkJob::Step> next = s.round ? *s.round : std::vector<LinkJob::Step>();
    for (LinkJob::Step& step : next)
        step.inRound = true;
    LinkJob::Step again = s;
    ++again.roundsDone;
    next.push_back(std::move(again));
    std::vector<LinkJob::Step>& list = r.steps();
    list.insert(list.begin() + qsizetype(r.index) + 1, std::make_move_iterator(next.begin()),
        std::make_move_iterator(next.end()));
    passOver();
}

void JobRunner::writeRawRest()
{
    Run& r = *m_run;
    const qint64 taken = m_rawWrite(r.rawRest);
    if (taken < 0) {
        qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": link not connected;" << r.rawRest.size()
                                    << "bytes of a raw block not written";
        stepDone(false);
        return;
    }
    r.rawRest.remove(0, taken);
}

void JobRunner::timedWaitDone()
{
    Run& r = *m_run;
    const LinkJob::Step& s = r.step();
    if (s.count == 0) {
        const int lines = r.matches;
        qCDebug(lcLink).noquote() << "job" << r.job.caption() << ": collected" << lines << "lines,"
                                  << (m_clock.monotonicMs() >= r.deadline ? "bound reached" : "quiet");
        if (s.onCount && r.mayCall())
            guarded(r.job.caption(), "collect result", [&] { s.onCount(lines); });
        if (m_run)
            stepDone(lines > 0);
        return;
    }
    qCInfo(lcLink).noquote() << "job" << r.job.caption() << ":" << r.matches << "of" << s.count
                             << "lines came within" << s.seconds << "s";
    stepDone(false);
}

void JobRunner::stepDone(std::optional<bool> confirmed)
{
    Run& r = *m_run;
    const LinkJob::Step& s = r.step();
    const bool counted = !s.inRound;
    if (confirmed) {
        if (counted)
            ++(*confirmed ? r.report.confirmed : r.report.unconfirmed);
        if (!*confirmed && !s.line.isEmpty())
            qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": no echo of" << s.line;
        if (s.onResult && r.mayCall())
            guarded(r.job.caption(), "result action", [&] { s.onResult(*confirmed); });
    }
    if (!m_run)
        return;
    r.entered = false;
    r.phase = Run::Phase::Idle;
    ++r.index;
    if (counted) {
        ++r.report.stepsDone;
        Q_EMIT progress(r.report.stepsDone, r.report.stepsTotal);
    }
    if (m_run && confirmed && !*confirmed && counted && !r.inFinally && r.job.m_stopOnFailure)
        endBody(JobEnd::Stopped);
}

void JobRunner::passOver()
{
    Run& r = *m_run;
    r.entered = false;
    r.phase = Run::Phase::Idle;
    ++r.index;
}

void JobRunner::stepFailed(const char* what)
{
    if (!m_run)
        return;
    Run& r = *m_run;
    if (!r.inFinally) {
        endBody(JobEnd::Stopped);
        return;
    }
    // The rest of the finally part still runs: a closing line must not stay
    // behind because a clean-up before it failed.
    qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": finally part goes on after a failed" << what;
    stepDone(std::nullopt);
}

void JobRunner::advance()
{
    if (m_advancing)
        return;
    m_advancing = true;
    // Each pass either ends the body or the job, starts a step or finds the
    // running step still waiting; a job of n steps needs at most a few
    // passes a step.
    while (m_run) {
        Run& r = *m_run;
        if (!r.inFinally) {
            if (r.contextGone()) {
                qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": its context has gone";
                r.report.contextGone = true;
                endBody(JobEnd::Cancelled);
                continue;
            }
            if (r.cancelled || (r.job.m_showProgress && m_cancelRequested && m_cancelRequested())) {
                endBody(JobEnd::Cancelled);
                continue;
            }
        } else if (r.cancelled && !r.cancelIgnoredLogged) {
            r.cancelIgnoredLogged = true;
            qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": finally part runs to its end";
        }
        if (!r.entered) {
            if (!r.inFinally && r.job.m_stopWhenLinkDown && linkDown()) {
                qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": link down";
                endBody(JobEnd::Stopped);
                continue;
            }
            if (r.index >= r.steps().size()) {
                if (r.inFinally)
                    finish();
                else
                    endBody(JobEnd::Completed);
                continue;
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
        if (r.phase == Run::Phase::Timed) {
            if (now < std::min(r.deadline, r.quietEnd))
                break;
            timedWaitDone();
            continue;
        }
        if (r.phase == Run::Phase::Raw) {
            if (!r.rawRest.isEmpty())
                writeRawRest();
            if (!m_run || !r.entered)
                continue;
            if (r.rawRest.isEmpty() && (m_queue.NetSendComplete() || (m_rawUnsent && m_rawUnsent() == 0))) {
                stepDone(true);
                continue;
            }
            if (now >= r.deadline) {
                qCWarning(lcLink).noquote() << "job" << r.job.caption() << ": raw block of" << s.bytes.size()
                                            << "bytes not sent within" << s.seconds << "s";
                stepDone(false);
                continue;
            }
            break;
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
                if (s.kind == LinkJob::Kind::AwaitLine)
                    qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": no matching line";
                stepDone(false);
                continue;
            }
            // The attempt failed. A line of the body that never left is
            // taken back: the next attempt queues it again. A line of the
            // finally part stays queued and is not queued a second time.
            if (!r.written && !r.inFinally && m_queue.withdrawTicket(r.ticket))
                qCDebug(lcLink).noquote() << "job" << r.job.caption() << ": took back unsent" << s.line;
            r.phase = Run::Phase::RetryPause;
            r.pauseEnd = now + toMs(m_timing.confirmRetryPauseSec);
            continue;
        }
        if (r.phase == Run::Phase::RetryPause) {
            if (now < r.pauseEnd)
                break;
            const bool stillQueued = r.inFinally && r.ticket != 0 && m_queue.isQueued(r.ticket);
            if (r.attempt >= m_timing.confirmAttempts) {
                if (stillQueued)
                    qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": finally line" << s.line
                                             << "stays queued until the link takes it";
                stepDone(false);
                continue;
            }
            ++r.attempt;
            r.written = false;
            r.silentRounds = 0;
            if (!stillQueued)
                r.ticket = queueLine(s.line);
            r.phase = Run::Phase::Waiting;
            beginRound();
            break;
        }
        break;
    }
    schedule();
    m_advancing = false;
}

void JobRunner::endBody(JobEnd end)
{
    Run& r = *m_run;
    r.report.end = end;
    if (end != JobEnd::Completed) {
        const int withdrawn = m_queue.withdraw(r.owner);
        if (withdrawn > 0)
            qCInfo(lcLink).noquote() << "job" << r.job.caption() << ": took" << withdrawn
                                     << "unsent lines out of the queue";
    }
    if (!r.closing.empty())
        qCInfo(lcLink).noquote() << "job" << r.job.caption() << endName(end) << "; running its"
                                 << r.closing.size() << "finally steps";
    r.inFinally = true;
    r.index = 0;
    r.entered = false;
    r.phase = Run::Phase::Idle;
    r.ticket = 0;
    r.rawRest.clear();
}

void JobRunner::finish()
{
    Run& r = *m_run;
    qCInfo(lcLink).noquote() << "job" << r.job.caption() << endName(r.report.end) << "after"
                             << r.report.stepsDone << "of" << r.report.stepsTotal << "steps;"
                             << r.report.confirmed << "confirmed," << r.report.unconfirmed << "unconfirmed";
    disconnect(r.contextWatch);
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
    const qint64 now = m_clock.monotonicMs();
    qint64 due = r.pauseEnd;
    if (r.phase == Run::Phase::Waiting)
        due = r.roundEnd;
    else if (r.phase == Run::Phase::Timed)
        due = std::min(r.deadline, r.quietEnd);
    else if (r.phase == Run::Phase::Raw)
        due = now + kRawNap;
    const qint64 wait = std::clamp<qint64>(due - now, 1, kLongestNap);
    m_timer.start(int(wait));
}

} // namespace quorvel
