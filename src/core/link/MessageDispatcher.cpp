/*
 * Routes each received line by the decimal number in its third and fourth characters, through one
 * table of handlers. The constructor fills that table with placeholders that only log, plus the
 * dispatcher's own handlers; registerHandler later replaces placeholders. ComDataHandling shows
 * the raw line to the monitor, drops a stray leading character, reads the type and runs the
 * handler before it returns, so a slow handler delays its caller.
 */
#include "link/MessageDispatcher.h"

#include "app/ConversionError.h"
#include "app/Log.h"
#include "app/UiServices.h"
#include "link/LinkSupervisor.h"

#include <exception>

namespace quorvel {

namespace {

constexpr int kUpgradeDone = 5;
constexpr int kHeartbeat = 9;
constexpr int kStatus = 13;

// Types that registerHandler must refuse. If a module could replace 9 or 13, the supervisor would
// no longer hear of those signs of life from here.
bool ownType(int type)
{
    return type == kUpgradeDone || type == kHeartbeat || type == kStatus;
}

} // namespace

MessageDispatcher::MessageDispatcher(UiServices& ui, LinkSupervisor& supervisor)
    : m_ui(ui)
    , m_supervisor(supervisor)
{
    // Every type the exchange reports, until its owning module registers.
    registerPending(2, "firmware upgrade start answer");
    registerPending(3, "transfer progress");
    registerPending(12, "system parameter");
    registerPending(16, "system parameter block");
    registerPending(17, "night-service time");
    registerPending(18, "night-service time block");
    registerPending(21, "extension range report");
    registerPending(22, "extension report");
    registerPending(31, "account range report");
    registerPending(32, "account report");
    registerPending(38, "initialisation answer");
    registerPending(39, "factory initialisation answer");
    registerPending(41, "trunk range report");
    registerPending(42, "trunk report");
    registerPending(52, "dialling prefix");
    registerPending(54, "prefix list cleared");
    registerPending(65, "call ticket");
    registerPending(72, "rate prefix");
    registerPending(74, "rate prefix deleted");
    registerPending(77, "discount period block");
    registerPending(78, "discount period value");
    registerPending(81, "wake-up result");
    registerPending(91, "port status");
    registerPending(92, "channel status");

    // The lambdas capture this, so the dispatcher must stay at its address for as long as the
    // table is used.
    m_handlers.insert(kHeartbeat, [this](const QString& line) {
        // Only the exact answer counts; any other type-09 line is not a sign
        // of life.
        if (line == QLatin1String("CC0909"))
            m_supervisor.markAlive();
        else
            qCDebug(lcLink).noquote() << "type 09 line ignored:" << line;
    });
    // Any type 13 line counts, whatever follows the type, unlike the exact match for type 9.
    m_handlers.insert(kStatus, [this](const QString&) { m_supervisor.markAlive(); });
    m_handlers.insert(kUpgradeDone, [this](const QString&) { upgradeFinished(); });
}

// Writes to the table directly, past the checks in registerHandler. hasHandler is therefore true
// for a type that has only this placeholder. The name is captured as a QString, so the lambda does
// not depend on the caller's pointer.
void MessageDispatcher::registerPending(int type, const char* what)
{
    const QString name = QString::fromLatin1(what);
    m_handlers.insert(type, [name](const QString& line) {
        qCInfo(lcLink).noquote() << "no handler yet for" << name << ":" << line;
    });
}

bool MessageDispatcher::registerHandler(int type, Handler handler)
{
    // An empty handler is refused too, since calling an empty std::function throws.
    if (type < 0 || type > 99 || ownType(type) || !handler) {
        qCWarning(lcLink) << "handler for message type" << type << "refused";
        return false;
    }
    m_handlers.insert(type, std::move(handler));
    return true;
}

void MessageDispatcher::upgradeFinished()
{
    // Shown without waiting for the operator: a box held open inside the
    // receive tick would stop every line, heartbeat and ticket
    // acknowledgement behind it.
    m_ui.showNotice(MsgIcon::Warning, QStringLiteral("Quorvel程控电话交换机管理系统"),
        QStringLiteral("交换机升级完成，请重新进行初始化参数！"));
}

void MessageDispatcher::ComDataHandling(const QString& raw)
{
    // The monitor's exceptions end here, so a failing monitor does not keep the line from its
    // handler.
    if (m_monitor) {
        try {
            m_monitor(raw);
        } catch (const std::exception& e) {
            qCWarning(lcLink).noquote() << "monitor failed on" << raw << ":" << e.what();
        } catch (...) {
            qCWarning(lcLink).noquote() << "monitor failed on" << raw;
        }
    }

    QString line = raw;
    if (!line.startsWith(QLatin1String("CC"))) {
        if (!line.startsWith(QLatin1String("?CC"))) {
            qCWarning(lcLink).noquote() << "not a switch line, ignored:" << raw;
            return;
        }
        // "?CC0909" becomes "CC0909", which the heartbeat handler's exact comparison needs.
        line.remove(0, 1);
    }

    bool ok = false;
    const QString digits = line.mid(2, 2);
    // toInt alone would also take a sign or a space: "CC+5" would pass as type 5. With this check,
    // a short line such as "CC1" or one with other characters skips toInt and leaves ok false.
    const auto isAsciiDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const int type
        = digits.size() == 2 && isAsciiDigit(digits[0]) && isAsciiDigit(digits[1]) ? digits.toInt(&ok) : -1;
    if (!ok) {
        qCWarning(lcLink).noquote() << "no message type, ignored:" << raw;
        return;
    }
    const auto it = m_handlers.constFind(type);
    if (it == m_handlers.constEnd()) {
        qCWarning(lcLink).noquote() << "unknown message type" << digits << ", ignored:" << raw;
        return;
    }

    // Copy: a handler may register another handler while it runs.
    const Handler handler = it.value();
    try {
        // Handlers get the line from "CC" on, so fixed character positions hold with or without
        // the stray character.
        handler(line);
    } catch (const ConversionError& e) {
        qCWarning(lcLink).noquote() << "bad value in" << line << ":" << e.message();
    } catch (const std::exception& e) {
        qCWarning(lcLink).noquote() << "handler failed on" << line << ":" << e.what();
    } catch (...) {
        qCWarning(lcLink).noquote() << "handler failed on" << line;
    }
}

} // namespace quorvel
