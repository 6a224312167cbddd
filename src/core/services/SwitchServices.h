#pragma once

#include "services/TransferReports.h"
#include "services/TransferTiming.h"
#include "services/WakeReports.h"
#include "services/WakeSettings.h"

#include <QSqlDatabase>

namespace quorvel {

class Clock;
class SwitchLink;
class UiServices;
struct PortCounts;

// The exchange's services the program drives: wake-up calls (reports,
// records, the quick inputs) and the transfers into the exchange (voice
// download, firmware upgrade). Made by the session once the databases are
// open; registers the report handlers of types 02, 03 and 81.
class SwitchServices {
public:
    SwitchServices(QSqlDatabase switchDb, const Clock& clock, const PortCounts& counts, UiServices& ui,
        SwitchLink& link);

    void registerHandlers(SwitchLink& link);

    WakeReports& wakeReports() { return m_wakeReports; }
    WakeSettings& wakeSettings() { return m_wakeSettings; }
    TransferReports& transferReports() { return m_transferReports; }
    // The bounds the transfers' waits use (tests shorten them).
    TransferTiming& transferTiming() { return m_transferTiming; }

private:
    WakeReports m_wakeReports;
    WakeSettings m_wakeSettings;
    TransferReports m_transferReports;
    TransferTiming m_transferTiming;
};

} // namespace quorvel
