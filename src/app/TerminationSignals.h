#pragma once

#include <QObject>

// Turns SIGTERM and SIGINT into a Qt signal delivered on the event loop, so the
// program can end in order (saving what closing saves) instead of dying where
// it stands.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);

Q_SIGNALS:
    void terminationRequested();
};
