#pragma once

#include "LineFramer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>

namespace quorvel::sim {

class SimLog;
class SimTransport;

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
    void onBytes(const QByteArray& bytes);

    SimTransport& m_transport;
    SimLog& m_log;
    LineFramer m_framer;
    std::deque<Chunk> m_queue;
    QTimer m_timer;
    QElapsedTimer m_sinceWrite;
    int m_gapAfterLast = 0;
    bool m_muted = false;
};

} // namespace quorvel::sim
