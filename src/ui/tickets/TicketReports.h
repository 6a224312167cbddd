#pragma once

#include "tickets/TicketQueries.h"
#include "tickets/TicketReportData.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace quorvel::ui {

// Beside the summary grids: the charge by ticket type and the callers with
// the highest charge, drawn from the same summary rows as the grids.
class TicketChartsView : public QWidget {
public:
    static constexpr int kTopCallers = 10;

    using QWidget::QWidget;

    virtual void setSummaries(
        const SummaryRows& types, const SummaryRows& callers, const QStringList& typeNames)
        = 0;
    virtual void clear() = 0;
    // The callers the second chart shows, highest charge first.
    virtual const SummaryRows& topCallers() const = 0;
};

// The file a report is saved to: (parent, title, suggested name, filter) ->
// the chosen path, empty when cancelled.
using ReportFileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;

// What the ticket pane draws with Qt Charts and prints with Qt Print
// Support. It lives in a module of its own, loaded the first time the pane
// needs it (ticketReports()), so that a start loads neither library (nor
// OpenGL, which Qt Charts brings). Everything here is virtual: the program
// calls into the module without linking it.
class TicketReports {
public:
    // The module answers only the program it was built with.
    static constexpr int kInterface = 1;

    virtual ~TicketReports() = default;

    virtual TicketChartsView* makeCharts(QWidget* parent) const = 0;
    // The preview window (modal), with printing and saving as PDF.
    virtual void showPreview(
        const TicketReportData& data, QWidget* parent, const ReportFileChooser& choose) const = 0;
};

// The module's one entry, looked up by name.
using TicketReportsEntry = const TicketReports* (*)(int interface, const char* version);
inline constexpr char kTicketReportsEntry[] = "quorvelTicketReports";

inline constexpr char kTicketReportsFile[] = "libquorvel-ticket-reports.so";

// The module, loaded on first call from beside the program or from the
// folder it was installed to; nullptr when it cannot be loaded or is of
// another build (error then says why, and the log has it).
const TicketReports* ticketReports(QString* error = nullptr);
// The module from the first of places that holds one this program can use,
// always by its full path, never searched for; nullptr with error set when
// there is none. It stays loaded.
const TicketReports* loadTicketReports(const QStringList& places, QString* error);

} // namespace quorvel::ui
