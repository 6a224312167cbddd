/*
 * Shows a ticket filter beside the ticket list and its summaries, and runs queries, settlement,
 * deletion, reports and exports. A query turns the controls into m_queryCondition and fills the
 * list; if the filter is untouched when it ends, TicketQueryValid goes true, and later summaries,
 * reports and ticket exports copy that condition. They run as jobs through startJob, which tracks
 * their ids in m_jobs and hands results back to the widgets. Settlement and deletion read the
 * controls afresh and go through m_changer. The three kinds of work share one progress row, hidden
 * by endWork when none is running.
 */
#include "ui/tickets/TicketPane.h"

#include "Session.h"
#include "app/ProgramTitle.h"
#include "app/UiServices.h"
#include "db/DataBaseRelated.h"
#include "grid/FlexGrid.h"
#include "tickets/TicketCells.h"
#include "tickets/TicketChangeWorker.h"
#include "tickets/TicketCsv.h"
#include "tickets/TicketListModel.h"
#include "tickets/TicketQueryState.h"
#include "tickets/TicketQueryWorker.h"
#include "tickets/TicketReportRows.h"
#include "tickets/TicketSummaryGrids.h"
#include "ui/FileDialogs.h"
#include "ui/grid/FlexGridModel.h"
#include "ui/tickets/TicketListView.h"
#include "ui/tickets/TicketReports.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace quorvel::ui {

namespace {

// Why the reports module is not there, as the loader found it.
QString reportsMissingReason()
{
    QString why;
    ticketReports(&why);
    return why;
}

// The tab's text is also how the tab is recognised: the tab handler and the end of a query compare
// tabText with it, so the caption given to addTab must stay this same constant.
const QString kSummaryTab = QStringLiteral("话单统计");
// Stands at index 0 of cboSite. The code tests the index, not this text, so it has to be added
// before any site.
const QString kAllSites = QStringLiteral("全部");
const QString kQueryFirst
    = QStringLiteral("请先查询话单，再查看话单统计！修改了条件也需要重新查询话单再查看话单统计！");

QString programTitle()
{
    return QString::fromUtf8(kProgramTitle);
}

// What an export job brings back. Its failure travels in the result, not in the job's error,
// because startJob drops the result when an error is set and the refused case would be lost with
// it.
struct ExportOutcome {
    bool ok = false;
    bool refused = false;
    QString error;
};

// Both summaries of one query, read by one job so that the grids and the charts are filled from
// them together.
struct SummaryResult {
    SummaryRows callers;
    SummaryRows types;
};

} // namespace

// The session's databases are not written here: settlement and deletion
// open a connection of their own to the source's bill.db.
TicketPane::TicketPane(db::DataBaseRelated& /*databases*/, TicketQueryState& state, UiServices& ui,
    const TicketSource& source, QWidget* parent, const TicketReports* reports)
    : QGroupBox(QStringLiteral("话单管理"), parent)
    , m_state(state)
    , m_ui(ui)
    , m_source(source)
    , m_worker(std::make_unique<TicketQueryWorker>(source))
    , m_changer(std::make_unique<TicketChangeWorker>(source.billPath()))
    , m_reports(reports)
{
    setObjectName(QStringLiteral("grpTicket"));
    // The model and the three grids come before build(): the list view is made over the model, and
    // summaryView copies tool tips and column widths from grids already set up.
    m_model = new TicketListModel(source, state.TicketTypeNames(), this);
    m_callerGrid = new FlexGrid(0, 0, this);
    TicketSummaryGrids::setupCallerGrid(*m_callerGrid);
    for (int i = 0; i < 2; ++i) {
        m_typeGrids[i] = new FlexGrid(0, 0, this);
        TicketSummaryGrids::setupTypeGrid(*m_typeGrids[i], i);
    }
    build();
    connect(
        m_worker.get(), &TicketQueryWorker::progress, this, [this](quint64 job, qint64 done, qint64 total) {
            // A job that has ended is no longer in m_jobs; a late signal from it must not move the
            // bar of the work that followed.
            if (!m_jobs.contains(job))
                return;
            // A total of 3000 gives the range 0 to 3000; a total of 0 gives 0 to 0, which
            // QProgressBar shows as a busy bar. Both numbers are cut at 1 << 30 so that they fit
            // an int.
            m_progress->setRange(0, total > 0 ? int(std::min<qint64>(total, 1 << 30)) : 0);
            if (total > 0)
                m_progress->setValue(int(std::min<qint64>(done, 1 << 30)));
        });
    connect(m_changer.get(), &TicketChangeWorker::progress, this, [this](qint64 done, qint64 total) {
        // A change is shown in thousandths: 250 of 2000 tickets sets the bar to 125. With a total
        // of 0 it stays at 0 instead of dividing by it.
        m_progress->setRange(0, 1000);
        m_progress->setValue(total > 0 ? int(done * 1000 / total) : 0);
    });
    connect(m_changer.get(), &TicketChangeWorker::finished, this, [this](qint64, const QString& error) {
        // The row is hidden before the message box, so no progress stands behind it.
        // changeFinished follows after a failure as well as after a success.
        endWork();
        if (!error.isEmpty())
            showFailure(error, QStringLiteral("-1"));
        Q_EMIT changeFinished();
    });
    connect(m_model, &TicketListModel::progress, this, [this](qint64 done, qint64 total) {
        m_progress->setRange(0, int(total));
        m_progress->setValue(int(done));
    });
    connect(m_model, &TicketListModel::queryFinished, this, [this](qint64 count, Money total) {
        lblSummary->setText(totalsLine(count, total));
        // The snapshot id of the list goes into the condition, and the jobs that copy
        // m_queryCondition afterwards carry it with them.
        m_queryCondition.maxId = m_model->snapshotId();
        // A control changed while the query ran leaves the result on screen but not valid; it then
        // takes a new query to reach the summaries and the print buttons.
        if (!m_filterChangedSinceQuery)
            m_state.setTicketQueryValid(true);
        setPrintButtons(count > 0 && m_state.TicketQueryValid());
        endWork();
        m_ui.setBusy(false);
        // With the summary tab already in front no currentChanged will come, so the summaries are
        // started from here. They need the valid flag set above, and they raise the busy state
        // again, so it is lowered first. A listener to workFinished can therefore still find
        // working() true.
        if (TabTicket->tabText(TabTicket->currentIndex()) == kSummaryTab && m_state.TicketQueryValid())
            ShowTicketSummaries();
        Q_EMIT workFinished();
    });
    connect(m_model, &TicketListModel::queryFailed, this, [this](const QString& error) {
        endWork();
        m_ui.setBusy(false);
        showFailure(error, QStringLiteral("-1"));
        Q_EMIT workFinished();
    });
    connect(m_model, &TicketListModel::queryCancelled, this, [this] {
        endWork();
        m_ui.setBusy(false);
        Q_EMIT workFinished();
    });
    // The four print and export buttons follow TicketQueryValid: whoever
    // clears it disables them.
    connect(&m_state, &TicketQueryState::ticketQueryValidChanged, this, [this](bool valid) {
        if (!valid)
            setPrintButtons(false);
    });
    // Has to follow build(): a changed date calls filterChanged, which reaches into the four print
    // and export buttons.
    setDatesToToday();
    setPrintButtons(false);
    if (!m_source.writable()) {
        // The central store is read here only: its tickets are settled and
        // deleted at their own sites.
        btnSettleTicket->setEnabled(false);
        btnDeleteTicket->setEnabled(false);
        // Head office looks at every ticket of every site first.
        optNoLimit->setChecked(true);
        optAllFeetab->setChecked(true);
        loadSites();
    }
}

// Makes the source from the bill file in the session's data directory and leaves the rest to the
// constructor above.
TicketPane::TicketPane(Session& session, QWidget* parent)
    : TicketPane(session.databases(), session.ticketQuery(), session.ui(),
        QDir(session.dataDir()).filePath(QString::fromLatin1(db::kBillFileName)), parent)
{ }

TicketPane::~TicketPane()
{
    // Running reads are told to stop before the members go. A settlement or deletion is not, in
    // keeping with the rule that a change is not cancelled halfway.
    m_worker->cancel();
    m_model->cancel();
}

QPushButton* TicketPane::button(const QString& objectName) const
{
    // Finds a button by the objectName given in buildFilter or buildResults, and gives null for an
    // unknown name. Renaming an object there breaks the callers of this lookup.
    return findChild<QPushButton*>(objectName);
}

// --- building ---------------------------------------------------------------

void TicketPane::build()
{
    auto* split = new QSplitter(Qt::Horizontal, this);
    // The filter column scrolls on a screen too low for it (1024x768 with
    // the progress row showing); it keeps its width.
    QWidget* filter = buildFilter();
    auto* filterArea = new QScrollArea(split);
    filterArea->setObjectName(QStringLiteral("filterScroll"));
    filterArea->setFrameShape(QFrame::NoFrame);
    filterArea->setWidgetResizable(true);
    filterArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filterArea->setWidget(filter);
    // Room for the column and its vertical bar side by side: a hint of 300 and a bar of 17 give
    // 317. The horizontal bar is always off, so in anything narrower part of the controls could
    // not be reached.
    filterArea->setMinimumWidth(
        filter->minimumSizeHint().width() + filterArea->verticalScrollBar()->sizeHint().width());
    split->addWidget(filterArea);
    split->addWidget(buildResults());
    split->setStretchFactor(1, 1);
    auto* box = new QVBoxLayout(this);
    box->addWidget(split);
}

QWidget* TicketPane::buildFilter()
{
    // The controls get their defaults first and their signals last. filterChanged uses buttons
    // that buildResults makes later, so no signal may reach it while this column is being built.
    auto* column = new QWidget(this);
    auto* v = new QVBoxLayout(column);

    auto* target = new QGroupBox(QStringLiteral("查询对象"), column);
    auto* tg = new QGridLayout(target);
    optNoLimit = new QRadioButton(QStringLiteral("不限定"), target);
    optCalling = new QRadioButton(QStringLiteral("主叫"), target);
    optCalled = new QRadioButton(QStringLiteral("被叫"), target);
    optNoLimit->setObjectName(QStringLiteral("optNoLimit"));
    optCalling->setObjectName(QStringLiteral("optCalling"));
    optCalled->setObjectName(QStringLiteral("optCalled"));
    optCalling->setChecked(true);
    tg->addWidget(optNoLimit, 0, 0);
    tg->addWidget(optCalling, 0, 1);
    tg->addWidget(optCalled, 0, 2);
    tg->addWidget(new QLabel(QStringLiteral("查询值："), target), 1, 0);
    txtQueryValue = new QLineEdit(QStringLiteral("8000"), target);
    txtQueryValue->setObjectName(QStringLiteral("txtQueryValue"));
    tg->addWidget(txtQueryValue, 1, 1, 1, 2);
    v->addWidget(target);

    auto* window = new QGroupBox(column);
    auto* wg = new QGridLayout(window);
    chkTimeLimit = new QCheckBox(QStringLiteral("时间段限制"), window);
    chkTimeLimit->setObjectName(QStringLiteral("chkTimeLimit"));
    wg->addWidget(chkTimeLimit, 0, 0, 1, 4);
    auto date = [window](const char* name) {
        auto* d = new QDateEdit(window);
        d->setObjectName(QString::fromLatin1(name));
        d->setDisplayFormat(QStringLiteral("yyyy'年'M'月'd'日'"));
        d->setCalendarPopup(true);
        // Disabled to match chkTimeLimit, which starts unchecked; its toggled handler switches the
        // four date and time fields together.
        d->setEnabled(false);
        return d;
    };
    auto time = [window](const char* name, QTime t) {
        auto* e = new QTimeEdit(t, window);
        e->setObjectName(QString::fromLatin1(name));
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        e->setEnabled(false);
        return e;
    };
    dtpStartDate = date("dtpStartDate");
    dtpStartTime = time("dtpStartTime", QTime(0, 0, 0));
    dtpEndDate = date("dtpEndDate");
    // With both dates on the same day, the default times span that day from 00:00:00 to 23:59:59.
    dtpEndTime = time("dtpEndTime", QTime(23, 59, 59));
    wg->addWidget(new QLabel(QStringLiteral("从："), window), 1, 0);
    wg->addWidget(dtpStartDate, 1, 1);
    wg->addWidget(dtpStartTime, 1, 2);
    wg->addWidget(new QLabel(QStringLiteral("起"), window), 1, 3);
    wg->addWidget(new QLabel(QStringLiteral("到："), window), 2, 0);
    wg->addWidget(dtpEndDate, 2, 1);
    wg->addWidget(dtpEndTime, 2, 2);
    wg->addWidget(new QLabel(QStringLiteral("止"), window), 2, 3);
    v->addWidget(window);

    auto* types = new QGroupBox(QStringLiteral("话单类别"), column);
    auto* yg = new QGridLayout(types);
    const QStringList& names = m_state.TicketTypeNames();
    // Ten boxes in two columns: type 7 lands in row 3, column 1. If there are fewer names than
    // boxes, value(i) gives an empty caption instead of reading past the end of the list.
    for (int i = 0; i < 10; ++i) {
        chkTicketType[i] = new QCheckBox(names.value(i), types);
        chkTicketType[i]->setObjectName(QStringLiteral("chkTicketType%1").arg(i));
        chkTicketType[i]->setChecked(true);
        yg->addWidget(chkTicketType[i], i / 2, i % 2);
    }
    v->addWidget(types);

    auto* paid = new QGroupBox(QStringLiteral("话单性质"), column);
    auto* pg = new QVBoxLayout(paid);
    optAllFeetab = new QRadioButton(QStringLiteral("全部话单"), paid);
    optSettleTicket = new QRadioButton(QStringLiteral("已结算话单"), paid);
    optNoSettleTicket = new QRadioButton(QStringLiteral("未结算话单"), paid);
    optAllFeetab->setObjectName(QStringLiteral("optAllFeetab"));
    optSettleTicket->setObjectName(QStringLiteral("optSettleTicket"));
    optNoSettleTicket->setObjectName(QStringLiteral("optNoSettleTicket"));
    optNoSettleTicket->setChecked(true);
    for (QRadioButton* r : { optAllFeetab, optSettleTicket, optNoSettleTicket })
        pg->addWidget(r);
    v->addWidget(paid);

    if (m_source.isCentral()) {
        // The central store holds every site's tickets: one site, or all.
        auto* site = new QGroupBox(QStringLiteral("站点"), column);
        auto* sl = new QVBoxLayout(site);
        cboSite = new QComboBox(site);
        cboSite->setObjectName(QStringLiteral("cboSite"));
        cboSite->addItem(kAllSites);
        sl->addWidget(cboSite);
        v->addWidget(site);
        // Connected after the first item is in: adding to an empty combo box makes that item
        // current and would emit currentIndexChanged, before the print buttons exist.
        connect(cboSite, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_settingControls)
                filterChanged();
        });
    }

    auto* buttons = new QHBoxLayout;
    auto makeButton = [column](const char* name, const QString& text) {
        auto* b = new QPushButton(text, column);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnQueryTicket = makeButton("btnQueryTicket", QStringLiteral("查询话单"));
    btnSettleTicket = makeButton("btnSettleTicket", QStringLiteral("结算话单"));
    btnDeleteTicket = makeButton("btnDeleteTicket", QStringLiteral("删除话单"));
    for (QPushButton* b : { btnQueryTicket, btnSettleTicket, btnDeleteTicket })
        buttons->addWidget(b);
    v->addLayout(buttons);

    auto* summary = new QGroupBox(QStringLiteral("查询结果摘要"), column);
    auto* sg = new QVBoxLayout(summary);
    lblSummary = new QLabel(QStringLiteral("话单合计:0条    话费合计:0元"), summary);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setAlignment(Qt::AlignCenter);
    // Long totals wrap instead of widening the column (and the window).
    lblSummary->setWordWrap(true);
    sg->addWidget(lblSummary);
    v->addWidget(summary);

    // The running read: what it is, how far, and its cancel button.
    auto* work = new QHBoxLayout;
    m_workLabel = new QLabel(column);
    m_progress = new QProgressBar(column);
    m_progress->setObjectName(QStringLiteral("ticketProgress"));
    m_cancel = new QPushButton(QStringLiteral("取消"), column);
    m_cancel->setObjectName(QStringLiteral("cancelWork"));
    work->addWidget(m_workLabel);
    work->addWidget(m_progress, 1);
    work->addWidget(m_cancel);
    v->addLayout(work);
    v->addStretch(1);
    // Nothing runs yet, so this hides the row just made. It asks m_model and m_changer whether
    // they are busy, and both exist before build() is called.
    endWork();

    // Every change of the filter makes the last query stale.
    for (QRadioButton* r :
        { optNoLimit, optCalling, optCalled, optAllFeetab, optSettleTicket, optNoSettleTicket })
        connect(r, &QRadioButton::toggled, this, &TicketPane::filterChanged);
    connect(txtQueryValue, &QLineEdit::textChanged, this, &TicketPane::filterChanged);
    connect(chkTimeLimit, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget* w :
            std::initializer_list<QWidget*> { dtpStartDate, dtpStartTime, dtpEndDate, dtpEndTime })
            w->setEnabled(on);
        filterChanged();
    });
    for (QDateEdit* d : { dtpStartDate, dtpEndDate })
        connect(d, &QDateEdit::dateChanged, this, &TicketPane::filterChanged);
    for (QTimeEdit* t : { dtpStartTime, dtpEndTime })
        connect(t, &QTimeEdit::timeChanged, this, &TicketPane::filterChanged);
    for (QCheckBox* c : chkTicketType)
        connect(c, &QCheckBox::toggled, this, &TicketPane::filterChanged);

    connect(btnQueryTicket, &QPushButton::clicked, this, gated(&TicketPane::queryTickets));
    connect(btnSettleTicket, &QPushButton::clicked, this, gated(&TicketPane::settleTickets));
    connect(btnDeleteTicket, &QPushButton::clicked, this, gated(&TicketPane::deleteTickets));
    // Not gated like the three buttons above: a gate that holds work back can't hold back the
    // cancel.
    connect(m_cancel, &QPushButton::clicked, this, &TicketPane::cancelWork);
    return column;
}

// Wraps a handler so that m_gate, if there is one, decides whether and when it runs. The gate is
// looked up at the click, not at the connect, so one set after construction still applies. The
// work holds a bare this and must not be kept longer than the pane lives.
std::function<void()> TicketPane::gated(void (TicketPane::*handler)())
{
    return [this, handler] {
        const std::function<void()> work = [this, handler] { (this->*handler)(); };
        if (m_gate)
            m_gate(work);
        else
            work();
    };
}

// Makes a table over a grid and hands its model back through the reference. The grid's first fixed
// row becomes the header, so rows of the view are not rows of the grid: gridRow() has to translate
// before the grid is read. The model belongs to the view.
QTableView* TicketPane::summaryView(FlexGrid* grid, FlexGridModel*& model)
{
    auto* view = new QTableView(this);
    model = new FlexGridModel(grid, FlexGridModel::HeaderMode::FirstFixedRowAsHeader, view);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->setToolTip(grid->toolTip());
    // Widths are copied once, from twips to pixels; a later change to the grid's widths does not
    // reach the view.
    for (int c = 0; c < grid->cols(); ++c)
        view->setColumnWidth(c, FlexGridModel::twipsToPixels(grid->colWidth(c)));
    return view;
}

QWidget* TicketPane::buildResults()
{
    TabTicket = new QTabWidget(this);
    TabTicket->setObjectName(QStringLiteral("TabTicket"));

    auto* list = new QWidget(TabTicket);
    auto* lv = new QVBoxLayout(list);
    // The list's own view: bookkeeping for the rows on screen only.
    m_listView = new TicketListView(m_model, list);
    // The inner table shows just a window of the list, so its row numbers count from the top of
    // that window. For a row of the whole list ask m_listView, not msgTicket.
    msgTicket = m_listView->view();
    msgTicket->setObjectName(QStringLiteral("msgTicket"));
    msgTicket->setEditTriggers(QAbstractItemView::NoEditTriggers);
    msgTicket->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row the same height: the view never asks a row for its size.
    msgTicket->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 6);
    // Odd rows white, even rows RGB 221,235,247 (the first data row is 1):
    // the window's model gives each row its colour.
    const int widths[10] = { 0, 0, 0, 2500, 1800, 1500, 2500, 0, 0, 0 };
    // Columns 3 to 6 get 2500, 1800, 1500 and 2500 twips. A zero means no width is set here, not a
    // column of width zero.
    for (int c = 0; c < 10; ++c) {
        if (widths[c] > 0)
            msgTicket->setColumnWidth(c, FlexGridModel::twipsToPixels(widths[c]));
    }
    lv->addWidget(m_listView, 1);
    auto* lb = new QHBoxLayout;
    btnPrintTicket = new QPushButton(QStringLiteral("打印和导出"), list);
    btnPrintTicket->setObjectName(QStringLiteral("btnPrintTicket"));
    btnTicketExportExcelFile = new QPushButton(QStringLiteral("导出为Excel文件"), list);
    btnTicketExportExcelFile->setObjectName(QStringLiteral("btnTicketExportExcelFile"));
    lb->addStretch(1);
    lb->addWidget(btnPrintTicket);
    lb->addWidget(btnTicketExportExcelFile);
    lv->addLayout(lb);
    TabTicket->addTab(list, QStringLiteral("详细话单"));

    auto* sums = new QWidget(TabTicket);
    auto* sv = new QGridLayout(sums);
    // Sets m_callerModel as well, which the row handler further down uses.
    m_callerView = summaryView(m_callerGrid, m_callerModel);
    m_callerView->setObjectName(QStringLiteral("msgCallerSummary"));
    for (int i = 0; i < 2; ++i) {
        m_typeViews[i] = summaryView(m_typeGrids[i], m_typeModels[i]);
        m_typeViews[i]->setObjectName(QStringLiteral("msgSummary%1").arg(i));
    }
    // The caller table takes both rows of the left column, beside the two type tables: index 0 for
    // the whole query above, index 1 for the current caller below.
    sv->addWidget(m_callerView, 0, 0, 2, 1);
    sv->addWidget(m_typeViews[0], 0, 1);
    sv->addWidget(m_typeViews[1], 1, 1);
    // The charts come from the reports module; without it the summaries
    // stand alone and say why.
    if (m_reports) {
        m_charts = m_reports->makeCharts(sums);
        sv->addWidget(m_charts, 2, 0, 1, 2);
    } else {
        auto* missing = new QLabel(QStringLiteral("图表模块未能载入：") + reportsMissingReason(), sums);
        missing->setObjectName(QStringLiteral("chartsMissing"));
        missing->setWordWrap(true);
        sv->addWidget(missing, 2, 0, 1, 2);
    }
    auto* sb = new QHBoxLayout;
    btnPrintSummary = new QPushButton(QStringLiteral("打印和导出"), sums);
    btnPrintSummary->setObjectName(QStringLiteral("btnPrintSummary"));
    btnTicketSummaryExportExcelFile = new QPushButton(QStringLiteral("导出为Excel文件"), sums);
    btnTicketSummaryExportExcelFile->setObjectName(QStringLiteral("btnTicketSummaryExportExcelFile"));
    sb->addStretch(1);
    sb->addWidget(btnPrintSummary);
    sb->addWidget(btnTicketSummaryExportExcelFile);
    sv->addLayout(sb, 3, 0, 1, 2);
    TabTicket->addTab(sums, kSummaryTab);

    // Going to the summary tab runs the summaries anew each time. Without a valid query
    // ShowTicketSummaries shows its message instead.
    connect(TabTicket, &QTabWidget::currentChanged, this, [this](int index) {
        if (TabTicket->tabText(index) == kSummaryTab)
            gated (&TicketPane::ShowTicketSummaries)();
    });
    // Bound to the selection model the view got with its model; giving the view another model
    // would make a new one and lose this connection.
    connect(m_callerView->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) {
            if (!current.isValid())
                return;
            // The grid's own current cell follows the view's, row translated by gridRow().
            m_callerGrid->setCurrent(m_callerModel->gridRow(current.row()), current.column());
            gated (&TicketPane::ShowCallerTypeSummary)();
        });
    connect(btnPrintTicket, &QPushButton::clicked, this, gated(&TicketPane::printTickets));
    connect(btnTicketExportExcelFile, &QPushButton::clicked, this, gated(&TicketPane::exportTickets));
    connect(btnPrintSummary, &QPushButton::clicked, this, gated(&TicketPane::printSummary));
    connect(btnTicketSummaryExportExcelFile, &QPushButton::clicked, this, gated(&TicketPane::exportSummary));
    return TabTicket;
}

// --- the filter ---------------------------------------------------------------

TicketFilterControls TicketPane::filterControls() const
{
    TicketFilterControls f;
    using Target = TicketFilterControls::Target;
    using Settlement = TicketFilterControls::Settlement;
    // The radio buttons exclude one another, so two are asked and the third is what remains. The
    // settlement choice below is read the same way.
    f.target = optNoLimit->isChecked() ? Target::NoLimit
                                       : (optCalling->isChecked() ? Target::Calling : Target::Called);
    f.queryValue = txtQueryValue->text();
    f.timeLimit = chkTimeLimit->isChecked();
    f.startDate = dtpStartDate->date();
    f.startTime = dtpStartTime->time();
    f.endDate = dtpEndDate->date();
    f.endTime = dtpEndTime->time();
    for (int i = 0; i < 10; ++i)
        f.types[size_t(i)] = chkTicketType[i]->isChecked();
    f.settlement = optAllFeetab->isChecked()
        ? Settlement::All
        : (optSettleTicket->isChecked() ? Settlement::Settled : Settlement::NotSettled);
    // Index 0 means all sites and leaves f.site as it was made; setFilterControls reads an empty
    // site back as index 0.
    if (cboSite && cboSite->currentIndex() > 0)
        f.site = cboSite->currentText();
    return f;
}

void TicketPane::setFilterControls(const TicketFilterControls& f)
{
    using Target = TicketFilterControls::Target;
    using Settlement = TicketFilterControls::Settlement;
    (f.target == Target::NoLimit ? optNoLimit : (f.target == Target::Calling ? optCalling : optCalled))
        ->setChecked(true);
    // Setting a control to a new value fires its signal and makes the last query stale; a value
    // equal to the present one fires nothing. Loading the very filter that was queried thus keeps
    // the query valid.
    txtQueryValue->setText(f.queryValue);
    chkTimeLimit->setChecked(f.timeLimit);
    // An invalid date leaves the field as it stands, and so does one for the end date; the times
    // are set in either case.
    if (f.startDate.isValid())
        dtpStartDate->setDate(f.startDate);
    dtpStartTime->setTime(f.startTime);
    if (f.endDate.isValid())
        dtpEndDate->setDate(f.endDate);
    dtpEndTime->setTime(f.endTime);
    for (int i = 0; i < 10; ++i)
        chkTicketType[i]->setChecked(f.types[size_t(i)]);
    (f.settlement == Settlement::All
            ? optAllFeetab
            : (f.settlement == Settlement::Settled ? optSettleTicket : optNoSettleTicket))
        ->setChecked(true);
    if (cboSite) {
        // A site that is not in the list yet is added at the end and chosen. With the all entry, A
        // and B in the box, C is not found, becomes item 3, and count() - 1 = 3 selects it. The
        // sites arrive from a job, so the wanted one may not be there when the filter is set.
        const int at = f.site.isEmpty() ? 0 : cboSite->findText(f.site);
        if (at < 0)
            cboSite->addItem(f.site);
        cboSite->setCurrentIndex(at < 0 ? cboSite->count() - 1 : at);
    }
}

void TicketPane::loadSites()
{
    // Fills the site box, so cboSite must exist, which buildFilter sees to for a central source.
    // When the read fails startJob reports it and the box keeps the items it had.
    startJob(
        [](const ScanContext& ctx, QString& error) {
            QStringList sites;
            centralSites(ctx, sites, error);
            return sites;
        },
        [this](const QStringList& sites) {
            // The choice stands; the list is only filled in around it.
            const QSignalBlocker quiet(cboSite);
            // Read when the sites arrive, not when the job began, so a choice made in between is
            // kept, and read before clear() wipes it. Signals are blocked because clearing and
            // refilling moves the index and would make a query stale with no change of filter.
            const QString chosen = cboSite->currentIndex() > 0 ? cboSite->currentText() : QString();
            cboSite->clear();
            cboSite->addItem(kAllSites);
            cboSite->addItems(sites);
            // A chosen site that the store did not return is put back at the end and stays
            // selected, as in setFilterControls.
            const int at = chosen.isEmpty() ? 0 : cboSite->findText(chosen);
            if (at < 0)
                cboSite->addItem(chosen);
            cboSite->setCurrentIndex(at < 0 ? cboSite->count() - 1 : at);
        });
}

void TicketPane::setDatesToToday()
{
    dtpStartDate->setDate(QDate::currentDate());
    dtpEndDate->setDate(QDate::currentDate());
}

void TicketPane::filterChanged()
{
    // Meant for a query still running: queryFinished looks at this flag and then does not declare
    // its result valid. The condition itself is left alone.
    m_filterChangedSinceQuery = true;
    m_state.setTicketQueryValid(false);
    setPrintButtons(false);
}

void TicketPane::setPrintButtons(bool enabled)
{
    // The four go together, and the disabled state is a guard: printReport and saveCsv do not test
    // TicketQueryValid themselves.
    for (QPushButton* b :
        { btnPrintTicket, btnPrintSummary, btnTicketExportExcelFile, btnTicketSummaryExportExcelFile })
        b->setEnabled(enabled);
}

// --- the running read ---------------------------------------------------------

void TicketPane::startWork(const QString& what)
{
    m_workLabel->setText(what);
    m_workLabel->setVisible(true);
    // A range of 0 to 0 shows a busy bar until the first progress signal sets a real one, and
    // clears what the work before left behind.
    m_progress->setRange(0, 0);
    m_progress->setVisible(true);
    m_cancel->setVisible(true);
}

void TicketPane::endWork()
{
    // Called at the end of each piece of work, but the row stays while another one runs: if an
    // export ends during a caller's summary, the row is left for the summary. A job must be out of
    // m_jobs before this is called, or it would count as its own reason to stay.
    if (m_model && m_model->busy())
        return;
    if (!m_jobs.isEmpty() || m_changer->busy())
        return;
    m_workLabel->setVisible(false);
    m_progress->setVisible(false);
    m_cancel->setVisible(false);
}

bool TicketPane::working() const
{
    // The same three tests as in endWork; a new kind of work has to be added to both.
    return m_model->busy() || !m_jobs.isEmpty() || m_changer->busy();
}

void TicketPane::cancelWork()
{
    // Asks the reads to stop and returns. The row and the busy state are cleared later, by
    // queryCancelled or by the job's callback. m_changer is left to run.
    m_worker->cancel();
    m_model->cancel();
}

void TicketPane::showFailure(const QString& description, const QString& code)
{
    m_ui.messageBox(MsgIcon::None, programTitle(),
        QStringLiteral("错误描述：") + description + QStringLiteral("\n错误代码：") + code, MsgButtons::Ok);
}

// Starts work on m_worker and, once it has ended without error or cancel, passes its result to
// use. The work gets a ScanContext and should touch no widget, so callers copy what it needs into
// the lambda; use is the place for widgets. The callback lowers the busy state in every case, so
// callers just raise it.
template <typename Work, typename Use> quint64 TicketPane::startJob(Work work, Use use)
{
    const quint64 job = m_worker->start(std::move(work),
        [this, use = std::move(use)](quint64 id, const auto& result, const QString& error, bool cancelled) {
            // An id that is not listed is ignored, and a listed one is taken out first, since
            // endWork tests m_jobs.
            if (!m_jobs.remove(id))
                return;
            // Done for failure and cancel too; otherwise m_summaryFilling would stay set and
            // choosing a caller would do nothing from then on. Ids are compared because other jobs
            // can end while the summary runs.
            if (id == m_summaryJob) {
                m_summaryJob = 0;
                m_summaryFilling = false;
            }
            endWork();
            m_ui.setBusy(false);
            // A cancelled job says nothing: neither its error nor its partial result is shown.
            if (!cancelled && !error.isEmpty())
                showFailure(error, QStringLiteral("-1"));
            else if (!cancelled)
                use(result);
            Q_EMIT workFinished();
        });
    // Listed after start() returns, so the callback must come later than that and not from inside
    // start(), or it would find no id and drop the result.
    m_jobs.insert(job);
    return job;
}

// --- query, settlement, deletion ------------------------------------------------

void TicketPane::queryTickets()
{
    // Lowered again in each of the model's three endings: finished, failed and cancelled.
    m_ui.setBusy(true);
    // The controls are read once, here. Summaries and exports copy this condition later instead of
    // asking the controls again, so they describe the same query as the list.
    m_queryCondition = BuildTicketFilter(filterControls(), m_source);
    // Cleared before the query starts, so that a change made while it runs sets it again and is
    // noticed at the end.
    m_filterChangedSinceQuery = false;
    startWork(QStringLiteral("查询话单"));
    m_model->runQuery(m_queryCondition);
}

void TicketPane::settleTickets()
{
    changeQueriedTickets(QStringLiteral("话单结算"),
        QStringLiteral("确认结算话单吗？\n将查询到的话单打上结算标记，但并不删除。如果话单已无用处，可再执行"
                       "删除话单命令。"),
        TicketChangeWorker::Change::Settle);
}

void TicketPane::deleteTickets()
{
    changeQueriedTickets(
        QStringLiteral("话单删除"), QStringLiteral("确认删除话单吗？"), TicketChangeWorker::Change::Delete);
}

void TicketPane::changeQueriedTickets(
    const QString& title, const QString& question, TicketChangeWorker::Change change)
{
    // A second change is not started while one runs, and a source that can't be written is refused
    // before any question is asked.
    if (!m_source.writable() || m_changer->busy())
        return;
    const MsgAnswer a = m_ui.messageBox(MsgIcon::Question, title, question, MsgButtons::OkCancel);
    if (a != MsgAnswer::Ok)
        return;
    // The reads are stopped and the list is emptied first, so that it does not go on showing
    // tickets as they were before the change.
    cancelWork();
    m_model->clear();
    // The filter as the controls stand now, on the change's own thread and
    // connection; the window and the ticket intake go on meanwhile.
    startWork(title);
    // Must follow startWork, which shows the button.
    m_cancel->setVisible(false); // a change is not cancelled halfway
    m_changer->start(change, BuildTicketFilter(filterControls(), m_source));
}

bool TicketPane::changing() const
{
    // Narrower than working(): reads do not count here.
    return m_changer->busy();
}

// --- summaries ------------------------------------------------------------------

void TicketPane::ShowTicketSummaries()
{
    if (!m_state.TicketQueryValid()) {
        m_ui.messageBox(MsgIcon::Information, programTitle(), kQueryFirst, MsgButtons::Ok);
        return;
    }
    m_ui.setBusy(true);
    // Raised for the whole read, not just the filling, so that moving through the caller table
    // meanwhile starts no summary of a single caller.
    m_summaryFilling = true;
    // A copy for the job: m_queryCondition may be replaced by a new query while it runs.
    const TicketCondition c = m_queryCondition;
    startWork(QStringLiteral("话单统计"));
    m_summaryJob = startJob(
        [c](const ScanContext& ctx, QString& error) {
            SummaryResult r;
            // The types are read after the callers succeeded, so an error from the first read is
            // the one reported. The nullptr asks for the types of all callers;
            // ShowCallerTypeSummary passes one caller there.
            if (callerSummary(ctx, c, r.callers, error))
                typeSummary(ctx, c, nullptr, r.types, error);
            return r;
        },
        [this](const SummaryResult& r) {
            // Needed a second time: startJob's callback has lowered the flag before it calls this.
            m_summaryFilling = true; // row changes while filling start nothing
            // The second type grid is cut as well, though it is not refilled here: it belongs to a
            // caller of the summary before.
            for (FlexGrid* g : { m_callerGrid, m_typeGrids[0], m_typeGrids[1] })
                TicketSummaryGrids::cutToHeader(*g);
            // Without callers the grids stay at their headers. The charts are set in either case,
            // so they don't keep the figures of an earlier query.
            if (!r.callers.empty()) {
                TicketSummaryGrids::fillCallerGrid(*m_callerGrid, r.callers);
                TicketSummaryGrids::fillTypeGrid(*m_typeGrids[0], r.types, m_state.TicketTypeNames());
            }
            if (m_charts)
                m_charts->setSummaries(r.types, r.callers, m_state.TicketTypeNames());
            m_summaryFilling = false;
        });
}

void TicketPane::ShowCallerTypeSummary()
{
    if (!m_state.TicketQueryValid()) {
        m_ui.messageBox(MsgIcon::Information, programTitle(), kQueryFirst, MsgButtons::Ok);
        return;
    }
    // Cutting and filling the grids can move the current row; such moves end here.
    if (m_summaryFilling)
        return;
    const QModelIndex current = m_callerView->currentIndex();
    if (!current.isValid())
        return;
    // A click on row 4, column 2 moves the current cell to row 4, column 0. That emits
    // currentChanged, which calls this method again, now with column 0, so returning here avoids
    // running the summary twice.
    if (current.column() != 0) {
        // The caller cell first; the move itself runs the summary.
        m_callerView->setCurrentIndex(m_callerModel->index(current.row(), 0));
        return;
    }
    // The caller is taken from the grid by its own row number and copied into the job. The pointer
    // given to typeSummary points at that copy, which lives as long as the work does.
    const QString caller = m_callerGrid->text(m_callerModel->gridRow(current.row()), 0);
    m_ui.setBusy(true);
    const TicketCondition c = m_queryCondition;
    startWork(QStringLiteral("话单统计"));
    startJob(
        [c, caller](const ScanContext& ctx, QString& error) {
            SummaryRows types;
            typeSummary(ctx, c, &caller, types, error);
            return types;
        },
        [this](const SummaryRows& types) {
            TicketSummaryGrids::fillTypeGrid(*m_typeGrids[1], types, m_state.TicketTypeNames());
        });
}

// --- reports and exports --------------------------------------------------------

void TicketPane::printTickets()
{
    // The two print methods differ in the report they start from, the caption and the function
    // that reads the rows; printReport does the rest.
    printReport(TicketReportData::ticketReport(), QStringLiteral("话单打印"), &ticketReportRows);
}

void TicketPane::printSummary()
{
    printReport(TicketReportData::summaryReport(), QStringLiteral("话单统计打印"), &summaryReportRows);
}

void TicketPane::printReport(TicketReportData data, const QString& caption, ReportRows rows)
{
    m_ui.setBusy(true);
    const TicketCondition c = m_queryCondition; // the buttons follow TicketQueryValid
    // Comes from the controls while the rows come from the condition. The two agree because
    // changing a control disables the print buttons.
    data.timeLimit = timeLimitLabel(filterControls());
    data.printDate = printDateLabel(QDate::currentDate());
    startWork(caption);
    // The lambda is mutable because it fills the rows of its own copy of data and returns that;
    // the caller's copy is not touched.
    startJob(
        [c, data, rows](const ScanContext& ctx, QString& error) mutable {
            rows(ctx, c, data.rows, error);
            return data;
        },
        [this](const TicketReportData& report) {
            // Sent whether or not a preview follows, so a listener gets the report even with
            // m_showsPreview off.
            Q_EMIT reportReady(report);
            if (m_showsPreview)
                showPreview(report);
        });
}

void TicketPane::showPreview(const TicketReportData& report)
{
    // The rows have been read by now; without the module the user gets the loader's reason in
    // place of the preview.
    if (!m_reports) {
        m_ui.messageBox(MsgIcon::Critical, programTitle(),
            QStringLiteral("打印模块未能载入，不能预览和打印。\n") + reportsMissingReason(), MsgButtons::Ok);
        return;
    }
    m_reports->showPreview(report, this, &FileDialogs::saveFileName);
}

void TicketPane::exportTickets()
{
    saveCsv(false);
}

void TicketPane::exportSummary()
{
    saveCsv(true);
}

void TicketPane::saveCsv(bool summary)
{
    const std::optional<QString> path = m_ui.saveFileDialog(QStringLiteral("导出为Excel文件"),
        QStringLiteral("Excel文件 (*.csv)"), exportFileName(QDate::currentDate(), summary));
    if (!path || path->isEmpty())
        return; // the dialog's cancel
    // The summary is written at once from the grid in memory, with no job and no progress row. The
    // tickets have to be read from the source and go through startJob.
    if (summary) {
        // The grid as it stands (only its header before any summary).
        const std::vector<QStringList> rows = TicketSummaryGrids::gridTexts(*m_callerGrid);
        QString error;
        bool refused = false;
        const bool ok = saveFileAtomically(
            *path,
            [&rows](QIODevice& dev, QString& e) {
                return writeGridCsv(rows, TicketSummaryGrids::csvColumns(), dev, e);
            },
            error, refused);
        // Tested first, as a refused file has its own message and should not also be reported as a
        // failure with a code.
        if (refused)
            m_ui.messageBox(MsgIcon::Information, programTitle(), QStringLiteral("文件已打开，不能保存！"),
                MsgButtons::Ok);
        else if (!ok)
            showFailure(error, QStringLiteral("-1"));
        return;
    }
    m_ui.setBusy(true);
    const TicketCondition c = m_queryCondition;
    // The names are copied too, so that the job does not reach into m_state while it runs.
    const QStringList names = m_state.TicketTypeNames();
    const QString target = *path;
    startWork(QStringLiteral("导出话单"));
    // The job's error argument is left unnamed and unset: setting it would make startJob show a
    // plain failure and never call the code that tells a refused file from a failed one.
    startJob(
        [c, names, target](const ScanContext& ctx, QString&) {
            ExportOutcome out;
            out.ok = saveFileAtomically(
                target,
                [&](QIODevice& dev, QString& e) {
                    // writeTicketCsv needs somewhere to put its count; nothing here uses it.
                    qint64 rows = 0;
                    return writeTicketCsv(ctx, c, names, dev, rows, e);
                },
                out.error, out.refused);
            return out;
        },
        [this](const ExportOutcome& out) {
            // Three endings: refused has its own message, a failure with a text is shown, and a
            // failure without one passes silently, as does success.
            if (out.refused)
                m_ui.messageBox(MsgIcon::Information, programTitle(),
                    QStringLiteral("文件已打开，不能保存！"), MsgButtons::Ok);
            else if (!out.ok && !out.error.isEmpty())
                showFailure(out.error, QStringLiteral("-1"));
        });
}

} // namespace quorvel::ui
