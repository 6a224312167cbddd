// The ticket reports module's entry: the program looks it up by name once
// the module is loaded, and gets the charts and the print preview through it.
#include "ui/ticketreports/TicketCharts.h"
#include "ui/ticketreports/TicketReportView.h"
#include "ui/tickets/TicketReports.h"

#include <cstring>

namespace quorvel::ui {

namespace {

class ModuleReports final : public TicketReports {
public:
    TicketChartsView* makeCharts(QWidget* parent) const override { return new TicketCharts(parent); }
    void showPreview(
        const TicketReportData& data, QWidget* parent, const ReportFileChooser& choose) const override
    {
        showTicketReportPreview(data, parent, choose);
    }
};

} // namespace

} // namespace quorvel::ui

// Answers only the program it was built with: the interface and the version
// both match.
extern "C" Q_DECL_EXPORT const quorvel::ui::TicketReports* quorvelTicketReports(
    int interface, const char* version)
{
    if (interface != quorvel::ui::TicketReports::kInterface || !version
        || std::strcmp(version, QUORVEL_VERSION) != 0)
        return nullptr;
    static const quorvel::ui::ModuleReports reports;
    return &reports;
}
