/*
 * Builds the adapter list from the system's network interfaces, one entry for each that is up and
 * has an IPv4 address.
 */
#include "setup/NetAdapters.h"

#include <QNetworkInterface>

namespace quorvel::setup {

QList<NetAdapter> LoadNetAdapters(bool withLoopback)
{
    QList<NetAdapter> found;
    QList<NetAdapter> loopbacks;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : interfaces) {
        if (!nic.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        const bool loopback = nic.flags().testFlag(QNetworkInterface::IsLoopBack);
        if (loopback && !withLoopback)
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            // An adapter with IPv6 addresses only adds no entry, because the entry is made once an
            // IPv4 address is met.
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            NetAdapter a;
            a.mac = nic.hardwareAddress();
            a.description = nic.humanReadableName();
            a.ip = entry.ip().toString();
            a.mask = entry.netmask().toString();
            a.loopback = loopback;
            (loopback ? loopbacks : found).append(a);
            break; // the first IPv4 address of the adapter
        }
    }
    // Both lists keep the system's order; without withLoopback the first one is empty.
    return loopbacks + found;
}

} // namespace quorvel::setup
