#pragma once

#include "tickets/TicketReportData.h"
#include "ui/tickets/TicketReports.h"

class QPrinter;
class QWidget;

namespace quorvel::ui {

// Lays a ticket report out on the printer's pages: the title on the first
// page (the report header), on every page the page header (lblTimeLimit,
// lblPrintDate, "共%P页 第%p页", two rules around the captions), then the
// detail lines. Returns the number of pages.
int paintTicketReport(const TicketReportData& data, QPrinter& printer);
// Pages the report takes on this printer.
int ticketReportPages(const TicketReportData& data, QPrinter& printer);
// Writes the report as a PDF file; false with error set when it cannot.
bool saveTicketReportPdf(const TicketReportData& data, const QString& path, QString& error);
// The preview window (modal), with printing and saving as PDF to the file
// choose names.
void showTicketReportPreview(const TicketReportData& data, QWidget* parent, const ReportFileChooser& choose);

} // namespace quorvel::ui
