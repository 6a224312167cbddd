/*
 * Builds the step lists that a JobRunner later carries out; nothing here touches the link. Each
 * builder fills in a Step of one kind, moves the caller's callbacks into it and passes it to
 * add(), which puts it at the end of the body and returns the job for chaining. Call order is
 * therefore run order. Loops stay unexpanded: a generator is stored to be called later, and a
 * repeated round is kept as a list of its own. append() and finally() merge whole fragments,
 * moving their steps out.
 */
#include "link/LinkJob.h"

namespace quorvel {

LinkJob::LinkJob(QString caption)
    : m_caption(std::move(caption))
{ }

LinkJob::Step LinkJob::step(Kind kind, const QString& line)
{
    Step s;
    s.kind = kind;
    s.line = line;
    return s;
}

LinkJob& LinkJob::add(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

LinkJob& LinkJob::send(const QString& line)
{
    return add(step(Kind::Send, line));
}

LinkJob& LinkJob::sendAndConfirm(const QString& line, ResultFn onResult)
{
    Step s = step(Kind::SendAndConfirm, line);
    s.onResult = std::move(onResult);
    return add(std::move(s));
}

LinkJob& LinkJob::awaitEcho(const QString& line, ResultFn onResult)
{
    Step s = step(Kind::AwaitEcho, line);
    s.onResult = std::move(onResult);
    return add(std::move(s));
}

LinkJob& LinkJob::awaitLine(LineMatch match, LineFn onLine, ResultFn onResult)
{
    Step s = step(Kind::AwaitLine);
    s.match = std::move(match);
    s.onLine = std::move(onLine);
    s.onResult = std::move(onResult);
    return add(std::move(s));
}

LinkJob& LinkJob::awaitLineFor(double seconds, LineMatch match, LineFn onLine, ResultFn onResult)
{
    return awaitLinesFor(1, seconds, std::move(match), std::move(onLine), std::move(onResult));
}

LinkJob& LinkJob::awaitLinesFor(int count, double seconds, LineMatch match, LineFn onLine, ResultFn onResult)
{
    Step s = step(Kind::TimedWait);
    // At least 1, because a count of 0 marks a TimedWait as collecting: asking for 0 lines waits
    // for one instead of changing the step's meaning.
    s.count = count < 1 ? 1 : count;
    s.seconds = seconds;
    s.match = std::move(match);
    s.onLine = std::move(onLine);
    s.onResult = std::move(onResult);
    return add(std::move(s));
}

LinkJob& LinkJob::collectUntilQuiet(
    LineMatch match, LineFn onLine, double quietSeconds, double boundSeconds, CountFn onEnd)
{
    // count keeps its default of 0 here, which tells this step apart from a wait for a set number
    // of lines.
    Step s = step(Kind::TimedWait);
    s.seconds = boundSeconds;
    // A quiet time of nothing would end the step before any line could come.
    s.quietSeconds = quietSeconds > 0 ? quietSeconds : boundSeconds;
    s.match = std::move(match);
    s.onLine = std::move(onLine);
    s.onCount = std::move(onEnd);
    return add(std::move(s));
}

LinkJob& LinkJob::sendAndConfirmWindowed(const QStringList& lines, int window, IndexedResultFn onResult)
{
    Step s = step(Kind::ConfirmWindow);
    s.lines = lines;
    s.count = window < 1 ? 1 : window;
    s.onIndexed = std::move(onResult);
    return add(std::move(s));
}

LinkJob& LinkJob::uncounted()
{
    // Marks just the newest body step, so it must directly follow the call it is meant for. After
    // append() that is the fragment's last step alone; on an empty body it does nothing.
    if (!m_steps.empty())
        m_steps.back().uncounted = true;
    return *this;
}

LinkJob& LinkJob::pause(double seconds)
{
    Step s = step(Kind::Pause);
    s.seconds = seconds;
    return add(std::move(s));
}

LinkJob& LinkJob::paceAfterWrite(double seconds)
{
    Step s = step(Kind::Pause);
    s.seconds = seconds;
    s.afterWrite = true;
    return add(std::move(s));
}

LinkJob& LinkJob::run(Action action)
{
    Step s = step(Kind::Run);
    s.action = std::move(action);
    return add(std::move(s));
}

LinkJob& LinkJob::runInContext(Action action)
{
    Step s = step(Kind::Run);
    s.action = std::move(action);
    s.inContext = true;
    return add(std::move(s));
}

LinkJob& LinkJob::check(Check check)
{
    Step s = step(Kind::Check);
    s.check = std::move(check);
    return add(std::move(s));
}

LinkJob& LinkJob::generate(Generator generator)
{
    Step s = step(Kind::Generate);
    s.generator = std::move(generator);
    return add(std::move(s));
}

LinkJob& LinkJob::each(CountOf count, Body body)
{
    // count and body are moved into the generator, so whatever they capture must still be valid
    // when the step is reached. A count of 3 appends body(0), body(1) and body(2); an empty
    // function or a count of 0 or less gives no steps.
    return generate([count = std::move(count), body = std::move(body)] {
        LinkJob steps;
        const int n = count ? count() : 0;
        for (int i = 0; body && i < n; ++i)
            steps.append(body(i));
        return steps;
    });
}

LinkJob& LinkJob::repeatUntil(LinkJob round, Check done, int maxRounds, ResultFn onResult)
{
    Step s = step(Kind::RepeatUntil);
    // Takes the round's body steps only; its finally steps are not carried over. The list is const
    // and shared, so copying the Step does not copy the round.
    s.round = std::make_shared<const std::vector<Step>>(std::move(round.m_steps));
    s.check = std::move(done);
    s.count = maxRounds < 1 ? 1 : maxRounds;
    s.onResult = std::move(onResult);
    return add(std::move(s));
}

LinkJob& LinkJob::writeRaw(const QByteArray& block, double timeoutSeconds, ResultFn onResult)
{
    Step s = step(Kind::WriteRaw);
    s.bytes = block;
    s.seconds = timeoutSeconds;
    s.onResult = std::move(onResult);
    return add(std::move(s));
}

LinkJob& LinkJob::append(LinkJob fragment)
{
    for (Step& s : fragment.m_steps)
        m_steps.push_back(std::move(s));
    // Inserted at the front as a block, keeping its own order: with X already there, a fragment
    // ending in A, B gives A, B, X.
    m_finally.insert(m_finally.begin(), std::make_move_iterator(fragment.m_finally.begin()),
        std::make_move_iterator(fragment.m_finally.end()));
    return *this;
}

LinkJob& LinkJob::finally(LinkJob fragment)
{
    // The fragment's own finally steps come after its steps: all of it is
    // the end of the job.
    for (Step& s : fragment.m_steps)
        m_finally.push_back(std::move(s));
    for (Step& s : fragment.m_finally)
        m_finally.push_back(std::move(s));
    return *this;
}

LinkJob& LinkJob::setContext(QObject* context)
{
    m_context = context;
    // The QPointer turns null when the context is destroyed; this flag still tells that apart from
    // a job that never had one.
    m_hasContext = context != nullptr;
    return *this;
}

LinkJob& LinkJob::stopWhenLinkDown(bool on)
{
    m_stopWhenLinkDown = on;
    return *this;
}

LinkJob& LinkJob::stopOnFailure(bool on)
{
    m_stopOnFailure = on;
    return *this;
}

LinkJob& LinkJob::showProgress(bool on)
{
    m_showProgress = on;
    return *this;
}

} // namespace quorvel
