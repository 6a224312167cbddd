#pragma once

#include "tickets/TicketChangeWorker.h"
#include "tickets/TicketFilter.h"
#include "tickets/TicketQueries.h"
#include "tickets/TicketReportData.h"
#include "ui/PaneHost.h"
#include "ui/tickets/TicketReports.h"

#include <QGroupBox>
#include <QSet>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTimeEdit;

namespace quorvel {
class FlexGrid;
class Session;
class TicketListModel;
class TicketQueryState;
class TicketQueryWorker;
class UiServices;
namespace db {
class DataBaseRelated;
}
} // namespace quorvel

namespace quorvel::ui {

class FlexGridModel;
class TicketListView;

// grpTicket, "话单管理": the filter controls, the ticket list with its
// count and money total, settlement and deletion, the three summary grids
// with their charts, the two printed reports and the two CSV exports.
// Every read runs on a worker with its own read-only connection to bill.db
// (the pane shows its progress and can cancel it); settlement and deletion
// run on a worker of their own with a write connection of its own, in
// short transactions that let the ticket intake store between them.
// Opened on the central store it reads every site's tickets, with the site
// as one more filter, and neither settles nor deletes.
class TicketPane : public QGroupBox {
    Q_OBJECT
public:
    // reports: the charts and the print preview (the reports module, or
    // nullptr when it could not be loaded: the pane then says so).
    TicketPane(db::DataBaseRelated& databases, TicketQueryState& state, UiServices& ui,
        const TicketSource& source, QWidget* parent = nullptr,
        const TicketReports* reports = ticketReports());
    TicketPane(Session& session, QWidget* parent = nullptr);
    ~TicketPane() override;

    // The filter as the controls stand, and setting the controls from one.
    TicketFilterControls filterControls() const;
    void setFilterControls(const TicketFilterControls& f);
    // What the ribbon command does on showing the pane: both dates today.
    void setDatesToToday();

    // The button handlers (also what the buttons' clicks run).
    void queryTickets();
    void settleTickets();
    void deleteTickets();
    void ShowTicketSummaries();
    void ShowCallerTypeSummary();
    void printTickets();
    void printSummary();
    void exportTickets();
    void exportSummary();
    // Cancels the running read (the progress line's button).
    void cancelWork();
    // The work of every button and of the summary tab and grid (everything
    // but cancelling) runs through the gate, which refuses it when the
    // operator may no longer manage tickets; without a gate all of it runs.
    void setActionGate(PaneGate gate) { m_gate = std::move(gate); }

    // A read, a settlement or a deletion is running.
    bool working() const;
    // A settlement or deletion is running.
    bool changing() const;
    // Whether a finished report opens the preview window (tests catch
    // reportReady instead).
    void setShowsPreview(bool shows) { m_showsPreview = shows; }
    bool SummaryFilling() const { return m_summaryFilling; }

    TicketListModel* listModel() const { return m_model; }
    TicketQueryWorker* worker() const { return m_worker.get(); }
    FlexGrid* callerGrid() const { return m_callerGrid; }
    FlexGrid* typeGrid(int index) const { return m_typeGrids[index]; }
    // nullptr when the reports module could not be loaded.
    TicketChartsView* charts() const { return m_charts; }
    QLabel* summaryLabel() const { return lblSummary; }
    QTabWidget* tabs() const { return TabTicket; }
    QTableView* ticketView() const { return msgTicket; }
    QTableView* callerView() const { return m_callerView; }
    QPushButton* button(const QString& objectName) const;
    // The site selector ("全部" and every site), on the central store only.
    QComboBox* siteSelector() const { return cboSite; }
    const TicketSource& source() const { return m_source; }

Q_SIGNALS:
    // A read finished (query, summaries, export or report data).
    void workFinished();
    // A report is ready: shown in the preview unless a test catches it.
    void reportReady(const quorvel::TicketReportData& data);
    // A settlement or deletion ended (a failure has been shown).
    void changeFinished();

private:
    void build();
    QWidget* buildFilter();
    QWidget* buildResults();
    QTableView* summaryView(FlexGrid* grid, FlexGridModel*& model);
    void filterChanged();
    void setPrintButtons(bool enabled);
    void startWork(const QString& what);
    void endWork();
    void showFailure(const QString& description, const QString& code);
    // Runs work on the worker; when it ends, use(result) runs here unless
    // it was cancelled or failed (a failure is shown). The job's number.
    template <typename Work, typename Use> quint64 startJob(Work work, Use use);
    void saveCsv(bool summary);
    // The report in the print preview (the reports module's), or why not.
    void showPreview(const TicketReportData& report);
    // What a control runs: the handler, through the gate.
    std::function<void()> gated(void (TicketPane::*handler)());

    TicketQueryState& m_state;
    UiServices& m_ui;
    TicketSource m_source;
    PaneGate m_gate;
    std::unique_ptr<TicketQueryWorker> m_worker;
    std::unique_ptr<TicketChangeWorker> m_changer;
    TicketListModel* m_model = nullptr;

    QRadioButton* optNoLimit = nullptr;
    QRadioButton* optCalling = nullptr;
    QRadioButton* optCalled = nullptr;
    QLineEdit* txtQueryValue = nullptr;
    QCheckBox* chkTimeLimit = nullptr;
    QDateEdit* dtpStartDate = nullptr;
    QTimeEdit* dtpStartTime = nullptr;
    QDateEdit* dtpEndDate = nullptr;
    QTimeEdit* dtpEndTime = nullptr;
    QCheckBox* chkTicketType[10] = {};
    QRadioButton* optAllFeetab = nullptr;
    QRadioButton* optSettleTicket = nullptr;
    QRadioButton* optNoSettleTicket = nullptr;
    QComboBox* cboSite = nullptr; // the central store only
    QPushButton* btnQueryTicket = nullptr;
    QPushButton* btnSettleTicket = nullptr;
    QPushButton* btnDeleteTicket = nullptr;
    QLabel* lblSummary = nullptr;
    QTabWidget* TabTicket = nullptr;
    QTableView* msgTicket = nullptr;
    TicketListView* m_listView = nullptr;
    QPushButton* btnPrintTicket = nullptr;
    QPushButton* btnTicketExportExcelFile = nullptr;
    QPushButton* btnPrintSummary = nullptr;
    QPushButton* btnTicketSummaryExportExcelFile = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_workLabel = nullptr;

    FlexGrid* m_callerGrid = nullptr;
    FlexGrid* m_typeGrids[2] = {};
    FlexGridModel* m_callerModel = nullptr;
    FlexGridModel* m_typeModels[2] = {};
    QTableView* m_callerView = nullptr;
    QTableView* m_typeViews[2] = {};
    const TicketReports* m_reports = nullptr;
    TicketChartsView* m_charts = nullptr;

    // Fills the site selector from the central store.
    void loadSites();
    // Settlement or deletion of what the filter selects, after the question.
    void changeQueriedTickets(
        const QString& title, const QString& question, TicketChangeWorker::Change change);
    // The detail lines of one report, read on the worker's connection.
    using ReportRows
        = bool (*)(const ScanContext&, const TicketCondition&, std::vector<QStringList>&, QString&);
    // Both printed reports: the labels, then the lines on the worker.
    void printReport(TicketReportData data, const QString& caption, ReportRows rows);
    QSet<quint64> m_jobs;     // the worker's jobs still running
    quint64 m_summaryJob = 0; // the summaries being read (m_summaryFilling)
    bool m_showsPreview = true;
    bool m_summaryFilling = false;
    bool m_filterChangedSinceQuery = false;
    bool m_settingControls = false;
    TicketCondition m_queryCondition;
    QString m_exportPath;
};

} // namespace quorvel::ui
