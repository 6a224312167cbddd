#pragma once

#include "LineFramer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>

namespace quorvel::sim {

class SimLog;
class SimTransport;

// Where the program's bytes go during a transfer (voice blocks, firmware
// frames) instead of the line framer.
class RawIntake {
public:
    virtual ~RawIntake() = default;
    // Takes bytes from the program. False when the intake is done: rest then
    // holds the bytes that are lines again.
    virtual bool take(const QByteArray& bytes, QByteArray* rest) = 0;
    // The program went away (or reconnected) in the middle of it.
    virtual void abandoned() { }
};

// Paces the exchange's output as the real link does: one write per 50 ms at
// most, a line never split or merged with another unless a garbage command asks
// for it. Frames the program's input into lines.
class LineChannel : public QObject {
    Q_OBJECT
public:
    static constexpr int kLineGapMs = 50;

    LineChannel(SimTransport& transport, SimLog& log, QObject* parent = nullptr);

    // line + CR.
    void sendLine(const QString& line);
    // Exactly these characters; the next write waits gapAfterMs.
    void sendRaw(const QString& text, const QString& note, int gapAfterMs = kLineGapMs);

    // A muted exchange neither answers nor sends: input is logged and
    // dropped, output is thrown away.
    void setMuted(bool muted);
    bool muted() const { return m_muted; }
    bool hasClient() const;
    qsizetype pendingCount() const { return qsizetype(m_queue.size()); }

    // While an intake is set (not owned), received bytes go to it; nullptr
    // goes back to lines.
    void setRawIntake(RawIntake* intake) { m_intake = intake; }
    RawIntake* rawIntake() const { return m_intake; }
    // A line found by an intake among its bytes: logged and handed on as if
    // framed here.
    void deliverLine(const QString& line);

Q_SIGNALS:
    void lineReceived(const QString& line);
    void clientConnected();

private:
    struct Chunk {
        QByteArray bytes;
        QString logText;
        QString note;
        int gapAfterMs = kLineGapMs;
    };

    void enqueue(Chunk chunk);
    void pump();
    void onBytes(const QByteArray& received);
    void dropIntake();

    SimTransport& m_transport;
    SimLog& m_log;
    LineFramer m_framer;
    std::deque<Chunk> m_queue;
    QTimer m_timer;
    QElapsedTimer m_sinceWrite;
    int m_gapAfterLast = 0;
    bool m_muted = false;
    RawIntake* m_intake = nullptr;
};

} // namespace quorvel::sim
