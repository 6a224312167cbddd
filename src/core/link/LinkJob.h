#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

// A long operation on the link, written as a list of steps that the link's
// JobRunner carries out one after the other while the send, receive and link
// ticks, the report handlers and the operator's actions run as usual around
// it. Nothing waits inside a step: a step that waits (for an echo, a line or
// a moment) is resumed by the runner when a line arrives or time has passed.
//
//     LinkJob job(QStringLiteral("提取参数"));
//     job.send(QStringLiteral("CC0600"))
//         .sendAndConfirm(QStringLiteral("CC2201000105"), [](bool ok) { ... })
//         .pause(0.06)
//         .finally(LinkJob().send(QStringLiteral("CC0601")));
//     link.jobs().start(std::move(job));
//
// A job has a body and a finally part. The body runs step by step until its
// end, or until the job is cancelled or stopped; the finally part runs after
// the body however it ended (closing brackets, a mode switched off).
//
// Every step counts one towards the job's progress (steps done / total); the
// steps a generating step inserts are added to the total when it is reached,
// and the rounds of a repeatUntil count as the one step they belong to.
class LinkJob {
public:
    using ResultFn = std::function<void(bool confirmed)>;
    using LineMatch = std::function<bool(const QString& line)>;
    using LineFn = std::function<void(const QString& line)>;
    using CountFn = std::function<void(int lines)>;
    using Action = std::function<void()>;
    using Check = std::function<bool()>;
    using Generator = std::function<LinkJob()>;
    using CountOf = std::function<int()>;
    using Body = std::function<LinkJob(int index)>;
    using IndexedResultFn = std::function<void(int index, bool confirmed)>;

    // Commands in flight at most in a windowed confirmed send (see
    // sendAndConfirmWindowed).
    static constexpr int kConfirmWindow = 4;

    explicit LinkJob(QString caption = {});

    // --- lines ------------------------------------------------------------
    // Queues the line and goes on at once (SendCommand).
    LinkJob& send(const QString& line);
    // SendAndConfirm: sends the line and waits for the exchange to echo it,
    // up to Timing::confirmAttempts times with a short pause after each
    // failed attempt. onResult hears whether it was confirmed; a failure
    // does not stop the job unless stopOnFailure() says so.
    LinkJob& sendAndConfirm(const QString& line, ResultFn onResult = {});
    // WaitForEcho: waits until the exchange has sent exactly this line (also
    // true at once when it was the last line received before the step), or
    // until the exchange has been silent for the echo rounds of Timing.
    LinkJob& awaitEcho(const QString& line, ResultFn onResult = {});
    // Waits for a received line that matches, under the same silence rule as
    // an echo; onLine gets the line that matched.
    LinkJob& awaitLine(LineMatch match, LineFn onLine = {}, ResultFn onResult = {});
    // SendAndConfirm of every line in order, with up to `window` of them in
    // flight: the next line is queued as soon as one of the window is
    // confirmed or given up, so the send queue's pacing, not the echo's
    // round trip, sets the speed. Each line is confirmed by its own echo
    // (the oldest written line of that text takes it) and tried again on
    // its own, under the attempts and echo rounds of sendAndConfirm.
    // onResult hears (index, confirmed) for each line as it ends. The step
    // counts one of progress per line; it ends when every line has ended.
    // Under stopWhenLinkDown it stops as soon as the link is down, under
    // stopOnFailure at the first line given up.
    LinkJob& sendAndConfirmWindowed(
        const QStringList& lines, int window = kConfirmWindow, IndexedResultFn onResult = {});

    // --- timed waits (a bound in seconds, whatever else the exchange sends) --
    // Waits up to `seconds` for a line that matches: onLine gets it and
    // onResult hears true; after `seconds` without one, onResult hears false.
    LinkJob& awaitLineFor(double seconds, LineMatch match, LineFn onLine = {}, ResultFn onResult = {});
    // The same for `count` matching lines: true once the last has come.
    LinkJob& awaitLinesFor(
        int count, double seconds, LineMatch match, LineFn onLine = {}, ResultFn onResult = {});
    // Hands every matching line to onLine until no matching line has come for
    // quietSeconds (counted from the step's start, then from each match), or
    // boundSeconds have passed since the step began; onEnd hears how many
    // came. Counts as confirmed when at least one did.
    LinkJob& collectUntilQuiet(
        LineMatch match, LineFn onLine, double quietSeconds, double boundSeconds, CountFn onEnd = {});

    // --- time and code ------------------------------------------------------
    // Pause: goes on after the given number of seconds.
    LinkJob& pause(double seconds);
    // A pause counted from the moment the job's last queued line was written,
    // not from when the step was reached: the lines of a paced upload leave
    // at least `seconds` apart however late a busy send tick wrote the last
    // one. A line not written within Timing's echo wait goes on from then.
    LinkJob& paceAfterWrite(double seconds);
    // Runs the action and goes on.
    LinkJob& run(Action action);
    // Runs the action only while the job's context lives; once the context
    // has gone the step is passed over (for code of the finally part that
    // touches the context: an open dialog refreshed).
    LinkJob& runInContext(Action action);
    // Runs the check; the job stops (without error) when it returns false.
    LinkJob& check(Check check);

    // --- steps built while the job runs ------------------------------------
    // Calls the generator when the step is reached and carries out the steps
    // of the fragment it returns right there, before the steps after it.
    LinkJob& generate(Generator generator);
    // When reached, asks count() and inserts body(0), ..., body(count - 1):
    // a loop over the ports the exchange has at that moment.
    LinkJob& each(CountOf count, Body body);
    // Carries out the round, then asks done(); repeats the round while done()
    // is false, at most maxRounds times in all. onResult hears whether done()
    // said true. Failed waits inside a round neither count as unconfirmed
    // nor stop the job under stopOnFailure; the repeat's own result does.
    LinkJob& repeatUntil(LinkJob round, Check done, int maxRounds, ResultFn onResult = {});

    // --- raw bytes (transfers) ----------------------------------------------
    // Writes the block straight to the link, past the send queue and its
    // pacing, and waits until the link reports it sent (NetSendComplete, or
    // nothing left to write), at most timeoutSeconds. False when the link is
    // not connected or the block did not leave in time.
    LinkJob& writeRaw(const QByteArray& block, double timeoutSeconds, ResultFn onResult = {});

    // --- fragments ----------------------------------------------------------
    // Adds the fragment's steps here; its finally steps join this job's
    // finally part, ahead of those already there (the inner bracket closes
    // first). The fragment's caption, options and context are not used.
    LinkJob& append(LinkJob fragment);
    // Adds the fragment's steps to the finally part: they run after the body
    // however it ended (completed, cancelled, stopped, its context gone).
    LinkJob& finally(LinkJob fragment);
    // The step added last counts nothing towards progress (code between the
    // commands of a job whose progress counts commands).
    LinkJob& uncounted();

    // --- options ------------------------------------------------------------
    // The job belongs to this object (a dialog): when it is destroyed the
    // body ends at once (Cancelled) and none of its code runs any more; the
    // finally part still runs. Code the body captures may therefore point at
    // the context; code of the finally part must not (see runInContext).
    LinkJob& setContext(QObject* context);
    // The job stops at its next step when the link is down (LinkUp false).
    LinkJob& stopWhenLinkDown(bool on = true);
    // The job stops at the first step that was not confirmed.
    LinkJob& stopOnFailure(bool on = true);
    // The shared progress window shows the job; closing it cancels the job.
    // On by default.
    LinkJob& showProgress(bool on);

    const QString& caption() const { return m_caption; }
    // Steps of the body, and of the finally part, as built so far.
    int stepCount() const { return int(m_steps.size()); }
    int finallyCount() const { return int(m_finally.size()); }

private:
    friend class JobRunner;

    enum class Kind {
        Send,
        SendAndConfirm,
        AwaitEcho,
        AwaitLine,
        TimedWait,
        Pause,
        Run,
        Check,
        Generate,
        RepeatUntil,
        WriteRaw,
        ConfirmWindow,
    };
    struct Step {
        Kind kind = Kind::Send;
        QString line;
        double seconds = 0;      // Pause, TimedWait, WriteRaw: how long at most
        bool afterWrite = false; // Pause: counted from the last line's write
        double quietSeconds = 0; // TimedWait collecting: how long without a match ends it
        int count = 0;           // TimedWait: lines wanted (0: collect); RepeatUntil: rounds at most
        int roundsDone = 0;      // RepeatUntil: rounds carried out so far
        bool inContext = false;  // Run: passed over once the context has gone
        bool inRound = false;    // part of a repeatUntil round (set by the runner)
        bool uncounted = false;  // counts nothing towards progress
        QStringList lines;       // ConfirmWindow: the lines, in order (count: the window)
        IndexedResultFn onIndexed;
        QByteArray bytes; // WriteRaw
        LineMatch match;
        LineFn onLine;
        ResultFn onResult;
        CountFn onCount;
        Action action;
        Check check;
        Generator generator;
        std::shared_ptr<const std::vector<Step>> round; // RepeatUntil
    };

    static Step step(Kind kind, const QString& line = {});
    LinkJob& add(Step step);

    QString m_caption;
    std::vector<Step> m_steps;
    std::vector<Step> m_finally;
    QPointer<QObject> m_context;
    bool m_hasContext = false;
    bool m_stopWhenLinkDown = false;
    bool m_stopOnFailure = false;
    bool m_showProgress = true;
};

} // namespace quorvel
