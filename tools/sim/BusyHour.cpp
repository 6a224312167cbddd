/*
 * Makes up random telephone traffic for the simulator. While running, a timer starts internal,
 * outgoing and incoming calls at random gaps. Each call reserves its extensions and trunk, plays
 * its status lines through delayed steps and, at its end, frees what it held and queues a ticket.
 * The sets of busy ports are shared by all calls, so whoever draws a port must reserve it before
 * the next draw.
 */
#include "BusyHour.h"

#include "Simulator.h"
#include "StatusLines.h"
#include "app/Log.h"

namespace quorvel::sim {

namespace {
constexpr int kNone = StatusLines::kNone;
}

BusyHour::BusyHour(Simulator& sim, QObject* parent)
    : QObject(parent)
    , m_sim(sim)
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Each tick draws the gap to the next one, from 800 to 3199 ms.
        m_timer.setInterval(800 + int(m_sim.rng().bounded(2400)));
        startCall();
    });
}

void BusyHour::setRunning(bool on)
{
    // Acts only on a change, so switching on twice does not restart the timer. The steps of calls
    // under way have timers of their own, so stopping this one lets them finish and free their
    // ports.
    if (on && !m_timer.isActive()) {
        m_timer.start(500);
        qCInfo(lcMonitor) << "busy hour on";
    } else if (!on && m_timer.isActive()) {
        m_timer.stop();
        qCInfo(lcMonitor) << "busy hour off; calls in progress finish";
    }
}

void BusyHour::later(int ms, std::function<void()> step)
{
    // With this object as context, steps still pending are dropped when it is destroyed, so their
    // captured pointer is not used afterwards.
    QTimer::singleShot(ms, this, std::move(step));
}

int BusyHour::freeExtension()
{
    // At least two, as an internal call needs two different extensions.
    const int count = qBound(2, m_sim.options().extensions, 256);
    // The number of tries is limited so that a full exchange cannot hold up the event loop. The
    // result may be -1 although a port is still free; the caller then skips this call.
    for (int tries = 0; tries < 16; ++tries) {
        const int p = int(m_sim.rng().bounded(count));
        if (!m_busyExt.contains(p))
            return p;
    }
    return -1;
}

int BusyHour::freeTrunk()
{
    const int count = qBound(1, m_sim.options().trunks, 32);
    for (int tries = 0; tries < 16; ++tries) {
        const int t = int(m_sim.rng().bounded(count));
        if (!m_busyTrunk.contains(t))
            return t;
    }
    return -1;
}

QString BusyHour::randomNumber(int digits)
{
    QString s;
    // The first digit is drawn from 1 to 9, so a number does not begin with 0.
    for (int i = 0; i < digits; ++i)
        s += QChar(u'0' + int(i == 0 ? 1 + m_sim.rng().bounded(9) : m_sim.rng().bounded(10)));
    return s;
}

void BusyHour::startCall()
{
    const int kind = int(m_sim.rng().bounded(3));
    const int a = freeExtension();
    if (a < 0)
        return;
    // Reserved before the second party is drawn, so an extension cannot call itself. Each early
    // return below has to release it again, or it would stay busy for good.
    m_busyExt.insert(a);
    if (kind == 0) {
        const int b = freeExtension();
        if (b < 0) {
            m_busyExt.remove(a);
            return;
        }
        m_busyExt.insert(b);
        internalCall(a, b);
        return;
    }
    const int t = freeTrunk();
    if (t < 0) {
        m_busyExt.remove(a);
        return;
    }
    m_busyTrunk.insert(t);
    if (kind == 1)
        outgoingCall(a, t);
    else
        incomingCall(t, a);
}

void BusyHour::internalCall(int a, int b)
{
    const int ringMs = 1000 + int(m_sim.rng().bounded(3000));
    const int talkSecs = 3 + int(m_sim.rng().bounded(20));
    m_sim.sendLine(StatusLines::portStatus(StatusLines::ExtOffHook, a, kNone));
    later(800, [this, b] { m_sim.sendLine(StatusLines::portStatus(StatusLines::ExtRinging, kNone, b)); });
    // Worked out in advance from the exchange's clock, so the ticket's start matches the planned
    // moment of the conversation. With ringMs 1500 and talkSecs 10, b rings at 800 ms, they talk
    // from 2300 ms and hang up at 12300 ms.
    const QDateTime talkStart = m_sim.exchangeNow().addMSecs(800 + ringMs);
    later(800 + ringMs,
        [this, a, b] { m_sim.sendLine(StatusLines::portStatus(StatusLines::InternalCall, a, b)); });
    later(800 + ringMs + talkSecs * 1000, [this, a, b, talkSecs, talkStart] {
        m_sim.sendLine(StatusLines::portStatus(StatusLines::ExtIdle, a, kNone));
        m_sim.sendLine(StatusLines::portStatus(StatusLines::ExtIdle, b, kNone));
        // Freed only after the idle lines are sent, so a new call cannot take a port still shown
        // as busy.
        m_busyExt.remove(a);
        m_busyExt.remove(b);
        ticketFor(TicketPlan::Internal, a, m_sim.extensionCodes().value(b), kNone, talkStart, talkSecs, 0);
    });
}

void BusyHour::outgoingCall(int ext, int trunk)
{
    static const int kRates[] = { 10, 20, 30, 50, 100 };
    // About half of the numbers get a leading 0 and have nine digits instead of eight.
    const QString digits = (m_sim.rng().bounded(2) ? QStringLiteral("0") : QString()) + randomNumber(8);
    const int talkSecs = 5 + int(m_sim.rng().bounded(40));
    m_sim.sendLine(StatusLines::portStatus(StatusLines::ExtOffHook, ext, kNone));
    later(500, [this, trunk] {
        m_sim.sendLine(StatusLines::portStatus(StatusLines::TrunkSeizedOut, kNone, trunk));
    });
    const QDateTime talkStart = m_sim.exchangeNow().addMSecs(2000);
    later(2000, [this, ext, trunk, digits] {
        m_sim.sendLine(StatusLines::portStatus(StatusLines::OutgoingCall, ext, trunk, digits));
    });
    later(2000 + talkSecs * 1000, [this, ext, trunk, digits, talkSecs, talkStart] {
        m_sim.sendLine(StatusLines::portStatus(StatusLines::ExtIdle, ext, kNone));
        m_sim.sendLine(StatusLines::portStatus(StatusLines::TrunkIdle, trunk, kNone));
        m_busyExt.remove(ext);
        m_busyTrunk.remove(trunk);
        const int rateFen = kRates[m_sim.rng().bounded(int(std::size(kRates)))];
        ticketFor(TicketPlan::Outgoing, ext, digits, trunk, talkStart, talkSecs, rateFen);
    });
}

void BusyHour::ticketFor(TicketPlan::Kind kind, int callerPort, const QString& called, int trunk,
    const QDateTime& start, int talkSecs, int rateFen)
{
    TicketPlan s;
    s.caller = m_sim.extensionCodes().value(callerPort);
    s.called = called;
    s.callerPort = callerPort;
    s.trunk = trunk;
    s.kind = kind;
    s.start = start;
    s.durationSecs = talkSecs;
    s.rateFen = rateFen;
    // Charged by the started minute.
    s.chargeFen = qMin(TicketFactory::kMaxMoneyFen, rateFen * ((talkSecs + 59) / 60));
    // A plan the factory objects to is dropped without a message, and the call simply leaves no
    // ticket.
    if (TicketFactory::problem(s).isEmpty())
        m_sim.queueTicket(s);
}

void BusyHour::incomingCall(int trunk, int ext)
{
    const QString caller = randomNumber(8);
    const int ringMs = 1000 + int(m_sim.rng().bounded(3000));
    const int talkSecs = 5 + int(m_sim.rng().bounded(40));
    // Status lines of an incoming call name the trunk first and the extension second, the reverse
    // of an outgoing call.
    m_sim.sendLine(StatusLines::portStatus(StatusLines::TrunkSeizedIn, trunk, kNone));
    later(500, [this, trunk, ext, caller] {
        m_sim.sendLine(StatusLines::portStatus(StatusLines::IncomingRinging, trunk, ext, caller));
    });
    const QDateTime talkStart = m_sim.exchangeNow().addMSecs(500 + ringMs);
    later(500 + ringMs, [this, trunk, ext] {
        m_sim.sendLine(StatusLines::portStatus(StatusLines::IncomingAnswered, trunk, ext));
    });
    later(500 + ringMs + talkSecs * 1000, [this, trunk, ext, caller, talkSecs, talkStart] {
        m_sim.sendLine(StatusLines::portStatus(StatusLines::TrunkIdle, trunk, kNone));
        m_sim.sendLine(StatusLines::portStatus(StatusLines::ExtIdle, ext, kNone));
        m_busyExt.remove(ext);
        m_busyTrunk.remove(trunk);
        // The caller fields take the exchange's own extension here too, and the outside number
        // goes in as the called one.
        ticketFor(TicketPlan::Incoming, ext, caller, trunk, talkStart, talkSecs, 0);
    });
}

} // namespace quorvel::sim
