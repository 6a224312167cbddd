#pragma once

#include <QList>
#include <QString>

namespace quorvel::setup {

// One IP-enabled network adapter of the PC (NetAdapter).
struct NetAdapter {
    QString mac;         // "00:1A:2B:3C:4D:5E"
    QString description; // what the adapter list shows
    QString ip;          // the first IPv4 address
    QString mask;        // its subnet mask
    bool loopback = false;
};

// LoadNetAdapters: the adapters that are up and carry an IPv4 address, in
// the order the system lists them. Loopback adapters are left out unless
// withLoopback (the module's requests go to a loopback address: a simulator
// on this PC); then they come first.
QList<NetAdapter> LoadNetAdapters(bool withLoopback);

} // namespace quorvel::setup
