/*
 * Queued plans leave one at a time: takeNext turns the oldest into a line with a serial and sends
 * it, the repeat timer sends that same line again, and a matching acknowledgement clears it and
 * lets takeNext move on. A non-empty m_currentLine is what marks the wire as taken.
 */
#include "TicketSender.h"

#include "app/Log.h"

namespace quorvel::sim {

TicketSender::TicketSender(int repeatMs, const QString& firstSerial, QObject* parent)
    : QObject(parent)
    , m_nextSerial(firstSerial)
{
    m_repeat.setInterval(qMax(100, repeatMs));
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        if (hasCurrent())
            Q_EMIT sendLine(m_currentLine);
    });
}

void TicketSender::queue(const TicketPlan& plan)
{
    m_waiting.push_back(plan);
    if (!hasCurrent())
        takeNext();
}

void TicketSender::acknowledge(const QString& serial)
{
    if (m_ignoreAcks) {
        qCInfo(lcTickets) << "acknowledgement" << serial << "ignored (noack on)";
        return;
    }
    if (!hasCurrent() || serial != m_currentSerial) {
        qCWarning(lcTickets) << "acknowledgement" << serial << "does not match the ticket on the wire"
                             << (hasCurrent() ? m_currentSerial : QStringLiteral("(none)"));
        return;
    }
    qCInfo(lcTickets) << "ticket" << serial << "delivered";
    // Emptied before takeNext, which returns early when nothing waits: a line left here would make
    // queue() hold back later tickets.
    m_currentLine.clear();
    m_currentSerial.clear();
    m_repeat.stop();
    takeNext();
}

void TicketSender::resend()
{
    if (hasCurrent()) {
        Q_EMIT sendLine(m_currentLine);
        m_repeat.start();
    }
}

void TicketSender::clear()
{
    m_waiting.clear();
    m_currentLine.clear();
    m_currentSerial.clear();
    m_repeat.stop();
}

void TicketSender::takeNext()
{
    if (m_waiting.empty())
        return;
    const TicketPlan plan = m_waiting.front();
    m_waiting.pop_front();
    // The serial is drawn here and not in queue(), so setNextSerial also reaches tickets still
    // waiting.
    m_currentSerial = m_nextSerial;
    m_nextSerial = TicketFactory::nextSerial(m_nextSerial);
    m_currentLine = TicketFactory::line(plan, m_currentSerial);
    Q_EMIT sendLine(m_currentLine);
    m_repeat.start();
}

} // namespace quorvel::sim
