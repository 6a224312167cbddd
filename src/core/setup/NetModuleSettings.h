#pragma once

#include "app/IniFile.h"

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

    // The keys of the file.
    static constexpr IniIpv4Key kBroadcastAddress { "NetModule", "BroadcastAddress", "255.255.255.255" };
    static constexpr IniPortKey kModulePort { "NetModule", "ModulePort", 50000, 1 };
    static constexpr IniPortKey kLocalPort { "NetModule", "LocalPort", 60000, 0 };

    QString broadcastAddress = QString::fromLatin1(kBroadcastAddress.fallback);
    quint16 modulePort = kModulePort.fallback;
    quint16 localPort = kLocalPort.fallback;

    static NetModuleSettings read(const QString& dataDir);
    // Writes all three keys (tests and set-up scripts).
    bool write(const QString& dataDir) const;
};

} // namespace quorvel::setup
