#pragma once

#include <QString>

namespace quorvel::setup {

// Where the configuration datagrams of the network module go, from
// netmodule.ini in the data directory:
//
//   [NetModule]
//   BroadcastAddress=255.255.255.255   ; where requests are sent
//   ModulePort=50000                   ; the module's UDP port
//   LocalPort=60000                    ; the port bound on the chosen adapter (0: any free one)
//
// A missing file or key gives the default; a value that is no address or
// port gives the default and a log line.
struct NetModuleSettings {
    static constexpr const char* kFileName = "netmodule.ini";

    QString broadcastAddress = QStringLiteral("255.255.255.255");
    quint16 modulePort = 50000;
    quint16 localPort = 60000;

    static NetModuleSettings read(const QString& dataDir);
    // Writes all three keys (tests and set-up scripts).
    bool write(const QString& dataDir) const;
};

} // namespace quorvel::setup
