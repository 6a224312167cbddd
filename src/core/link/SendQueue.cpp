#include "link/SendQueue.h"

#include "app/Log.h"
#include "link/LinkTransport.h"

namespace quorvel {

SendQueue::SendQueue(const Timing& timing, QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(timing.sendTickMs);
    connect(&m_timer, &QTimer::timeout, this, &SendQueue::tick);
    m_timer.start();
}

void SendQueue::setTransport(LinkTransport* transport)
{
    if (m_transport)
        disconnect(m_transport, &LinkTransport::bytesWritten, this, nullptr);
    m_transport = transport;
    if (m_transport) {
        connect(m_transport, &LinkTransport::bytesWritten, this, [this](qint64, bool allSent) {
            if (allSent)
                m_netSendComplete = true;
        });
    }
}

void SendQueue::SendCommand(const QString& text)
{
    if (m_transferInProgress) {
        qCDebug(lcLink).noquote() << "transfer in progress, not queued:" << text;
        return;
    }
    if (!m_timer.isActive())
        m_timer.start();
    m_queue += text;
    m_queue += QLatin1Char('\r');
}

void SendQueue::tick()
{
    if (!m_transport || !m_transport->isConnected())
        return;
    const qsizetype cr = m_queue.indexOf(QLatin1Char('\r'));
    if (cr < 0) {
        m_timer.stop();
        return;
    }
    const QString line = m_queue.left(cr + 1);
    m_queue.remove(0, cr + 1);
    const qint64 written = m_transport->write(line.toLatin1());
    if (written != line.size())
        qCWarning(lcLink).noquote() << "link took" << written << "of" << line.size() << "bytes of"
                                    << line.chopped(1);
    if (m_sentHook) {
        try {
            m_sentHook(line.chopped(1));
        } catch (const std::exception& e) {
            qCWarning(lcLink).noquote()
                << "monitor failed on sent line" << line.chopped(1) << ":" << e.what();
        } catch (...) {
            qCWarning(lcLink).noquote() << "monitor failed on sent line" << line.chopped(1);
        }
    }
}

} // namespace quorvel
