/*
 * Builds the wake-up and transfer services and routes incoming report lines to them by type
 * number. The handlers capture this object, so it must stay alive and in place while the link can
 * still call them.
 */
#include "services/SwitchServices.h"

#include "link/SwitchLink.h"

namespace quorvel {

SwitchServices::SwitchServices(
    QSqlDatabase switchDb, const Clock& clock, const PortCounts& counts, UiServices& ui, SwitchLink& link)
    : m_wakeReports(switchDb, clock)
    , m_wakeSettings(switchDb, counts, ui, link)
    , m_transferReports(link)
{ }

void SwitchServices::registerHandlers(SwitchLink& link)
{
    link.registerHandler(81, [this](const QString& line) { m_wakeReports.HandleWakeReport(line); });
    link.registerHandler(3, [this](const QString& line) { m_transferReports.HandleTransferReport(line); });
    link.registerHandler(2, [this](const QString& line) { m_transferReports.HandleUpgradeStart(line); });
}

} // namespace quorvel
