#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace quorvel::sim {

// SIGTERM, SIGINT and SIGHUP end the event loop in order, so the pseudo-terminal
// link is removed and the log flushed. Only on Unix.
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quorvel::sim
