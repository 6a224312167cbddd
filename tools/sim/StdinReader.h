#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

namespace quorvel::sim {

// Reads standard input line by line without blocking the event loop. End of
// input stops the reading, nothing else (a simulator started in the
// background keeps running).
class StdinReader : public QObject {
    Q_OBJECT
public:
    explicit StdinReader(QObject* parent = nullptr);
    ~StdinReader() override;

Q_SIGNALS:
    void lineRead(const QString& line);

private:
    void readAvailable();
    void takeLines();

    QByteArray m_buffer;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quorvel::sim
