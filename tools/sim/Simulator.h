#pragma once

#include "CommandRouter.h"
#include "SimContext.h"
#include "SimOptions.h"
#include "TableStore.h"
#include "TicketFactory.h"

#include <QDateTime>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <memory>

namespace quorvel::sim {

class BusyHour;
class ForwardPeer;
class LineChannel;
class SimLog;
class SimTransport;
class TicketSender;

// The exchange: its configuration, clock and ticket memory, and the one link
// to the program (TCP or a pseudo-terminal). Answers every line through the
// command router; scenario commands drive the rest.
class Simulator : public QObject, public SimContext {
    Q_OBJECT
public:
    Simulator(const SimOptions& options, SimLog& log, QObject* parent = nullptr);
    ~Simulator() override;

    // Opens what the options ask for and prints "listening HOST:PORT",
    // "pty PATH" and "forward-peer HOST:PORT" on stdout.
    bool start(QString* error);

    // SimContext
    void reply(const QString& line) override;
    bool echoOn() const override { return m_echo; }
    bool echoTailOn() const override { return m_echoTail; }
    TableStore& tables() override { return m_tables; }
    void ticketAcknowledged(const QString& serial) override;
    void setExchangeDate(const QDate& date) override;
    void setExchangeTime(const QTime& time) override;

    // Scenario side.
    void queueTicket(const TicketPlan& plan);
    void setNextSerial(const QString& serial);
    void sendLine(const QString& line);
    void sendRaw(const QString& text, const QString& note, int gapAfterMs);
    void silentFor(int ms);
    void dropFor(int ms);
    void setNoAck(bool on);
    void setNoEcho(bool on) { m_echo = !on; }
    void setEchoTail(bool on) { m_echoTail = on; }
    void setBusyHour(bool on);
    bool sendToPeer(const QString& line);
    bool hasExchangeLink() const { return m_channel != nullptr; }

    QDateTime exchangeNow() const;
    QStringList extensionCodes() const;
    QRandomGenerator& rng() { return m_rng; }
    const SimOptions& options() const { return m_options; }

private:
    void onLine(const QString& line);

    SimOptions m_options;
    SimLog& m_log;
    QRandomGenerator m_rng;
    TableStore m_tables;
    CommandRouter m_router;
    std::unique_ptr<SimTransport> m_transport;
    std::unique_ptr<LineChannel> m_channel;
    std::unique_ptr<TicketSender> m_tickets;
    std::unique_ptr<BusyHour> m_busyHour;
    std::unique_ptr<ForwardPeer> m_peer;
    QTimer m_silence;
    bool m_echo = true;
    bool m_echoTail = false;
    qint64 m_clockOffsetMs = 0;
};

} // namespace quorvel::sim
