#include "link/LinkJob.h"

namespace quorvel {

LinkJob::LinkJob(QString caption)
    : m_caption(std::move(caption))
{ }

LinkJob& LinkJob::add(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

LinkJob& LinkJob::send(const QString& line)
{
    return add(Step { Kind::Send, line });
}

LinkJob& LinkJob::sendAndConfirm(const QString& line, ResultFn onResult)
{
    Step s { Kind::SendAndConfirm, line };
    s.onResult = std::move(onResult);
    return add(std::move(s));
}

LinkJob& LinkJob::awaitEcho(const QString& line, ResultFn onResult)
{
    Step s { Kind::AwaitEcho, line };
    s.onResult = std::move(onResult);
    return add(std::move(s));
}

LinkJob& LinkJob::awaitLine(LineMatch match, LineFn onLine, ResultFn onResult)
{
    Step s { Kind::AwaitLine };
    s.match = std::move(match);
    s.onLine = std::move(onLine);
    s.onResult = std::move(onResult);
    return add(std::move(s));
}

LinkJob& LinkJob::pause(double seconds)
{
    Step s { Kind::Pause };
    s.seconds = seconds;
    return add(std::move(s));
}

LinkJob& LinkJob::run(Action action)
{
    Step s { Kind::Run };
    s.action = std::move(action);
    return add(std::move(s));
}

LinkJob& LinkJob::check(Check check)
{
    Step s { Kind::Check };
    s.check = std::move(check);
    return add(std::move(s));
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
