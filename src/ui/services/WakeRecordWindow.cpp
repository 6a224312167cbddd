#include "ui/services/WakeRecordWindow.h"

#include "app/UiServices.h"
#include "services/WakeReports.h"
#include "ui/grid/FlexGridModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvel::ui {

WakeRecordWindow::WakeRecordWindow(WakeReports& reports, UiServices& ui, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_reports(reports)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("frmWakeupRecord"));
    setWindowTitle(QStringLiteral("叫醒记录"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_model = new FlexGridModel(&m_grid, FlexGridModel::HeaderMode::FirstFixedRowAsHeader, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("MSFlexGrid1"));
    m_view->setModel(m_model);
    m_view->verticalHeader()->hide();
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    auto* clear = new QPushButton(QStringLiteral("清除记录"), this);
    clear->setObjectName(QStringLiteral("cmdClear"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(clear, &QPushButton::clicked, this, &WakeRecordWindow::clearRecords);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(close);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(m_view);
    lay->addLayout(buttons);
    reload();
    setFixedSize(600, 440);
}

void WakeRecordWindow::reload()
{
    m_reports.fillRecordGrid(m_grid);
    for (int c = 0; c < m_grid.cols(); ++c) {
        // The grid's width, or what the text needs in the font on screen.
        const int twips = m_grid.colWidth(c);
        m_view->resizeColumnToContents(c);
        const int wanted = twips > 0 ? FlexGridModel::twipsToPixels(twips) : 100;
        m_view->setColumnWidth(c, qMax(wanted, m_view->columnWidth(c) + 8));
    }
    const int row = m_model->modelRow(m_grid.currentRow());
    if (row >= 0)
        m_view->setCurrentIndex(m_model->index(row, m_grid.currentCol()));
}

void WakeRecordWindow::clearRecords()
{
    if (m_ui.messageBox(MsgIcon::Question, QStringLiteral("叫醒记录"), QStringLiteral("确认清除所有记录吗？"),
            MsgButtons::OkCancel)
        == MsgAnswer::Ok)
        m_reports.clearRecords();
    reload();
}

} // namespace quorvel::ui
