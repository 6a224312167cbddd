#pragma once

#include <QHash>
#include <QString>
#include <functional>

namespace quorvel {

class LinkSupervisor;
class UiServices;

// ComDataHandling: hands every line from the exchange to the handler of its
// message type (characters 3-4). The owning modules register their handlers;
// the types this module owns itself are the heartbeat answer 09, the status
// line 13 (both signs of life) and 05, the end of a firmware upgrade.
//
// A handler fails alone: a ConversionError or any other exception it throws
// is caught here and logged with the line, and the next line is handled
// normally. Whatever is ignored (not a switch line, an unknown type) is
// logged too.
class MessageDispatcher {
public:
    using Handler = std::function<void(const QString& line)>;

    MessageDispatcher(UiServices& ui, LinkSupervisor& supervisor);

    // Sets the handler of a message type (0-99), replacing the one before.
    // The types 05, 09 and 13 stay with the dispatcher: returns false and
    // changes nothing for them or for a type out of range.
    bool registerHandler(int type, Handler handler);
    bool hasHandler(int type) const { return m_handlers.contains(type); }

    // Called with every line, raw, before any check (the signal monitor).
    void setMonitorHook(Handler hook) { m_monitor = std::move(hook); }

    // One line from the exchange, without its CR.
    void ComDataHandling(const QString& line);

private:
    void registerPending(int type, const char* what);
    void upgradeFinished();

    UiServices& m_ui;
    LinkSupervisor& m_supervisor;
    QHash<int, Handler> m_handlers;
    Handler m_monitor;
};

} // namespace quorvel
