#pragma once

#include "link/LinkTransport.h"

#include <QList>

namespace quorvel {

// A transport that lives in memory, for tests: the test feeds what "arrives"
// with deliver(), sets the state by hand and reads back every write.
class FakeTransport final : public LinkTransport {
    Q_OBJECT
public:
    using LinkTransport::LinkTransport;

    // What open() does: connect at once (the default), fail, or stay
    // connecting until setState() says otherwise.
    enum class OpenResult { Connect, Fail, StayConnecting };
    OpenResult openResult = OpenResult::Connect;

    int openCount = 0;
    int closeCount = 0;
    // Every write, one entry per call, in order.
    QList<QByteArray> writes;
    // Bytes reported as not yet sent by bytesToWrite() (tests set it).
    qint64 pending = 0;
    // The next failingWrites writes fail (-1); the next write after that
    // takes at most acceptAtMost bytes when that is 0 or more.
    int failingWrites = 0;
    qint64 acceptAtMost = -1;

    void deliver(const QByteArray& bytes) { m_incoming += bytes; }
    void setState(State s)
    {
        if (m_state == s)
            return;
        m_state = s;
        Q_EMIT stateChanged(s);
    }
    // Pretends the peer took everything written so far.
    void completeWrites()
    {
        const qint64 n = pending;
        pending = 0;
        Q_EMIT bytesWritten(n, true);
    }
    QByteArray written() const
    {
        QByteArray all;
        for (const QByteArray& w : writes)
            all += w;
        return all;
    }

    bool open() override
    {
        ++openCount;
        switch (openResult) {
        case OpenResult::Connect:
            setState(State::Connected);
            return true;
        case OpenResult::StayConnecting:
            setState(State::Connecting);
            return true;
        case OpenResult::Fail:
            setState(State::Closed);
            return false;
        }
        return false;
    }
    State state() const override { return m_state; }
    QByteArray readAll() override
    {
        if (m_state != State::Connected)
            return {};
        QByteArray out;
        out.swap(m_incoming);
        return out;
    }
    qint64 write(const QByteArray& bytes) override
    {
        if (m_state != State::Connected)
            return -1;
        if (failingWrites > 0) {
            --failingWrites;
            return -1;
        }
        QByteArray taken = bytes;
        if (acceptAtMost >= 0) {
            taken.truncate(acceptAtMost);
            acceptAtMost = -1;
        }
        writes.append(taken);
        pending += taken.size();
        return taken.size();
    }
    qint64 bytesToWrite() const override { return pending; }
    void close() override
    {
        ++closeCount;
        setState(State::Closed);
    }
    QString endpoint() const override { return QStringLiteral("fake"); }

private:
    State m_state = State::Closed;
    QByteArray m_incoming;
};

} // namespace quorvel
