#pragma once

#include "BatchBrackets.h"
#include "CommandRouter.h"
#include "SimContext.h"
#include "SimOptions.h"
#include "TableStore.h"
#include "TicketFactory.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <deque>
#include <memory>

namespace quorvel::sim {

class BusyHour;
class ForwardPeer;
class LineChannel;
class SimLog;
class SimTransport;
class TicketSender;
class Transfers;

// The exchange: its configuration, clock and ticket memory, and the one link
// to the program (TCP or a pseudo-terminal). Answers every line through the
// command router; scenario commands drive the rest. Answers can be thrown
// away (swallowed) or held back (delayed) for tests; tickets and status lines
// the exchange sends of its own accord are neither.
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
    void clearTickets() override;
    Transfers* transfers() override { return m_transfers.get(); }
    BatchBrackets* batchBrackets() override { return &m_brackets; }

    // An answer to request: swallowed, delayed or sent.
    void replyTo(const QString& request, const QString& line);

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
    // The next n answer lines (heartbeat answers aside) are thrown away.
    void swallowNext(int n) { m_swallowCount = qMax(0, n); }
    // Answers to lines beginning with prefix are thrown away (on) or sent again (off).
    void swallowAnswersTo(const QString& prefix, bool on);
    // Answers leave ms after they were made, in order.
    void setAnswerDelay(int ms) { m_delayMs = qMax(0, ms); }
    // Prints the rows of a table on stdout ("dump TYPE KEY VALUE", then
    // "dump TYPE end N"); false when type has no table.
    bool dump(const QString& type, const QString& keyPrefix);
    // Carries out a set command without answering it.
    bool applyQuietly(const QString& line, QString* why);
    bool hasExchangeLink() const { return m_channel != nullptr; }
    // Transfers: faults of the frame acknowledgements, and where received
    // files are written.
    bool setAckFault(const QString& mode, int every, QString* why);
    void setTransferOutput(const QString& dir);
    // One wake-up call to the port and its "81" report (outcome 1 answered,
    // 2 not); callsLeft -1 takes it from the stored wake-up.
    bool wakeCall(int port, int outcome, int callsLeft, QString* why);

    QDateTime exchangeNow() const;
    QStringList extensionCodes() const;
    QRandomGenerator& rng() { return m_rng; }
    const SimOptions& options() const { return m_options; }

private:
    struct DelayedAnswer {
        qint64 dueMs;
        QString line;
    };

    void onLine(const QString& line);
    bool swallowed(const QString& request, const QString& line);
    void sendDueAnswers();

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
    std::unique_ptr<Transfers> m_transfers;
    QTimer m_silence;
    QString m_answering; // the line being handled
    int m_swallowCount = 0;
    QStringList m_swallowPrefixes;
    int m_delayMs = 0;
    std::deque<DelayedAnswer> m_delayed;
    QTimer m_delayTimer;
    QElapsedTimer m_uptime;
    bool m_echo = true;
    bool m_echoTail = false;
    BatchBrackets m_brackets;
    qint64 m_clockOffsetMs = 0;
};

} // namespace quorvel::sim
