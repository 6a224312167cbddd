#pragma once

#include <QString>

namespace quorvel {

// Read side of ExtCodeByPort: the dialable number of an extension port.
// Ticket reception, the parameter tables and the service forms read numbers
// through this; only the extension parameter handler writes (ExtCodeTable).
class ExtCodes {
public:
    static constexpr int kPorts = 256; // physical extension ports 0-255

    virtual ~ExtCodes() = default;
    // The number of port 0-255 (trimmed CsCode); empty for a port without an
    // InsideExt row and for any port outside 0-255.
    virtual QString codeOf(int port) const = 0;
};

} // namespace quorvel
