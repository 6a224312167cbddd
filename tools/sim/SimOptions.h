#pragma once

#include <QString>
#include <optional>

namespace quorvel::sim {

// What the command line chose. A port of -1 means "not asked for".
struct SimOptions {
    int tcpPort = -1;
    QString host = QStringLiteral("127.0.0.1");
    QString ptyLink;
    QString scenarioFile;
    int repeatMs = 2000;
    QString logFile;
    std::optional<quint32> seed;
    bool busyHour = false;
    int forwardPeerPort = -1;
    QString firstSerial; // two hex digits; empty: a random one
    int extensions = 32; // ports 0.. that random calls use
    int trunks = 8;      // trunks 0.. that random calls use
    QString netModule;   // "ADDR:PORT" of the network module's UDP responder; empty: none
    QString transferOut; // where received voice and firmware files are written; empty: nowhere
};

} // namespace quorvel::sim
