#pragma once

#include "TicketFactory.h"

#include <QObject>
#include <QTimer>
#include <deque>

namespace quorvel::sim {

// The exchange's ticket memory: one ticket on the wire at a time, repeated with
// the same serial until the program acknowledges it; the next one waits.
class TicketSender : public QObject {
    Q_OBJECT
public:
    TicketSender(int repeatMs, const QString& firstSerial, QObject* parent = nullptr);

    void queue(const TicketPlan& plan);
    // "CC65" + serial arrived.
    void acknowledge(const QString& serial);
    void setIgnoreAcks(bool ignore) { m_ignoreAcks = ignore; }
    void setNextSerial(const QString& serial) { m_nextSerial = serial; }
    // Sends the current ticket again now (a program has just connected).
    void resend();
    // Forgets every ticket, the one on the wire too; serials go on.
    void clear();

    bool hasCurrent() const { return !m_currentLine.isEmpty(); }
    QString currentSerial() const { return m_currentSerial; }
    qsizetype waitingCount() const { return qsizetype(m_waiting.size()); }

Q_SIGNALS:
    void sendLine(const QString& line);

private:
    void takeNext();

    std::deque<TicketPlan> m_waiting;
    QString m_currentLine;
    QString m_currentSerial;
    QString m_nextSerial;
    QTimer m_repeat;
    bool m_ignoreAcks = false;
};

} // namespace quorvel::sim
