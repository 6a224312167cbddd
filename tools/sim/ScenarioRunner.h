#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>

namespace quorvel::sim {

class Simulator;

// Runs scenario commands in order, one a line ("#" starts a comment); "wait S"
// holds the following commands for S seconds of real time. A bad command is
// reported with its source and line number and skipped.
//
//   ticket [random] [caller=8001] [called=9876543] [start=2024-03-06T14:05:09]
//          [dur=5405] [rate=0.30] [charge=1.50] [acc=0080] [trunk=2]
//   tickets N            N random tickets
//   serial XX            the serial of the next ticket (two hex digits)
//   raw LINE             LINE + CR;   rawnocr TEXT   without CR
//   silent S             neither answer nor send for S seconds
//   drop S               drop the program and refuse it for S seconds
//   garbage nocr [TEXT] | long | split [LINE]
//   noack on|off         ignore ticket acknowledgements
//   noecho on|off        neither apply nor echo set commands
//   echotail on|off      follow every echo at once by a "91" status line
//   swallow N            throw away the next N answer lines (heartbeat answers
//                        aside; 0 cancels)
//   swallow PREFIX on|off  never answer lines beginning with PREFIX (they are
//                        still carried out: a set command is applied, its echo lost)
//   delay S              answers leave S seconds after the line they answer,
//                        in order and paced (0: at once)
//   dump TYPE [KEY]      print the rows of a table (fresh ones included) on
//                        stdout: "dump TYPE KEY VALUE" ..., "dump TYPE end N";
//                        KEY keeps the rows whose key begins with it
//   apply LINE           carry out a set command without answering it
//   state                whether the exchange is inside the program's batch
//                        brackets: "state batch inside CC0600 CC911000 opened N
//                        closed N unmatched N" or "state batch outside ..."
//   wait S
//   status EVENT [ext=P] [to=P] [trunk=T] [digits=D] [caller=D]   a "91" line
//          EVENT: idle hangup offhook ring talk seizeout dialout trunkidle
//                 seizein ringin answer, or a two-digit code with p1= p2=
//   channel LAMP on|off  a "92" line
//   busyhour on|off      random calls, each ending in a ticket
//   send LINE            LINE + CR to the forwarding program
//   acks normal | drop N | repeat N | corrupt N | none
//                        every N-th firmware frame acknowledgement is lost,
//                        replaced by the one before, or sent with a wrong
//                        digit; none: no frame is acknowledged
//   transferout [DIR]    write received voice and firmware into DIR
//                        (voice-00.bin, voice-02.bin, firmware.bin); none: stop
//   wake PORT ok|fail|NN [LEFT]   a wake-up call to the port and its "81"
//                        report (calls left: one less than stored unless given)
//   quit
class ScenarioRunner : public QObject {
    Q_OBJECT
public:
    ScenarioRunner(Simulator& sim, const QString& source, QObject* parent = nullptr);

    void addLine(const QString& line);
    bool idle() const { return m_queue.empty() && !m_wait.isActive(); }

Q_SIGNALS:
    void quitRequested();

private:
    struct Pending {
        int number;
        QString text;
    };
    static constexpr int kQuit = -1;

    void runNext();
    // Milliseconds to wait before the next command, or kQuit.
    int execute(const QString& line, QString* error);
    int status(const QStringList& args, QString* error);
    int channel(const QStringList& args, QString* error);
    int garbage(const QStringList& args, const QString& rest, QString* error);
    int swallow(const QStringList& args, QString* error);

    Simulator& m_sim;
    QString m_source;
    int m_lineNumber = 0;
    std::deque<Pending> m_queue;
    QTimer m_wait;
};

} // namespace quorvel::sim
