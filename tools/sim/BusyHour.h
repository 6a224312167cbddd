#pragma once

#include "TicketFactory.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

namespace quorvel::sim {

class Simulator;

// Random traffic: extensions go off-hook, ring, talk and hang up, trunks are
// seized and freed, all reported through "91" lines, and every call that ends
// leaves a ticket. Switching it off lets the calls in progress finish.
class BusyHour : public QObject {
    Q_OBJECT
public:
    explicit BusyHour(Simulator& sim, QObject* parent = nullptr);

    void setRunning(bool on);
    bool running() const { return m_timer.isActive(); }

private:
    void startCall();
    void internalCall(int a, int b);
    void outgoingCall(int ext, int trunk);
    void incomingCall(int trunk, int ext);
    void later(int ms, std::function<void()> step);
    // The ticket of a call that just ended, queued for the program.
    void ticketFor(TicketPlan::Kind kind, int callerPort, const QString& called, int trunk,
        const QDateTime& start, int talkSecs, int rateFen);
    int freeExtension();
    int freeTrunk();
    QString randomNumber(int digits);

    Simulator& m_sim;
    QTimer m_timer;
    QSet<int> m_busyExt;
    QSet<int> m_busyTrunk;
};

} // namespace quorvel::sim
