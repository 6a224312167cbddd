#pragma once

#include <QString>
#include <functional>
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
//         .send(QStringLiteral("CC0601"));
//     link.jobs().start(std::move(job));
//
// Every step counts one towards the job's progress (steps done / total).
class LinkJob {
public:
    using ResultFn = std::function<void(bool confirmed)>;
    using LineMatch = std::function<bool(const QString& line)>;
    using LineFn = std::function<void(const QString& line)>;
    using Action = std::function<void()>;
    using Check = std::function<bool()>;

    explicit LinkJob(QString caption = {});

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
    // Pause: goes on after the given number of seconds.
    LinkJob& pause(double seconds);
    // Runs the action and goes on.
    LinkJob& run(Action action);
    // Runs the check; the job stops (without error) when it returns false.
    LinkJob& check(Check check);

    // The job stops at its next step when the link is down (LinkUp false).
    LinkJob& stopWhenLinkDown(bool on = true);
    // The job stops at the first step that was not confirmed.
    LinkJob& stopOnFailure(bool on = true);
    // The shared progress window shows the job; closing it cancels the job.
    // On by default.
    LinkJob& showProgress(bool on);

    const QString& caption() const { return m_caption; }
    int stepCount() const { return int(m_steps.size()); }

private:
    friend class JobRunner;

    enum class Kind { Send, SendAndConfirm, AwaitEcho, AwaitLine, Pause, Run, Check };
    struct Step {
        Kind kind;
        QString line;
        double seconds = 0;
        LineMatch match;
        LineFn onLine;
        ResultFn onResult;
        Action action;
        Check check;
    };

    LinkJob& add(Step step);

    QString m_caption;
    std::vector<Step> m_steps;
    bool m_stopWhenLinkDown = false;
    bool m_stopOnFailure = false;
    bool m_showProgress = true;
};

} // namespace quorvel
