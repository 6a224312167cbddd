/*
 * Decides whether a received datagram answers the request in progress. expect records what was
 * asked and which addresses may answer; check then tests each datagram against that state until
 * clear or the next expect. The addresses found during a search outlive the search, because later
 * broadcast reads and writes are matched against them.
 */
#include "setup/NetModuleAnswerFilter.h"

#include <QStringList>

namespace quorvel::setup {

using namespace netmodule;

namespace {

int answerCodeOf(int request)
{
    switch (request) {
    case Search:
        return SearchAnswer;
    case Read:
        return Configuration;
    case Write:
        return WriteDone;
    default:
        return 0;
    }
}

QString addressesText(const QList<QHostAddress>& addresses)
{
    QStringList texts;
    for (const QHostAddress& a : addresses)
        texts << a.toString();
    return texts.join(QStringLiteral(", "));
}

} // namespace

bool isBroadcastFor(const QHostAddress& to, const NetAdapter& adapter)
{
    if (to.isBroadcast())
        return true;
    bool toOk = false;
    bool ipOk = false;
    bool maskOk = false;
    const quint32 t = to.toIPv4Address(&toOk);
    const quint32 ip = QHostAddress(adapter.ip).toIPv4Address(&ipOk);
    const quint32 mask = QHostAddress(adapter.mask).toIPv4Address(&maskOk);
    return toOk && ipOk && maskOk && mask != 0xFFFFFFFFu && t == (ip | ~mask);
}

void NetModuleAnswerFilter::expect(Code request, const Mac& mac, const QHostAddress& to, bool broadcast,
    quint16 modulePort, const QHostAddress& newAddress)
{
    m_request = request;
    m_mac = mac;
    m_port = modulePort;
    m_from.clear();
    m_anyAddress = false;
    // Only a new search forgets the old addresses; reads and writes still need them.
    if (request == Search)
        m_foundAt.clear();
    if (!broadcast) {
        m_from << to;
        return;
    }
    const auto found = m_foundAt.find(mac);
    if (request == Search || found == m_foundAt.end()) {
        m_anyAddress = true;
        return;
    }
    m_from = found->second;
    // The module may already use its new address when it confirms the write, so an answer from
    // there counts too.
    if (request == Write && !newAddress.isNull())
        m_from << newAddress;
}

bool NetModuleAnswerFilter::fromExpectedAddress(const QHostAddress& from) const
{
    if (m_anyAddress)
        return true;
    for (const QHostAddress& a : m_from) {
        // The tolerant comparison treats an IPv4 address and its IPv6-mapped form, ::ffff:a.b.c.d,
        // as equal.
        if (a.isEqual(from, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

NetModuleAnswerFilter::Check NetModuleAnswerFilter::check(
    const QByteArray& datagram, const QHostAddress& from, quint16 port)
{
    Check c;
    c.reason = malformation(datagram);
    if (!c.reason.isEmpty()) {
        c.verdict = Verdict::Malformed;
        return c;
    }
    // Dereferencing is allowed here because malformation returns a reason whenever parseReply
    // finds no header.
    c.reply = *parseReply(datagram);
    const int code = c.reply.code;
    // The first test that fails supplies the reason, and the verdict stays at its default,
    // Ignored.
    if (code != SearchAnswer && code != Configuration && code != WriteDone)
        c.reason = QStringLiteral("code %1 is no answer").arg(code);
    else if (m_request == 0)
        c.reason = QStringLiteral("no request outstanding");
    else if (code != answerCodeOf(m_request))
        c.reason = QStringLiteral("the request outstanding is %1, answered by %2")
                       .arg(m_request)
                       .arg(answerCodeOf(m_request));
    else if (port != m_port)
        c.reason = QStringLiteral("not from the module port %1").arg(m_port);
    else if (!fromExpectedAddress(from))
        c.reason = QStringLiteral("not from %1").arg(addressesText(m_from));
    else if (m_request != Search && c.reply.mac != m_mac)
        c.reason = QStringLiteral("MAC %1 is not that of the module asked, %2")
                       .arg(macToText(c.reply.mac), macToText(m_mac));
    if (!c.reason.isEmpty())
        return c;
    // A search stays outstanding after an answer, so more modules can reply; a module answering
    // from several addresses has each one kept once.
    if (m_request == Search) {
        QList<QHostAddress>& at = m_foundAt[c.reply.mac];
        if (!at.contains(from))
            at << from;
    }
    c.verdict = Verdict::Answer;
    return c;
}

} // namespace quorvel::setup
