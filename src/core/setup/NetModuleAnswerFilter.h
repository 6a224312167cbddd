#pragma once

#include "setup/NetAdapters.h"
#include "setup/NetModuleProtocol.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <map>

namespace quorvel::setup {

// Whether a request to `to` reaches every host of the adapter's network: the
// address 255.255.255.255 or the adapter's subnet broadcast address.
bool isBroadcastFor(const QHostAddress& to, const NetAdapter& adapter);

// Which datagram is the answer to the network module request outstanding.
// Anyone on the network can send a datagram to the configuration port, so
// an answer counts only when
// - it is well formed (malformation() finds nothing),
// - a request is outstanding and the answer is of its kind (132 to a search,
//   130 to a read, 129 to a write),
// - it comes from the module port, and from the address the request went
//   to; a request to a broadcast address is answered by whoever hears it,
//   so then a search answer comes from any address, and the answer to a
//   read or write from an address that module's search answer came from (a
//   write also from the address it gives the module; a module the last
//   search did not find may answer from any address),
// - the answer to a read or write carries the MAC of the module asked.
class NetModuleAnswerFilter {
public:
    enum class Verdict {
        Answer,    // the answer awaited
        Malformed, // no datagram of the protocol
        Ignored,   // well formed, but not the answer awaited
    };
    struct Check {
        Verdict verdict = Verdict::Ignored;
        QString reason; // why not, when it is no answer
        netmodule::Reply reply;
    };

    // A request has gone out: its code, the MAC it names (any for a search),
    // where it went, whether that is a broadcast address, the module port,
    // and for a write the address it gives the module.
    void expect(netmodule::Code request, const netmodule::Mac& mac, const QHostAddress& to, bool broadcast,
        quint16 modulePort, const QHostAddress& newAddress = {});
    // The request is answered, has timed out or was given up: nothing more
    // is awaited.
    void clear() { m_request = 0; }
    int outstanding() const { return m_request; }

    // Judges one datagram from `from`:`port`; a search answer taken is
    // remembered as where its module answers.
    Check check(const QByteArray& datagram, const QHostAddress& from, quint16 port);

private:
    bool fromExpectedAddress(const QHostAddress& from) const;

    int m_request = 0; // the code of the request outstanding; 0 none
    netmodule::Mac m_mac {};
    quint16 m_port = 0;
    bool m_anyAddress = false;
    QList<QHostAddress> m_from;
    // Where each module's answers to the last search came from.
    std::map<netmodule::Mac, QList<QHostAddress>> m_foundAt;
};

} // namespace quorvel::setup
