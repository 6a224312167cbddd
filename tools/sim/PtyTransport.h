#pragma once

#include "SimTransport.h"

#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace quorvel::sim {

// A pseudo-terminal pair in raw mode: the program opens the slave side (through
// a symbolic link) as if it were the exchange's serial port. The simulator keeps
// the slave open itself, so the pair survives the program closing and reopening
// it. Only on Unix; elsewhere open() reports that it is not available.
class PtyTransport : public SimTransport {
    Q_OBJECT
public:
    explicit PtyTransport(QObject* parent = nullptr);
    ~PtyTransport() override;

    // Creates the pair and the link to the slave (replacing an old symbolic
    // link, never any other file).
    bool open(const QString& link, QString* error);
    QString slavePath() const { return m_slavePath; }

    bool hasClient() const override;
    void write(const QByteArray& bytes) override;
    // A terminal cannot be hung up on: the line goes dead both ways instead.
    void dropFor(int ms) override;

private:
    void readMaster();
    void flushPending();
    void close();

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_link;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QByteArray m_pending;
    bool m_dead = false;
    QTimer m_deadTimer;
};

} // namespace quorvel::sim
