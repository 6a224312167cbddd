#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace quorvel {

class Clock;
class UiServices;

// The composition root: owns every module of core, creates them in start-up
// order and wires them. Only main() and tests create it.
class Session : public QObject {
    Q_OBJECT
public:
    Session(QString dataDir, UiServices& ui, Clock& clock, QObject* parent = nullptr);
    ~Session() override;

    const QString& dataDir() const { return m_dataDir; }

private:
    QString m_dataDir;
    UiServices& m_ui;
    Clock& m_clock;
};

} // namespace quorvel
