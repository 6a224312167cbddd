/*
 * Shows an AlertList in a table and hands the operator's choices back to it. Acknowledging,
 * refreshing and the checkbox act on the list, not on the table; the list's changed() signal then
 * leads to fill(), which rewrites the table from the rows. alertsRaised() from the session's watch
 * refreshes the list too. showAlertsDialog() creates list and dialog for one modal run.
 */
#include "ui/alerts/AlertsDialog.h"

#include "Session.h"
#include "alerts/AlertList.h"
#include "alerts/AlertWatch.h"
#include "app/UiServices.h"
#include "operators/Operators.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

namespace quorvel::ui {

AlertsDialog::AlertsDialog(Session& session, AlertList& list, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_list(list)
{
    setWindowTitle(QStringLiteral("话单告警"));
    setObjectName(QStringLiteral("frmCallAlerts"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    m_showAll = new QCheckBox(QStringLiteral("显示已确认"), this);
    m_count = new QLabel(this);
    auto* ackSelected = new QPushButton(QStringLiteral("确认所选"), this);
    auto* ackAll = new QPushButton(QStringLiteral("全部确认"), this);
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    ackSelected->setObjectName(QStringLiteral("cmdAckSelected"));
    ackAll->setObjectName(QStringLiteral("cmdAckAll"));
    bar->addWidget(m_showAll);
    bar->addWidget(m_count, 1);
    bar->addWidget(ackSelected);
    bar->addWidget(ackAll);
    bar->addWidget(refresh);
    bar->addWidget(close);
    layout->addLayout(bar);

    m_table = new QTableWidget(this);
    m_table->setColumnCount(int(AlertList::headers().size()));
    m_table->setHorizontalHeaderLabels(AlertList::headers());
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(false);
    // The widths go by position and add up to 940, within the 980 the window opens with. If the
    // order of AlertList::headers() changes, these and the tooltip column in fill() must follow.
    m_table->setColumnWidth(0, 140);
    m_table->setColumnWidth(1, 90);
    m_table->setColumnWidth(2, 70);
    m_table->setColumnWidth(3, 480);
    m_table->setColumnWidth(4, 160);
    layout->addWidget(m_table);
    // Fits 1024x768 with the window's frame.
    resize(980, 560);

    // Ticked means setUnacknowledgedOnly(false). toggled() comes on a change only, so until the
    // first click the list's own filter stands.
    connect(m_showAll, &QCheckBox::toggled, this, [this](bool all) { m_list.setUnacknowledgedOnly(!all); });
    connect(ackSelected, &QPushButton::clicked, this, [this] { acknowledge(false); });
    connect(ackAll, &QPushButton::clicked, this, [this] { acknowledge(true); });
    connect(refresh, &QPushButton::clicked, this, [this] { m_list.refresh(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_list, &AlertList::changed, this, &AlertsDialog::fill);
    // A session without a watch is allowed; new alerts then show up after a manual refresh.
    if (AlertWatch* watch = m_session.alerts())
        connect(watch, &AlertWatch::alertsRaised, this, [this] { m_list.refresh(); });
    // A failed read is reported before the dialog appears, and the dialog still opens. The fill()
    // below does not depend on changed(), so the count is set in either case.
    if (!m_list.refresh())
        m_session.ui().messageBox(
            MsgIcon::Warning, windowTitle(), QStringLiteral("告警记录无法读取：") + m_list.error());
    fill();
}

void AlertsDialog::fill()
{
    const auto& rows = m_list.rows();
    // Shrinking the table deletes the surplus items, and setItem() deletes the one it replaces, so
    // nothing needs clearing first.
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const QStringList cells = m_list.cells(r);
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            // Column 3 holds the widest text; the tooltip shows it whole when the cell cuts it
            // off.
            if (c == 3)
                item->setToolTip(cells.at(c));
            m_table->setItem(r, c, item);
        }
    }
    m_count->setText(QStringLiteral("未确认：%1条").arg(m_list.unacknowledgedCount()));
}

void AlertsDialog::acknowledge(bool all)
{
    // Left empty, this stands for all alerts in the call below. That is why an empty selection
    // returns early: it would otherwise be passed on as a request for everything.
    std::vector<int> positions;
    if (!all) {
        // The set puts the rows in ascending order: clicking 5 and then 2 gives 2, 5. Table rows
        // serve as list positions because fill() writes list row r into table row r; sorting the
        // table itself would break that.
        std::set<int> rows;
        for (const QModelIndex& i : m_table->selectionModel()->selectedRows())
            rows.insert(i.row());
        if (rows.empty())
            return;
        positions.assign(rows.begin(), rows.end());
    } else if (m_list.rows().empty()) {
        return;
    }
    if (!m_list.acknowledge(positions, m_session.operators().current().name))
        m_session.ui().messageBox(
            MsgIcon::Warning, windowTitle(), QStringLiteral("告警无法确认：") + m_list.error());
}

void showAlertsDialog(Session& session, QWidget* parent)
{
    AlertWatch* watch = session.alerts();
    if (!watch)
        return;
    // Declared before the dialog, which keeps a reference to it, and so destroyed after it.
    AlertList list(watch->store(), session.clock());
    AlertsDialog dialog(session, list, parent);
    dialog.exec();
}

} // namespace quorvel::ui
