#include "ui/monitor/WatchPane.h"

#include "monitor/TrafficWatch.h"
#include "monitor/WatchColors.h"
#include "ui/grid/FilledGridView.h"
#include "ui/grid/FlexCellDelegate.h"
#include "ui/grid/FlexGridModel.h"

#include <QAction>
#include <QColor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace quorvel::ui {

namespace {

QString cssColour(FlexColor c)
{
    return QColor::fromRgba(c.argb).name();
}

} // namespace

WatchPane::WatchPane(TrafficWatch& watch, QWidget* parent)
    : QGroupBox(parent)
    , m_watch(watch)
{
    setObjectName(QStringLiteral("grpWatch"));
    setTitle(QStringLiteral("话务监控"));

    for (int i = 0; i < TrafficWatch::GridCount; ++i)
        m_views[i] = buildView(i);

    auto* top = new QHBoxLayout;
    top->addWidget(m_views[TrafficWatch::TrunkGrid], 0, Qt::AlignTop);
    top->addWidget(m_views[TrafficWatch::ExtensionGrid], 0, Qt::AlignTop);
    top->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildLegend());
    layout->addLayout(top);
    layout->addWidget(m_views[TrafficWatch::OverviewGrid], 2);
    layout->addWidget(m_views[TrafficWatch::LatestTicketsGrid], 1);

    // Only the newest-tickets grid has a menu; a click on any grid does nothing.
    m_ticketsMenu = new QMenu(QStringLiteral("显示缓冲话单管理"), this);
    m_clearTickets = m_ticketsMenu->addAction(QStringLiteral("清除话单显示"));
    connect(m_clearTickets, &QAction::triggered, this, [this] { m_watch.clearLatestTickets(); });
    QTableView* tickets = m_views[TrafficWatch::LatestTicketsGrid];
    tickets->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tickets, &QWidget::customContextMenuRequested, this,
        [this, tickets](const QPoint& pos) { m_ticketsMenu->popup(tickets->viewport()->mapToGlobal(pos)); });
}

WatchPane::~WatchPane() = default;

QTableView* WatchPane::gridView(int index) const
{
    return (index >= 0 && index < TrafficWatch::GridCount) ? m_views[index] : nullptr;
}

FlexGridModel* WatchPane::gridModel(int index) const
{
    return (index >= 0 && index < TrafficWatch::GridCount) ? m_models[index] : nullptr;
}

QWidget* WatchPane::buildLegend()
{
    struct Entry {
        const char* label;
        FlexColor colour;
    };
    const Entry entries[] = {
        { "空闲", watch::kIdle },
        { "摘机", watch::kOffHook },
        { "振铃", watch::kRinging },
        { "通话", watch::kTalking },
    };
    auto* legend = new QWidget(this);
    legend->setObjectName(QStringLiteral("watchLegend"));
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    for (const Entry& e : entries) {
        auto* box = new QLabel(legend);
        box->setFixedSize(28, 14);
        box->setStyleSheet(
            QStringLiteral("background-color: %1; border: 1px solid #404040;").arg(cssColour(e.colour)));
        auto* text = new QLabel(QString::fromUtf8(e.label), legend);
        row->addWidget(box);
        row->addWidget(text);
        row->addSpacing(12);
    }
    row->addStretch(1);
    return legend;
}

QTableView* WatchPane::buildView(int index)
{
    const auto g = TrafficWatch::Grid(index);
    FlexGrid& grid = m_watch.grid(g);
    const bool tickets = g == TrafficWatch::LatestTicketsGrid;

    auto* view = new FilledGridView(this);
    m_views[index] = view;
    view->setObjectName(QStringLiteral("MSFlexGrid1_%1").arg(index));
    m_models[index] = new FlexGridModel(&grid,
        tickets ? FlexGridModel::HeaderMode::FirstFixedRowAsHeader
                : FlexGridModel::HeaderMode::FixedRowsAsRows,
        view);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(tickets ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setFocusPolicy(tickets ? Qt::StrongFocus : Qt::NoFocus);
    view->setWordWrap(false);
    if (!tickets)
        view->setItemDelegate(new FlexCellDelegate(view));
    // The headers are set up before the model comes: a header that is
    // hidden, or whose sections have a fixed size, then never measures the
    // text of its sections (with hundreds of rows, a good part of the time
    // to the first window).
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The newest tickets' header is shown once its font and sections are
    // set: while hidden it works out no height from its captions.
    view->horizontalHeader()->setVisible(false);
    // Three call columns of the overview share the pane's width, however
    // wide it is; every other column has its grid's width.
    view->horizontalHeader()->setSectionResizeMode(
        g == TrafficWatch::OverviewGrid ? QHeaderView::Stretch : QHeaderView::Fixed);
    view->horizontalHeader()->setHighlightSections(false);
    view->setModel(m_models[index]);
    if (!tickets) {
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    connect(m_models[index], &FlexGridModel::formatChanged, view, [this, index] { applyFormat(index); });
    connect(m_models[index], &QAbstractItemModel::modelReset, view, [this, index] { applyFormat(index); });
    applyFormat(index);
    view->horizontalHeader()->setVisible(tickets);
    return view;
}

void WatchPane::applyFormat(int index)
{
    QTableView* view = m_views[index];
    if (!view)
        return;
    const auto g = TrafficWatch::Grid(index);
    const FlexGrid& grid = m_watch.grid(g);

    QFont font = this->font();
    if (!grid.fontName().isEmpty())
        font.setFamily(grid.fontName());
    if (grid.fontPointSize() > 0)
        font.setPointSizeF(grid.fontPointSize());
    view->setFont(font);
    view->setToolTip(grid.toolTip());

    // Uniform rows: the grid's height, or what its font needs.
    const int rowPx = grid.rowHeight() > 0 ? FlexGridModel::twipsToPixels(grid.rowHeight())
                                           : QFontMetrics(font).height() + 4;
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setDefaultSectionSize(rowPx);
    int width = 0;
    for (int c = 0; c < grid.cols() && g != TrafficWatch::OverviewGrid; ++c) {
        const int px = FlexGridModel::twipsToPixels(grid.colWidth(c));
        if (px > 0)
            view->setColumnWidth(c, px);
        width += view->columnWidth(c);
    }

    // The status grids show every cell at once: sized to their cells.
    if (g == TrafficWatch::TrunkGrid || g == TrafficWatch::ExtensionGrid) {
        const int frame = 2 * view->frameWidth();
        view->setFixedSize(width + frame, rowPx * grid.rows() + frame);
    } else if (g == TrafficWatch::OverviewGrid) {
        // Every row when there is room; on a low screen (1024x768) it gives
        // way to the newest tickets down to four rows, and scrolls.
        view->setMinimumWidth(200);
        view->setMaximumHeight(rowPx * grid.rows() + 2 * view->frameWidth());
        view->setMinimumHeight(rowPx * std::min(grid.rows(), 4) + 2 * view->frameWidth());
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

} // namespace quorvel::ui
