#include "link/LineReceiver.h"

#include "app/Clock.h"
#include "app/Log.h"
#include "link/LinkTransport.h"

#include <exception>

namespace quorvel {

namespace {

// Runs one step of the tick; a step that fails is logged and skipped, and
// the tick goes on.
template <typename Step> void guarded(const char* what, Step&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        qCWarning(lcLink).noquote() << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcLink).noquote() << what << "failed";
    }
}

} // namespace

LineReceiver::LineReceiver(const Timing& timing, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_timing(timing)
    , m_clock(clock)
{
    m_timer.setInterval(timing.receiveTickMs);
    connect(&m_timer, &QTimer::timeout, this, &LineReceiver::tick);
}

void LineReceiver::setTransport(LinkTransport* transport)
{
    if (m_transport)
        disconnect(m_transport, &LinkTransport::stateChanged, this, nullptr);
    m_transport = transport;
    if (m_transport) {
        connect(m_transport, &LinkTransport::stateChanged, this, [this](LinkTransport::State s) {
            if (s == LinkTransport::State::Connected)
                dropUnfinishedLine();
        });
    }
}

void LineReceiver::dropUnfinishedLine()
{
    // Complete lines still waiting are kept and framed as usual.
    const qsizetype keep = m_buffer.lastIndexOf(QLatin1Char('\r')) + 1;
    if (keep == m_buffer.size())
        return;
    qCWarning(lcLink).noquote() << "link reconnected; dropped the unfinished line"
                                << m_buffer.mid(keep, 1024);
    m_buffer.truncate(keep);
}

void LineReceiver::tick()
{
    if (m_inTick)
        return;
    m_inTick = true;
    const bool wasEnabled = m_timer.isActive();
    m_timer.stop();

    if (m_poll)
        guarded("forwarding poll", m_poll);
    if (m_transport && m_transport->isConnected()) {
        guarded("link read", [this] { readTransport(); });
        guarded("line framing", [this] { frameOneLine(); });
    }

    if (wasEnabled)
        m_timer.start();
    m_inTick = false;
}

void LineReceiver::readTransport()
{
    const QByteArray bytes = m_transport->readAll();
    if (!bytes.isEmpty())
        m_buffer += QString::fromLatin1(bytes);
}

void LineReceiver::frameOneLine()
{
    const qsizetype cr = m_buffer.indexOf(QLatin1Char('\r'));
    if (cr < 0) {
        if (m_buffer.size() > m_timing.maxLineLength) {
            constexpr qsizetype kShown = 1024;
            qCWarning(lcLink).noquote()
                << "dropped" << m_buffer.size() << "characters without CR:" << m_buffer.left(kShown)
                << (m_buffer.size() > kShown ? QStringLiteral("...") : QString());
            m_buffer.clear();
        }
        return;
    }
    const QString line = m_buffer.left(cr);
    m_buffer.remove(0, cr + 1);
    if (!line.startsWith(QLatin1String("CC13")) && !line.startsWith(QLatin1String("CC09"))) {
        m_lastLine = line;
        m_lastTime = m_clock.monotonicMs();
    }
    if (m_handler)
        guarded("line handler", [&] { m_handler(line); });
}

} // namespace quorvel
